#include "platform/core/resources.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

namespace fs = std::filesystem;

namespace {
// Deepest nesting of arrays and objects a content file may have: a tree of 64 objects with their
// fields stays well inside it, and the JSON library copies values recursively.
constexpr size_t kMaxJsonNesting = 256;
// Deepest chain of resources that load one another while loading (a template whose base has a
// base …).
constexpr size_t kMaxReferenceChain = 64;

// The loaders and checks of each kind of file: registered before main, only read afterwards, the
// same for every run, so they stay with the program.
struct Loaders {
  std::vector<std::pair<std::string, Resources::FileLoader>> jsonKinds;
  Resources::FileLoader templateLoader;
  std::map<std::string, Resources::FileLoader> extensions;
  std::vector<std::function<void()>> contentChecks;
};
Loaders& loaders() {
  static Loaders s;
  return s;
}

// What a run has loaded. The running engine owns it, so its reset or end leaves no resource behind.
struct Loaded {
  std::map<std::string, std::shared_ptr<Resource>, std::less<>> cache;
  std::vector<std::string> loading;  // paths being loaded now, outermost first (reference cycles)
};
// The Resources calls are static and come from content loaders, templates and game code that hold
// no engine: they load for the one running now.
Loaded& loaded() { return Engine::running().part<Loaded>(); }
// Where the running engine loads from: a setting of the engine (a test or --content gives it),
// kept by its reset, gone with it.
struct ContentRoot {
  fs::path folder;
};
fs::path& contentFolder() { return Engine::running().setting<ContentRoot>().folder; }

// How deep arrays and objects nest in `json`, walked without recursion.
size_t nestingOf(const Json& json) {
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> stack = {{&json, 1}};
  while (!stack.empty()) {
    auto [value, depth] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth);
    if (depth > kMaxJsonNesting) break;
    for (const Json& item : *value) stack.emplace_back(&item, depth + 1);
  }
  return deepest;
}

Json readJsonFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw ContentError(file.string(), "", "a readable file");
  Json json;
  try {
    json = Json::parse(in);
  } catch (const Json::exception& e) {
    throw ContentError(file.string(), "", std::string("valid JSON (") + e.what() + ")");
  }
  if (nestingOf(json) > kMaxJsonNesting) {
    throw ContentError(file.string(), "", "arrays and objects nested at most " + std::to_string(kMaxJsonNesting) + " deep");
  }
  return json;
}

