// Writing the output file all at once.
#include "output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorn::vornc {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, so tests never share files.
    directory = fs::temp_directory_path() /
                ("vornc_output_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A directory left by an earlier run is cleared first, so its entries cannot be counted here.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  fs::path directory;
};

TEST_F(OutputFile, ReplacesTheFileAndLeavesNothingBeside) {
  const fs::path path = directory / "out.txt";
  std::ofstream(path) << "old";
  ASSERT_TRUE(write_file_atomically(path.string(), "new contents\n"));
  EXPECT_EQ(contents(path), "new contents\n");
  // A single entry means no temporary file is left beside the replaced target.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(OutputFile, FailsWithoutTouchingAnythingWhenTheDirectoryIsMissing) {
  const fs::path path = directory / "missing" / "out.txt";
  const auto written = write_file_atomically(path.string(), "x");
  ASSERT_FALSE(written);
  // The error message names the target file.
  EXPECT_NE(written.error().find("out.txt"), std::string::npos) << written.error();
  // The target must not exist after the failed write.
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vorn::vornc
