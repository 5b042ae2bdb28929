// Layouts from outside the game: the script line and the command-line option.
//
//   {"layout": "save", "file": "battle.json"}   the sandbox's placement written to a file
//   {"layout": "load", "file": "battle.json"}   a file's layout placed (an error ends the script)
//   {"layout": "save", "name": "Layout 1"}      the same under a name in the store
//   {"layout": "load", "name": "Layout 1"}
//
//   battlesim --layout battle.json              placed when the sandbox opens; a file that is not
//                                               a layout ends the start with exit status 1
#include "platform/app/app.h"
#include "platform/app/automation.h"
#include "sandbox/CharacterPlacement_SB.h"

namespace bs {

namespace {

using Json = nlohmann::json;

void require(bool ok, const std::string& why) {
  if (!ok) throw ScriptError(why);
}

void checkLine(const Json& line) {
  const Json& verb = ScriptLine::field(line, "layout");
  require(verb == "save" || verb == "load", "\"layout\" takes \"save\" or \"load\"");
  const bool file = line.contains("file"), name = line.contains("name");
  require(file != name, "\"layout\" takes either \"file\": PATH or \"name\": NAME");
  require(line[file ? "file" : "name"].is_string(), file ? "\"file\" takes a path" : "\"name\" takes a layout's name");
}

Automation::Poll run(const Json& line, Engine&) {
  CharacterPlacement_SB* sandbox = CharacterPlacement_SB::instance.get();
  require(sandbox != nullptr, "no sandbox is open to take a layout");
  const bool save = line["layout"] == "save";
  std::string error;
  if (line.contains("file")) {
    const std::string path = line["file"].get<std::string>();
    error = save ? sandbox->saveLayoutFile(path) : sandbox->loadLayoutFile(path);
  } else {
    const std::string name = line["name"].get<std::string>();
    error = save ? sandbox->saveLayout(name) : sandbox->loadLayout(name);
  }
  require(error.empty(), error);
  return [] { return true; };
}

std::string startWith(const std::string& path) {
  try {
    CharacterPlacement_SB::startLayout = CharacterPlacement_SB::PendingLayout{SandboxLayout::readFile(path), path};
    return {};
  } catch (const LayoutError& e) {
    return std::string("bad layout: ") + e.what();
  }
}

const bool registered = [] {
  Automation::registerAction("layout", {checkLine, run});
  App::addGameOption({"--layout", "a sandbox layout file (JSON), placed when the sandbox opens", startWith});
  return true;
}();

}  // namespace
}  // namespace bs
