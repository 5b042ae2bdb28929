#pragma once
// The test's engine (the test program builds a fresh one for every test, see test_main.cpp), and a
// scratch content folder that tests write files into.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bs::testing {

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Resources::setContentRoot(Resources::defaultContentRoot());
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
  }

  // Makes a scratch content folder the content root.
  const std::filesystem::path& scratchContent() {
    if (scratch_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      scratch_ = std::filesystem::temp_directory_path() /
                 ("battlesim-test-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
      std::filesystem::remove_all(scratch_);
      std::filesystem::create_directories(scratch_);
      Resources::setContentRoot(scratch_);
    }
    return scratch_;
  }

  void writeContent(const std::string& relativePath, const std::string& text) {
    const auto file = scratchContent() / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    Resources::clearCache();
  }

  Engine& engine() const { return Engine::running(); }
  World& world() const { return engine().world(); }
  void step(int frames = 1) { engine().advanceFrames(frames); }

 private:
  std::filesystem::path scratch_;
};

}  // namespace bs::testing
