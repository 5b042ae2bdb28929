/*
 * Feeds hand-written animation clips and controllers to the resource loader and checks what it
 * makes of them. Bad content must end in a ContentError that names the file, the exact place in
 * the JSON and what was expected there. The last test loads a good controller through a template
 * and follows it to the Animator on the object. The files are written by each test before it loads
 * them, and a reference to another file must find that one already written.
 */
#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/core/template.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Provides an operation "strike" that takes an int. The case of the event with the argument "hard"
// needs a registered operation to compare its argument with; without this type, the name would be
// unknown and the error a different one.
struct Receiver : Component {
  void strike(int) {}
  static void reflect(TypeBuilder<Receiver>& t) { t.operation("strike", &Receiver::strike); }
};
BS_REFLECT(Receiver);

// One broken file and the error it must cause. The JSON path is compared in full, while the
// expected text needs to be only a part of the message, so wording around it may change.
struct BadContentCase {
  const char* name;
  const char* file;  // under the scratch content root, without ".json"
  const char* json;
  const char* jsonPath;
  const char* expected;  // part of the message
};

class BadAnimationContent : public testing::EngineTest, public ::testing::WithParamInterface<BadContentCase> {
 protected:
  // Writes two neighbours for the cases to refer to: a valid clip, and a file that is readable
  // JSON but no clip. The second makes the difference between a missing resource and one of the
  // wrong kind.
  void SetUp() override {
    testing::EngineTest::SetUp();
    writeContent("anim/Good.json", R"({"clip": "Good", "length": 1})");
    writeContent("anim/Other.json", R"({"name": "Not a clip"})");
  }
};

TEST_P(BadAnimationContent, IsAContentErrorNamingTheFileAndTheJsonPath) {
  const BadContentCase& c = GetParam();
  // The case's file is written after SetUp() and before the load, so nothing has read it yet.
  writeContent(std::string(c.file) + ".json", c.json);
  try {
    Resources::loadAny(c.file, true);
    // Reached only when the loader accepted the broken content, which would otherwise pass
    // unnoticed.
    FAIL() << "loaded without an error";
  } catch (const ContentError& e) {
    // The file is searched for as a part of the reported name, so a content root in front of it
    // does no harm.
    EXPECT_NE(e.file.find(std::string(c.file) + ".json"), std::string::npos) << e.what();
    EXPECT_EQ(e.jsonPath, c.jsonPath) << e.what();
    EXPECT_NE(e.expected.find(c.expected), std::string::npos) << e.what();
  }
}

