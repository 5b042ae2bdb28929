// The script's {"ads": {…}} line: how the stand-in behaves from now on.
//
//   {"ads": {"ready": true}}                          every placement ready (false: none)
//   {"ads": {"ready": {"Rewarded_Android": false}}}   one placement differs from the default
//   {"ads": {"result": "finished", "after": 2}}       every show ends by itself after 2 s
//
// "result" is one of "player" (wait for Skip or Close), "finished", "skipped", "failed" or
// "never" (the show never calls back); "after" is unscaled seconds. Keys left out keep their
// current setting.
#include <map>

#include "platform/ads/local_ads.h"
#include "platform/app/automation.h"

namespace bs {

namespace {

using Json = nlohmann::json;

void require(bool ok, const std::string& why) {
  if (!ok) throw ScriptError(why);
}

const std::map<std::string, LocalAds::Outcome>& outcomes() {
  static const std::map<std::string, LocalAds::Outcome> names = {{"player", LocalAds::Outcome::player},
                                                                 {"finished", LocalAds::Outcome::finished},
                                                                 {"skipped", LocalAds::Outcome::skipped},
                                                                 {"failed", LocalAds::Outcome::failed},
                                                                 {"never", LocalAds::Outcome::never}};
  return names;
}

void check(const Json& line) {
  const Json& ads = line["ads"];
  require(ads.is_object(), "\"ads\" takes an object with \"ready\", \"result\" or \"after\"");
  for (const auto& [key, value] : ads.items()) {
    if (key == "ready") {
      require(value.is_boolean() || value.is_object(), "\"ready\" takes true, false or {PLACEMENT: true|false}");
      if (value.is_object()) {
        for (const auto& [placement, ready] : value.items()) require(ready.is_boolean(), "\"ready\" of " + placement + " takes true or false");
      }
    } else if (key == "result") {
      require(value.is_string() && outcomes().count(value.get<std::string>()),
              "\"result\" takes \"player\", \"finished\", \"skipped\", \"failed\" or \"never\"");
    } else if (key == "after") {
      require(value.is_number() && value.get<double>() >= 0, "\"after\" takes a number of seconds of 0 or more");
    } else {
      throw ScriptError("\"ads\" has no setting \"" + key + "\" (ready, result, after)");
    }
  }
}

LocalAds::Behaviour apply(const Json& ads, LocalAds::Behaviour behaviour) {
  if (ads.contains("ready")) {
    const Json& ready = ads["ready"];
    if (ready.is_boolean()) {
      behaviour.readyByDefault = ready.get<bool>();
      behaviour.ready.clear();
    } else {
      for (const auto& [placement, value] : ready.items()) behaviour.ready[placement] = value.get<bool>();
    }
  }
  if (ads.contains("result")) behaviour.outcome = outcomes().at(ads["result"].get<std::string>());
  if (ads.contains("after")) behaviour.after = ads["after"].get<float>();
  return behaviour;
}

const bool registered = [] {
  Automation::registerAction("ads", {check, [](const Json& line, Engine& engine) -> Automation::Poll {
                                       auto* ads = engine.subsystem<LocalAds>();
                                       require(ads != nullptr, "this build has no ads stand-in");
                                       ads->setBehaviour(apply(line["ads"], ads->behaviour()));
                                       return [] { return true; };
                                     }});
  return true;
}();

}  // namespace

}  // namespace bs
