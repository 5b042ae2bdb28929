#include "platform/app/open_url.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

struct UrlCase {
  const char* url;
  bool opened;
};

class OpeningAnAddress : public ::testing::TestWithParam<UrlCase> {
 protected:
  void SetUp() override {
    Application::setSpawner([this](const std::vector<std::string>& argv) {
      spawned_.push_back(argv);
      return true;
    });
  }
  // The spawner captured the fixture's `this`, so it has to go before the fixture does.
  void TearDown() override { Application::setSpawner({}); }
  std::vector<std::vector<std::string>> spawned_;
};

TEST_P(OpeningAnAddress, StartsXdgOpenWithTheAddressAsOneArgumentOnlyForWebAndStoreAddresses) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(Application::openUrl(c.url), c.opened);
  if (c.opened) {
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", c.url}));
  } else {
    EXPECT_TRUE(spawned_.empty());
  }
}

// The address in capitals is opened too: the scheme is matched whatever its case, while the
// argument keeps the spelling it was given.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpeningAnAddress,
    ::testing::Values(UrlCase{"https://example.org/battlesim", true}, UrlCase{"http://example.org", true},
                      UrlCase{"HTTPS://example.org", true},
                      UrlCase{"market://details?id=com.battlesim.game", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"/usr/bin/xterm", false}, UrlCase{"https:", false}, UrlCase{"", false},
                      UrlCase{"https://example.org/a b", false},
                      UrlCase{"https://example.org/\n--help", false}, UrlCase{"-https://x", false},
                      UrlCase{"ftp://example.org", false}));

TEST(OpeningAnAddressFails, WhenTheOpenerCannotBeStarted) {
  Application::setSpawner([](const std::vector<std::string>&) { return false; });
  EXPECT_FALSE(Application::openUrl("https://example.org"));
  Application::setSpawner({});
}

}  // namespace
}  // namespace bs
