#include "platform/core/resources.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/core/log.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

namespace fs = std::filesystem;

namespace {
struct ResourceState {
  fs::path root;
  std::map<std::string, std::shared_ptr<Resource>, std::less<>> cache;
  std::set<std::string> loading;  // paths being loaded now (reference cycles)
  std::vector<std::pair<std::string, Resources::FileLoader>> jsonKinds;
  Resources::FileLoader templateLoader;
  std::map<std::string, Resources::FileLoader> extensions;
};
ResourceState& state() {
  static ResourceState s;
  return s;
}

Json readJsonFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw ContentError(file.string(), "", "a readable file");
  try {
    return Json::parse(in);
  } catch (const Json::parse_error& e) {
    throw ContentError(file.string(), "", std::string("valid JSON (") + e.what() + ")");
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
    asset->onLoad();
    return asset;
  });
  return true;
}();
}  // namespace

void Resources::registerJsonKind(std::string key, FileLoader loader) {
  state().jsonKinds.emplace_back(std::move(key), std::move(loader));
}
void Resources::registerTemplateLoader(FileLoader loader) { state().templateLoader = std::move(loader); }
void Resources::registerExtension(std::string extension, FileLoader loader) {
  state().extensions[std::move(extension)] = std::move(loader);
}

void Resources::setContentRoot(fs::path root) {
  state().root = std::move(root);
  clearCache();
}

const fs::path& Resources::contentRoot() {
  ResourceState& s = state();
  if (s.root.empty()) s.root = defaultContentRoot();
  return s.root;
}

fs::path Resources::defaultContentRoot() {
  if (const char* env = std::getenv("BATTLESIM_CONTENT"); env && *env) return env;
  return fs::path(BATTLESIM_SOURCE_DIR) / "content";
}

void Resources::clearCache() {
  state().cache.clear();
  state().loading.clear();
}

fs::path Resources::fileFor(std::string_view path) {
  const fs::path base = contentRoot() / fs::path(std::string(path));
  if (fs::is_regular_file(base)) return base;
  fs::path candidate = base;
  candidate += ".json";
  if (fs::is_regular_file(candidate)) return candidate;
  for (auto& [ext, _] : state().extensions) {
    candidate = base;
    candidate += ext;
    if (fs::is_regular_file(candidate)) return candidate;
  }
  return {};
}

bool Resources::exists(std::string_view path) { return !fileFor(path).empty(); }

std::shared_ptr<Resource> Resources::loadFile(const fs::path& file, const std::string& resourcePath) {
  ResourceState& s = state();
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
  ResourceState& s = state();
  if (auto it = s.cache.find(path); it != s.cache.end()) return it->second;
  const fs::path file = fileFor(path);
  if (file.empty()) {
    if (logMissing) Log::error("no resource at \"" + std::string(path) + "\" under " + contentRoot().string());
    return nullptr;
  }
  const std::string key(path);
  if (s.loading.count(key)) throw ContentError(file.string(), "", "no reference cycle back to this resource");
  s.loading.insert(key);
  std::shared_ptr<Resource> resource;
  try {
    resource = loadFile(file, key);
  } catch (...) {
    s.loading.erase(key);
    throw;
  }
  s.loading.erase(key);
  if (resource) s.cache[key] = resource;
  return resource;
}

std::vector<std::shared_ptr<Resource>> Resources::loadFolder(std::string_view folder) {
  const fs::path dir = contentRoot() / fs::path(std::string(folder));
  std::vector<std::string> names;
  if (fs::is_directory(dir)) {
    for (auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".json" && !state().extensions.count(ext)) continue;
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
  if (!fs::is_directory(root)) throw ContentError(root.string(), "", "a content folder");
  std::vector<std::string> paths;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".json" && !state().extensions.count(ext)) continue;
    fs::path rel = fs::relative(entry.path(), root);
    rel.replace_extension();
    paths.push_back(rel.generic_string());
  }
  std::sort(paths.begin(), paths.end());
  for (auto& p : paths) loadAny(p, true);
  return static_cast<int>(paths.size());
}

}  // namespace bs
