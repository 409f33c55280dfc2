// Entry point of the test program. Every directory that MakeTempDir makes is
// removed at the end of the test (or suite) that made it, also when that test
// fails, so that runs of the suite do not pile result sets up in the
// temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "output_test_support.h"

namespace quorlen::testing_support {

namespace {

// The directories still to remove, by the scope that owns them.
struct MadeDirectories {
  std::vector<std::string> by_test;
  std::vector<std::string> by_suite;    // made in SetUpTestSuite
  std::vector<std::string> by_program;  // made outside any suite
};

MadeDirectories& Made() {
  static MadeDirectories made;
  return made;
}

void RemoveAll(std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    if (error) std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), error.message().c_str());
  }
  dirs.clear();
}

class TempDirRemover : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { RemoveAll(Made().by_test); }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override { RemoveAll(Made().by_suite); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveAll(Made().by_program); }
};

std::vector<std::string>& CurrentScope() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (unit.current_test_info() != nullptr) return Made().by_test;
  if (unit.current_test_suite() != nullptr) return Made().by_suite;
  return Made().by_program;
}

}  // namespace

std::string MakeTempDir() {
  std::string pattern = ::testing::TempDir() + "quorlen_out_XXXXXX";
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr) << "mkdtemp " << pattern;
  if (made == nullptr) return std::string();
  CurrentScope().push_back(pattern);
  return pattern;
}

}  // namespace quorlen::testing_support

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new quorlen::testing_support::TempDirRemover);
  return RUN_ALL_TESTS();
}