// Content paths are relative and never climb out of the content folder.
bool staysInside(std::string_view path) {
  const fs::path p{std::string(path)};
  if (p.has_root_path()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

bool isUtf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

bool isRegularFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Turns what the JSON and file libraries throw while a loader reads `file` into bad content there.
template <class Fn>
auto asContentError(const fs::path& file, Fn&& fn) {
  try {
    return fn();
  } catch (const Json::exception& e) {
    throw ContentError(file.string(), "", std::string("values of the right types (") + e.what() + ")");
  } catch (const fs::filesystem_error& e) {
    throw ContentError(file.string(), "", std::string("readable files (") + e.code().message() + ")");
  }
}

std::string stem(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Templates are the default kind of JSON file; scenes and build lists are told by their key.
const bool registeredCoreKinds = [] {
  Resources::registerTemplateLoader([](const fs::path& file, const std::string& path) -> std::shared_ptr<Resource> {
    return Template::fromJson(readJsonFile(file), file.string(), stem(path));
  });
  Resources::registerJsonKind("scene", [](const fs::path& file, const std::string& path) -> std::shared_ptr<Resource> {
    return Scene::fromJson(readJsonFile(file), file.string(), stem(path));
  });
  Resources::registerJsonKind("asset", [](const fs::path& file, const std::string&) -> std::shared_ptr<Resource> {
    const Json json = readJsonFile(file);
    CompileContext ctx;
    ctx.file = file.string();
    const TypeInfo* type = json["asset"].is_string() ? Registry::byName(json["asset"].get<std::string>()) : nullptr;
    if (!type || !type->createAsset) ctx.at("asset", [&]() -> int { ctx.fail("the name of a registered data asset type"); });
    Json fields = json;
    fields.erase("asset");
    ErasedApplier apply = detail::compileRecord(*type, fields, ctx);
    std::shared_ptr<DataAsset> asset = type->createAsset();
    InstanceContext ic;
    apply(asset.get(), ic);
    asset->check(ctx);
    asset->onLoad();
    return asset;
  });
  return true;
}();
}  // namespace

void Resources::registerJsonKind(std::string key, FileLoader loader) {
  loaders().jsonKinds.emplace_back(std::move(key), std::move(loader));
}
void Resources::registerTemplateLoader(FileLoader loader) { loaders().templateLoader = std::move(loader); }
void Resources::registerExtension(std::string extension, FileLoader loader) {
  loaders().extensions[std::move(extension)] = std::move(loader);
}

void Resources::registerContentCheck(std::function<void()> check) { loaders().contentChecks.push_back(std::move(check)); }

void Resources::setContentRoot(fs::path root) {
  contentFolder() = std::move(root);
  clearCache();
}

const fs::path& Resources::contentRoot() {
  fs::path& folder = contentFolder();
  if (folder.empty()) folder = defaultContentRoot();
  return folder;
}

fs::path Resources::defaultContentRoot() {
  if (const char* env = std::getenv("BATTLESIM_CONTENT"); env && *env) return env;
  return fs::path(BATTLESIM_SOURCE_DIR) / "content";
}

void Resources::clearCache() {
  Loaded& s = loaded();
  s.cache.clear();
  s.loading.clear();
}

fs::path Resources::fileFor(std::string_view path) {
  const fs::path base = contentRoot() / fs::path(std::string(path));
  if (!staysInside(path)) return {};
  if (isRegularFile(base)) return base;
  fs::path candidate = base;
  candidate += ".json";
  if (isRegularFile(candidate)) return candidate;
  for (auto& [ext, _] : loaders().extensions) {
    candidate = base;
    candidate += ext;
    if (isRegularFile(candidate)) return candidate;
  }
  return {};
}

bool Resources::isContentPath(std::string_view path) { return staysInside(path); }

std::string Resources::cycleThrough(std::string_view path) {
  const auto& loading = loaded().loading;
  auto first = std::find(loading.begin(), loading.end(), path);
  if (first == loading.end()) return {};
  std::string chain;
  for (auto it = first; it != loading.end(); ++it) chain += "\"" + *it + "\" -> ";
  return chain + "\"" + std::string(path) + "\"";
}

bool Resources::exists(std::string_view path) { return !fileFor(path).empty(); }

std::shared_ptr<Resource> Resources::loadFile(const fs::path& file, const std::string& resourcePath) {
  const Loaders& s = loaders();
  std::shared_ptr<Resource> resource;
  const std::string ext = file.extension().string();
  if (ext == ".json") {
    const Json json = readJsonFile(file);
    if (json.is_object()) {
      for (auto& [key, loader] : s.jsonKinds) {
        if (json.contains(key)) {
          resource = loader(file, resourcePath);
          break;
        }
      }
    }
    if (!resource && s.templateLoader) resource = s.templateLoader(file, resourcePath);
  } else if (auto it = s.extensions.find(ext); it != s.extensions.end()) {
    resource = it->second(file, resourcePath);
  }
  if (resource) {
    resource->resourcePath_ = resourcePath;
    resource->name_ = stem(resourcePath);
  }
  return resource;
}

std::shared_ptr<Resource> Resources::loadAny(std::string_view path, bool logMissing) {
  Loaded& s = loaded();
  if (auto it = s.cache.find(path); it != s.cache.end()) return it->second;
  const fs::path file = fileFor(path);
  if (file.empty()) {
    if (logMissing) Log::error("no resource at \"" + std::string(path) + "\" under " + contentRoot().string());
    return nullptr;
  }
  const std::string key(path);
  if (const std::string cycle = cycleThrough(key); !cycle.empty()) {
    throw ContentError(file.string(), "", "no reference cycle back to this resource (" + cycle + ")");
  }
  if (s.loading.size() >= kMaxReferenceChain) {
    throw ContentError(file.string(), "", "resources that load one another at most " + std::to_string(kMaxReferenceChain) + " deep");
  }
  s.loading.push_back(key);
  std::shared_ptr<Resource> resource;
  try {
    resource = asContentError(file, [&] { return loadFile(file, key); });
  } catch (...) {
    s.loading.pop_back();
    throw;
  }
  s.loading.pop_back();
  if (resource) s.cache[key] = resource;
  return resource;
}

std::vector<std::shared_ptr<Resource>> Resources::loadFolder(std::string_view folder) {
  const fs::path dir = contentRoot() / fs::path(std::string(folder));
  std::vector<std::string> names;
  std::error_code ec;
  if (staysInside(folder) && fs::is_directory(dir, ec)) {
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const auto& entry = *it;
      if (!entry.is_regular_file(ec)) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".json" && !loaders().extensions.count(ext)) continue;
      names.push_back(entry.path().stem().string());
    }
  }
  // Byte order of names: the order that per-unit tables are authored in.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::shared_ptr<Resource>> out;
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  for (auto& n : names) {
    if (auto r = loadAny(prefix + n, true)) out.push_back(std::move(r));
  }
  return out;
}

int Resources::loadEverything() {
  const fs::path root = contentRoot();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw ContentError(root.string(), "", "a content folder");
  std::vector<std::string> paths;
  fs::recursive_directory_iterator it(root, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string ext = entry.path().extension().string();
    if (ext != ".json" && !loaders().extensions.count(ext)) continue;
    const fs::file_status status = entry.status(ec);
    if (ec) throw ContentError(entry.path().string(), "", "a readable file (" + ec.message() + ")");
    if (!fs::is_regular_file(status)) continue;
    fs::path rel = entry.path().lexically_relative(root);
    rel.replace_extension();
    // Resource paths end up in JSON (logs, dumps, the store's keys), which holds only UTF-8.
    if (!isUtf8(rel.generic_string())) throw ContentError(entry.path().string(), "", "a file name in UTF-8");
    paths.push_back(rel.generic_string());
  }
  if (ec) throw ContentError(root.string(), "", "a readable content folder (" + ec.message() + ")");
  std::sort(paths.begin(), paths.end());
  for (auto& p : paths) loadAny(p, true);
  for (auto& check : loaders().contentChecks) check();
  return static_cast<int>(paths.size());
}

}  // namespace bs
