#include "platform/core/handle_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bs {
namespace {

using Id = SlotHandle<struct TestTag>;
using Pool = HandlePool<std::string, Id>;

// What a handle resolves to after a few adds and removes: each case returns the handle to look
// up and the value it must name (none: it must name nothing).
struct LookupCase {
  const char* name;
  std::function<Id(Pool&)> act;
  std::optional<std::string> expected;
};

const LookupCase kLookups[] = {
    {"a fresh handle names its value", [](Pool& p) { return p.add("a"); }, "a"},
    {"a default handle names nothing though slot 0 is taken",
     [](Pool& p) {
       p.add("a");
       return Id{};
     },
     std::nullopt},
    {"a removed handle names nothing",
     [](Pool& p) {
       const Id a = p.add("a");
       p.remove(a);
       return a;
     },
     std::nullopt},
    {"a removed handle stays dead once its slot is reused",
     [](Pool& p) {
       const Id a = p.add("a");
       p.remove(a);
       p.add("b");
       return a;
     },
     std::nullopt},
    {"the reused slot names the new value",
     [](Pool& p) {
       p.remove(p.add("a"));
       return p.add("b");
     },
     "b"},
    {"removing a stale handle leaves the slot's new value",
     [](Pool& p) {
       const Id a = p.add("a");
       p.remove(a);
       const Id b = p.add("b");
       EXPECT_FALSE(p.remove(a));
       return b;
     },
     "b"},
    {"a handle past the table names nothing", [](Pool& p) { p.add("a"); return Id{7, 1}; }, std::nullopt},
    {"a handle with another generation names nothing",
     [](Pool& p) {
       const Id a = p.add("a");
       return Id{a.slot, a.generation + 1};
     },
     std::nullopt},
};

TEST(HandlePool, HandlesResolveOnlyWhileTheirValueLives) {
  for (const LookupCase& c : kLookups) {
    Pool pool;
    const Id id = c.act(pool);
    const std::string* found = pool.get(id);
    if (c.expected) {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(*found, *c.expected) << c.name;
    } else {
      EXPECT_EQ(found, nullptr) << c.name;
      EXPECT_FALSE(pool.contains(id)) << c.name;
    }
  }
}

// Slots are reused most recently freed first and walked in slot order, so that the same calls
// give the same handles and the same iteration order on every run.
TEST(HandlePool, ReusesTheLastFreedSlotAndWalksInSlotOrder) {
  Pool pool;
  const Id a = pool.add("a"), b = pool.add("b"), c = pool.add("c");
  pool.remove(a);
  pool.remove(c);
  const Id d = pool.add("d");
  EXPECT_EQ(d.slot, c.slot);
  EXPECT_NE(d.generation, c.generation);
  EXPECT_EQ(pool.add("e").slot, a.slot);
  EXPECT_EQ(pool.size(), 3u);
  std::vector<std::string> walked;
  pool.forEach([&](Id id, const std::string& value) {
    EXPECT_EQ(pool.handleAt(id.slot), id);
    walked.push_back(value);
  });
  EXPECT_EQ(walked, (std::vector<std::string>{"e", "b", "d"}));
  EXPECT_FALSE(pool.handleAt(pool.slotCount())) << "no handle past the table";
  EXPECT_TRUE(pool.contains(b));
}

}  // namespace
}  // namespace bs
