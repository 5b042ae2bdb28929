// The test program: every test runs on a fresh engine, built before the test's fixture and
// destroyed after it, so no test sees what another left behind, in one process or many.
#include <gtest/gtest.h>

#include <memory>

#include "platform/app/engine_setup.h"

namespace {

class FreshEngine : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { engine_ = bs::buildEngine(); }
  void OnTestEnd(const ::testing::TestInfo&) override { engine_.reset(); }

 private:
  std::unique_ptr<bs::Engine> engine_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEngine);
  return RUN_ALL_TESTS();
}
