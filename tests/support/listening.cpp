#include "support/listening.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace bs::testing {

namespace {
constexpr const char* kOutputVariable = "BATTLESIM_WAVE_SCENE_OUT";
}

const char* listeningOutput() { return std::getenv(kOutputVariable); }

WavData listenTo(const std::string& testName) {
  std::string fileStem = testName;
  for (char& c : fileStem) {
    if (c == '.' || c == '/') c = '-';
  }
  const auto out = std::filesystem::temp_directory_path() /
                   ("battlesim-" + fileStem + "-" + std::to_string(::getpid()) + ".wav");
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=" + testName;
  const std::string also = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()),
                             const_cast<char*>(also.c_str()), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kOutputVariable) + "=" + out.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  WavData wav;
  pid_t child = 0;
  if (posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "cannot start " << exe;
    return wav;
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "scene " << testName << " failed";
  std::string error;
  EXPECT_TRUE(readWavFile(out.string(), wav, error)) << error;
  std::filesystem::remove(out);
  return wav;
}

}  // namespace bs::testing