// Wraps one layer in a controller with a parameter of each kind: "On" is a bool, "Go" a trigger
// and "Speed" a number. The pieces are joined as adjacent string literals, so the body must itself
// be a literal and not a variable.
#define CTL(body) \
  R"({"controller": "C", "parameters": {"On": false, "Go": "trigger", "Speed": 1}, "layers": [)" body "]}"
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAnimationContent,
    ::testing::Values(
        BadContentCase{
            "clip_key_times_out_of_order", "anim/A",
            R"({"clip": "A", "channels": [{"path": "Arm", "property": "localPosition", "keys": [[0.5, [0,0,0]], [0.2, [1,0,0]]]}]})",
            "/channels/0/keys/1/0", "later than the previous"},
        BadContentCase{
            "clip_key_value_of_wrong_size", "anim/A",
            R"({"clip": "A", "channels": [{"path": "Arm", "property": "localScale", "keys": [[0, [1, 1]]]}]})",
            "/channels/0/keys/0/1", "3 numbers"},
        BadContentCase{"clip_rotation_not_euler_or_quaternion", "anim/A",
                       R"({"clip": "A", "channels": [{"property": "localRotation", "keys": [[0, "up"]]}]})",
                       "/channels/0/keys/0/1", "Euler degrees"},
        BadContentCase{"clip_unknown_property", "anim/A",
                       R"({"clip": "A", "channels": [{"property": "colour", "keys": [[0, 1]]}]})",
                       "/channels/0/property", "localPosition"},
        BadContentCase{"clip_field_of_an_unknown_type", "anim/A",
                       R"({"clip": "A", "channels": [{"property": "Nothing.color", "keys": [[0, 1]]}]})",
                       "/channels/0/property", "registered component type"},
        BadContentCase{"clip_field_that_the_type_lacks", "anim/A",
                       R"({"clip": "A", "channels": [{"property": "Animator.colour", "keys": [[0, 1]]}]})",
                       "/channels/0/property", "a field of Animator"},
        BadContentCase{
            "clip_relative_rotation", "anim/A",
            R"({"clip": "A", "channels": [{"property": "localRotation", "relative": true, "keys": [[0, [0,0,0]]]}]})",
            "/channels/0/relative", "only on a localPosition channel"},
        BadContentCase{"clip_rest_length_on_an_absolute_channel", "anim/A",
                       R"({"clip": "A", "channels": [
                         {"property": "localPosition", "restLength": 1, "keys": [[0, [0, 0, 0]]]}]})",
                       "/channels/0/restLength", "on a relative channel"},
        BadContentCase{
            "clip_shorter_than_its_keys", "anim/A",
            R"({"clip": "A", "length": 0.5, "channels": [{"property": "localPosition", "keys": [[1, [0,0,0]]]}]})",
            "/length", "reaches the last key"},
        BadContentCase{"clip_event_without_time", "anim/A",
                       R"({"clip": "A", "length": 1, "events": [{"operation": "strike", "argument": 1}]})",
                       "/events/0/time", "a time"},
        BadContentCase{
            "clip_event_argument_that_the_operation_does_not_take", "anim/A",
            R"({"clip": "A", "length": 1, "events": [{"time": 0.5, "operation": "strike", "argument": "hard"}]})",
            "/events/0/operation", "arguments that the operation \"strike\" takes"},
        BadContentCase{"controller_parameter_of_no_kind", "anim/C",
                       R"({"controller": "C", "parameters": {"On": "yes"}, "layers": [{"states": [{"name": "S"}]}]})",
                       "/parameters/On", "trigger"},
        BadContentCase{"controller_without_layers", "anim/C", R"({"controller": "C"})", "/layers",
                       "non-empty array of layers"},
        BadContentCase{"controller_state_clip_missing", "anim/C",
                       CTL(R"({"states": [{"name": "S", "clip": "anim/Nope"}]})"), "/layers/0/states/0/clip",
                       "nothing at \"anim/Nope\""},
        BadContentCase{"controller_state_clip_of_another_kind", "anim/C",
                       CTL(R"({"states": [{"name": "S", "clip": "anim/Other"}]})"), "/layers/0/states/0/clip",
                       "a resource of kind clip"},
        BadContentCase{"controller_state_name_twice", "anim/C", CTL(R"({"states": [{"name": "S"}, {"name": "S"}]})"),
                       "/layers/0/states/1/name", "not used before"},
        BadContentCase{"controller_default_state_unknown", "anim/C",
                       CTL(R"({"default": "T", "states": [{"name": "S"}]})"), "/layers/0/default", "there is no \"T\""},
        BadContentCase{"controller_transition_to_unknown_state", "anim/C",
                       CTL(R"({"states": [{"name": "S"}], "transitions": [{"from": "S", "to": "T", "exitTime": 1}]})"),
                       "/layers/0/transitions/0/to", "there is no \"T\""},
        BadContentCase{
            "controller_condition_on_a_parameter_of_another_kind", "anim/C",
            CTL(R"({"states": [{"name": "S"}, {"name": "T"}], "transitions": [{"from": "S", "to": "T", "when": [{"bool": "Go", "is": true}]}]})"),
            "/layers/0/transitions/0/when/0/bool", "\"Go\" is a trigger"},
        BadContentCase{
            "controller_condition_on_an_unknown_parameter", "anim/C",
            CTL(R"({"states": [{"name": "S"}, {"name": "T"}], "transitions": [{"from": "S", "to": "T", "when": [{"float": "Sped", "less": 1}]}]})"),
            "/layers/0/transitions/0/when/0/float", "there is no \"Sped\""},
        BadContentCase{"controller_transition_that_would_always_fire", "anim/C",
                       CTL(R"({"states": [{"name": "S"}, {"name": "T"}], "transitions": [{"from": "S", "to": "T"}]})"),
                       "/layers/0/transitions/0", "conditions"},
        BadContentCase{"controller_negative_state_speed", "anim/C", CTL(R"({"states": [{"name": "S", "speed": -1}]})"),
                       "/layers/0/states/0/speed", "at or above 0"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef CTL

// A bad clip named by a controller is reported at the clip's own file.
TEST_F(BadAnimationContent, ABadClipBehindAControllerIsReportedInTheClipsFile) {
  // A "loop" of 3 is no boolean, and the clip is otherwise complete, so this is the one error the
  // loader can meet.
  writeContent("anim/Broken.json", R"({"clip": "Broken", "loop": 3, "length": 1})");
  writeContent("anim/C.json", R"({"controller": "C", "layers": [{"states": [{"name": "S", "clip": "anim/Broken"}]}]})");
  try {
    // Only the controller is asked for; its clip is loaded on the way. The error must keep the
    // clip's file and path and not be rewritten as a fault of the controller's "clip" entry.
    Resources::load<AnimatorController>("anim/C");
    FAIL() << "loaded without an error";
  } catch (const ContentError& e) {
    EXPECT_NE(e.file.find("Broken.json"), std::string::npos) << e.what();
    EXPECT_EQ(e.jsonPath, "/loop");
  }
}

// Follows a controller from its file through a template to a live component, then tries the same
// field with a resource of the wrong kind.
TEST_F(BadAnimationContent, AnAnimatorInATemplateNamesItsControllerByResourcePath) {
  writeContent(
      "anim/C.json",
      R"({"controller": "C", "parameters": {"Start": true}, "layers": [{"states": [{"name": "S", "clip": "anim/Good"}]}]})");
  writeContent("Units/U.json", R"({"components": [{"type": "Animator", "controller": "anim/C", "speed": 1.5}]})");
  Object* unit = Resources::load<Template>("Units/U")->instantiate();
  auto* a = unit->getComponent<Animator>();
  ASSERT_TRUE(a && a->controller);
  // Loading the same path again must give the same controller object, so objects made from
  // templates share it.
  EXPECT_EQ(a->controller, Resources::load<AnimatorController>("anim/C"));
  EXPECT_EQ(a->speed, 1.5f);
  // Read straight after the instantiation, with no frame in between: the defaults from the file
  // must already be in place.
  EXPECT_TRUE(a->getBool("Start")) << "parameter defaults";

  // The wrong kind is noticed while the template loads, before any object is made from it.
  writeContent("Units/V.json", R"({"components": [{"type": "Animator", "controller": "anim/Good"}]})");
  EXPECT_THROW(Resources::load<Template>("Units/V"), ContentError) << "a clip is not a controller";
}

}  // namespace
}  // namespace bs
