#pragma once
// Content resources: templates, data assets, pictures, clips, controllers. A resource path names
// a file under the content folder without its extension ("Knights/01_Clubber", "Level data").
// Loading the same path twice gives the same shared instance; loadAll sorts by name, which fixes
// the order that game tables index by.
//
// The content root and the loaded resources belong to the running engine: a test or --content sets
// the root, which its reset keeps and forgets what it loaded; its end leaves neither. The loaders of each kind of file are registered before
// main and never change, so they are the program's.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bs {

struct CompileContext;

class Resource {
 public:
  virtual ~Resource() = default;
  // Path as loaded ("Knights/01_Clubber") and the last part of it ("01_Clubber").
  const std::string& resourcePath() const { return resourcePath_; }
  const std::string& name() const { return name_; }

 private:
  friend class Resources;
  std::string resourcePath_;
  std::string name_;
};

// An authored data object loaded from a JSON file {"asset": TYPE, field: value…}; TYPE is a
// reflected DataAsset type. onLoad runs each time the asset is loaded.
class DataAsset : public Resource {
 public:
  // Checks what field types cannot: ranges and how fields fit together. Runs once the fields
  // are set and before onLoad; fails through ctx (file and JSON path).
  virtual void check(CompileContext& ctx) const { (void)ctx; }
  virtual void onLoad() {}
};

class Resources {
 public:
  // Loads a file into a resource of its kind. Throws ContentError on bad content.
  using FileLoader = std::function<std::shared_ptr<Resource>(const std::filesystem::path& file, const std::string& resourcePath)>;
  // A JSON file's kind is told by a top-level key ("asset", "controller", "clip"); a JSON file
  // without one of them is an object template.
  static void registerJsonKind(std::string key, FileLoader loader);
  static void registerTemplateLoader(FileLoader loader);
  static void registerExtension(std::string extension, FileLoader loader);

  static void setContentRoot(std::filesystem::path root);
  static const std::filesystem::path& contentRoot();
  // The content folder of the source tree, or BATTLESIM_CONTENT when set.
  static std::filesystem::path defaultContentRoot();

  // Null when nothing exists at the path (logged as an error). Throws ContentError on bad content.
  template <class T>
  static std::shared_ptr<T> load(std::string_view path) {
    return std::dynamic_pointer_cast<T>(loadAny(path, true));
  }
  // Like load, but a missing or wrong-kind resource is a ContentError at the context's location.
  template <class T>
  static std::shared_ptr<T> loadChecked(std::string_view path, const CompileContext& ctx, const char* kind);
  // Every resource of the folder (not recursive) of the kind T, sorted by name.
  template <class T>
  static std::vector<std::shared_ptr<T>> loadAll(std::string_view folder) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& r : loadFolder(folder)) {
      if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(t));
    }
    return out;
  }

  static std::shared_ptr<Resource> loadAny(std::string_view path, bool logMissing);
  static std::vector<std::shared_ptr<Resource>> loadFolder(std::string_view folder);
  static bool exists(std::string_view path);
  // Whether a resource path stays inside the content folder (no root, no "..").
  static bool isContentPath(std::string_view path);
  // When `path` is being loaded now (a reference back to it would be a cycle): the chain of
  // resources from it to itself, "\"A\" -> \"B\" -> \"A\""; else empty.
  static std::string cycleThrough(std::string_view path);
  // Loads every resource file under the content root, then runs the registered content checks
  // (the content check). Throws ContentError.
  static int loadEverything();
  // A check of the content as a whole (a resource the game cannot start without), run by
  // loadEverything. Throws ContentError.
  static void registerContentCheck(std::function<void()> check);
  static void clearCache();

 private:
  static std::filesystem::path fileFor(std::string_view path);
  static std::shared_ptr<Resource> loadFile(const std::filesystem::path& file, const std::string& resourcePath);
};

}  // namespace bs
