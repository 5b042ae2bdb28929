/*
 * Writes small JSON files as content, loads them as templates through Resources, instantiates them
 * and inspects the resulting objects. Two component types supply the kinds of field a template can
 * fill here: numbers, an enum, a list, references to objects and components, and another template.
 * Good content is checked for naming, references inside each copy, inheritance from a base and
 * folder listing. Bad content goes through one parametrised test that looks at the error's
 * message.
 */
#include "platform/core/template.h"

#include <gtest/gtest.h>

#include "platform/core/reflection.h"
#include "platform/core/world.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

enum class Side { Knight, Enemy };
// The variable exists only so that the registration runs during static initialisation, before any
// test loads content that spells a side by name.
const bool sideNames = registerEnum<Side>({"Knight", "Enemy"});

// The initial values are what remains when neither a template nor its base mentions a field.
struct Fighter : Component {
  int lives = 100;
  float speed = 1;
  Side side = Side::Knight;
  std::vector<int> table;
  // Content gives this as a path of child names, such as "Body/Sword"; each instance gets a
  // reference into its own tree.
  Ref<Object> weapon;
  std::shared_ptr<Template> corpse;
  static void reflect(TypeBuilder<Fighter>& t) {
    t.field("lives", &Fighter::lives)
        .field("speed", &Fighter::speed)
        .field("side", &Fighter::side)
        .field("table", &Fighter::table)
        .field("weapon", &Fighter::weapon)
        .field("corpse", &Fighter::corpse);
  }
};
BS_REFLECT(Fighter);

struct Blade : Component {
  // Content names an object and the reference goes to that object's Fighter. The path counts from
  // the template's root and not from the object holding the Blade: "." on the Sword leads to the
  // root's Fighter.
  Ref<Fighter> owner;
  static void reflect(TypeBuilder<Blade>& t) { t.field("owner", &Blade::owner); }
};
BS_REFLECT(Blade);

class Templates : public testing::EngineTest {
 protected:
  // Call it before loading: "Units/_Base" names "Units/_Corpse", and a resource that cannot be
  // found makes the load fail.
  void writeBaseUnit() {
    writeContent("Units/_Base.json", R"({
      "tag": "Knight",
      "components": [{"type": "Fighter", "lives": 50, "weapon": "Body/Sword", "corpse": "Units/_Corpse"}],
      "children": [{"name": "Body", "children": [
        {"name": "Sword", "components": [{"type": "Blade", "owner": "."}]}]}]
    })");
    writeContent("Units/_Corpse.json", R"({"tag": "Untagged"})");
  }
};

TEST_F(Templates, InstantiatedRootIsNamedAfterTheTemplateWithCloneSuffix) {
  writeBaseUnit();
  auto t = Resources::load<Template>("Units/_Base");
  ASSERT_TRUE(t);
  Object* o = t->instantiate({1, 2, 3}, eulerToQuat({0, 90, 0}));
  EXPECT_EQ(o->name(), "_Base(Clone)");
  EXPECT_EQ(o->tag(), "Knight");
  EXPECT_NEAR(o->transform().position().x, 1, 1e-5);
  // A yaw of 90 degrees turns forward from +Z to +X, which shows that the rotation was applied as
  // well as the position.
  EXPECT_NEAR(o->transform().forward().x, 1, 1e-5);
  EXPECT_EQ(Resources::load<Template>("Units/_Base"), t) << "one shared instance per resource";
}

TEST_F(Templates, ReferencesResolveToTheObjectsOfTheNewCopy) {
  writeBaseUnit();
  auto t = Resources::load<Template>("Units/_Base");
  Object* a = t->instantiate({0, 0, 0}, Quat(1, 0, 0, 0));
  // A second copy is needed to notice references that lead into the other copy or into something
  // both share.
  Object* b = t->instantiate({5, 0, 0}, Quat(1, 0, 0, 0));
  auto* fighterB = b->getComponent<Fighter>();
  ASSERT_TRUE(fighterB->weapon);
  EXPECT_EQ(fighterB->weapon.get(), &b->transform().find("Body/Sword")->object());
  auto* blade = fighterB->weapon->getComponent<Blade>();
  EXPECT_EQ(blade->owner.get(), fighterB);
  EXPECT_NE(a->getComponent<Fighter>()->weapon.get(), fighterB->weapon.get());
  // Unlike the object references, a template field is shared: it holds the very instance that
  // load() returns.
  EXPECT_EQ(fighterB->corpse, Resources::load<Template>("Units/_Corpse"));
}

TEST_F(Templates, AVariantOverridesFieldsMatchesChildrenByNameAndAddsOrRemoves) {
  writeBaseUnit();
  // The variant sets lives from 50 to 300 and takes the Sword out of Body. It must point weapon
  // elsewhere too, since the inherited "Body/Sword" would lead nowhere; "Body/Hammer" works
  // although the Hammer is added by this same file.
  writeContent("Units/01_Heavy.json", R"({
    "base": "Units/_Base",
    "components": [{"type": "Fighter", "lives": 300, "side": "Enemy", "table": [1, 2], "weapon": "Body/Hammer"}],
    "children": [
      {"name": "Body", "children": [{"name": "Sword", "remove": true}, {"name": "Hammer"}]},
      {"name": "Shadow"}
    ]
  })");
  auto t = Resources::load<Template>("Units/01_Heavy");
  Object* o = t->instantiate({0, 0, 0}, Quat(1, 0, 0, 0));
  auto* f = o->getComponent<Fighter>();
  EXPECT_EQ(f->lives, 300);
  EXPECT_EQ(f->side, Side::Enemy);
  EXPECT_EQ(f->table, (std::vector<int>{1, 2}));
  EXPECT_EQ(o->tag(), "Knight") << "what the variant does not say comes from the base";
  EXPECT_EQ(o->transform().find("Body/Sword"), nullptr);
  EXPECT_NE(o->transform().find("Body/Hammer"), nullptr);
  EXPECT_NE(o->transform().find("Shadow"), nullptr);
  // The name comes from the variant's own file, not from its base.
  EXPECT_EQ(o->name(), "01_Heavy(Clone)");
}

TEST_F(Templates, LoadAllReturnsAFoldersItemsSortedByName) {
  // Written in the reverse of the expected order, so the sorting shows. The text file must be
  // passed over, not reported as bad content.
  writeContent("Knights/10_Giant.json", "{}");
  writeContent("Knights/02_Archer.json", "{}");
  writeContent("Knights/01_Clubber.json", "{}");
  writeContent("Knights/notes.txt", "not a resource");
  std::vector<std::string> names;
  for (auto& t : Resources::loadAll<Template>("Knights")) names.push_back(t->name());
  EXPECT_EQ(names, (std::vector<std::string>{"01_Clubber", "02_Archer", "10_Giant"}));
}

// One faulty file, with the place and the expectation its error message must mention. Both are
// searched as parts of the message, so the remaining wording may change freely.
struct BadContentCase {
  const char* label;
  const char* json;
  const char* pathInMessage;
  const char* expectedInMessage;
};

class BadContent : public testing::EngineTest, public ::testing::WithParamInterface<BadContentCase> {};

TEST_P(BadContent, FailsWithTheFileTheJsonPathAndWhatWasExpected) {
  writeContent("Units/_Corpse.json", "{}");
  writeContent("Units/Broken.json", GetParam().json);
  // Caught by hand because the message has to be examined; an exception of another type would
  // leave the test body and fail the test.
  try {
    Resources::load<Template>("Units/Broken");
    FAIL() << "loading bad content must fail";
  } catch (const ContentError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Broken.json"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().pathInMessage), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().expectedInMessage), std::string::npos) << message;
  }
}

// Paths in the messages count list items from 0, so the first component is "/components/0". In
// missing_component the "." does find an object, but one without a Fighter, so the message must
// name that type. The labels become part of the test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadContent,
    ::testing::Values(
        BadContentCase{"bad_json", R"({"components": [)", "/", "valid JSON"},
        BadContentCase{"unknown_type", R"({"components": [{"type": "Nope"}]})", "/components/0/type", "\"Nope\" is unknown"},
        BadContentCase{"unknown_field", R"({"components": [{"type": "Fighter", "livez": 3}]})", "/components/0/livez", "not one"},
        BadContentCase{"wrong_type", R"({"components": [{"type": "Fighter", "lives": "many"}]})", "/components/0/lives", "a whole number"},
        BadContentCase{"bad_enum", R"({"components": [{"type": "Fighter", "side": "Pirate"}]})", "/components/0/side", "\"Knight\" \"Enemy\""},
        BadContentCase{"missing_object", R"({"components": [{"type": "Fighter", "weapon": "Body/Axe"}]})", "/components/0/weapon", "nothing at \"Body/Axe\""},
        BadContentCase{"missing_component", R"({"components": [{"type": "Blade", "owner": "."}]})", "/components/0/owner", "Fighter"},
        BadContentCase{"missing_resource", R"({"components": [{"type": "Fighter", "corpse": "Units/Ghost"}]})", "/components/0/corpse", "nothing at \"Units/Ghost\""},
        BadContentCase{"nested_child", R"({"children": [{"name": "A", "layer": 40}]})", "/children/0/layer", "0 to 31"},
        BadContentCase{"missing_base", R"({"base": "Units/Nothing"})", "/base", "nothing at"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace bs
