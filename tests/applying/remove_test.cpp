#include "applying/remove.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "tests/support/deep_paths.h"
#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::DirectoryChain;
using patchfold::testing::readFile;
using patchfold::testing::TempDir;

quarn::DiagnosticsEngine makeEngine() {
  return quarn::DiagnosticsEngine(std::make_shared<quarn::DiagnosticIDs>(),
                                  std::make_shared<quarn::DiagnosticOptions>());
}

TEST(RemoveDescriptionFilesTest, RemovesListedFilesMissingOnesCountAsRemoved) {
  TempDir dir;
  std::vector<std::string> files = {dir.write("a.yaml", "x"), dir.write("b/c.yaml", "y"),
                                    dir.file("gone.yaml")};
  files.push_back(files[0]);  // listed twice
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(patchfold::removeDescriptionFiles(files, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile(files[0]), "<missing>");
  EXPECT_EQ(readFile(files[1]), "<missing>");
  EXPECT_TRUE(patchfold::removeDescriptionFiles({}, engine));
}

// A directory is never removed, not even an empty one that took a listed
// file's place.
TEST(RemoveDescriptionFilesTest, FailureIsReportedAndTheOthersAreStillRemoved) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("d.yaml").c_str(), 0755), 0);
  std::vector<std::string> files = {dir.file("d.yaml"), dir.write("e.yaml", "")};
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(files, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + dir.file("d.yaml") +
                "\nIs a directory\nPlease delete the file manually\n");
  struct stat info;
  EXPECT_EQ(::stat(dir.file("d.yaml").c_str(), &info), 0);
  EXPECT_EQ(readFile(files[1]), "<missing>");
}

TEST(RemoveDescriptionFilesTest, FileInAnUnwritableDirectoryIsReported) {
  TempDir dir;
  std::vector<std::string> files = {dir.write("ro/a.yaml", ""), dir.write("b.yaml", "")};
  if (!patchfold::testing::makeUnwritable(dir.file("ro")))
    GTEST_SKIP() << "cannot make a directory unwritable here";
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(files, engine));
  std::string reason = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + files[0] + "\n" + reason +
                "\nPlease delete the file manually\n");
  EXPECT_NE(readFile(files[0]), "<missing>");
  EXPECT_EQ(readFile(files[1]), "<missing>");
}

TEST(DescriptionFileRemoverTest, RemovesWhatTheListHoldsWhenDestroyed) {
  TempDir dir;
  std::vector<std::string> files;
  auto engine = makeEngine();
  {
    patchfold::DescriptionFileRemover remover(files, engine);
    files.push_back(dir.write("late.yaml", ""));
    EXPECT_NE(readFile(files[0]), "<missing>");
  }
  EXPECT_EQ(readFile(files[0]), "<missing>");
}

// The walk finds description files below paths longer than PATH_MAX; they
// are removed as well, by paths with doubled slashes too.
TEST(RemoveDescriptionFilesTest, FilesBelowPathsPastPathMaxAreRemoved) {
  TempDir dir;
  const std::string name(200, 'd');
  DirectoryChain chain(dir.path());
  std::string below = dir.path() + "/";
  for (int level = 0; level < 30; ++level) {
    ASSERT_TRUE(chain.makeDirectory(name));
    ASSERT_TRUE(chain.enter(name));
    below += name + (level == 10 ? "//" : "/");
  }
  ASSERT_GT(below.size(), size_t(PATH_MAX));
  ASSERT_TRUE(chain.write("x.yaml", "x"));
  ASSERT_TRUE(chain.write("y.yaml", "y"));
  ASSERT_TRUE(chain.makeDirectory("empty.yaml"));
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(patchfold::removeDescriptionFiles(
      {below + "x.yaml", below + "/y.yaml", below + "gone.yaml"}, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(chain.exists("x.yaml"));
  EXPECT_FALSE(chain.exists("y.yaml"));
  // Not even there is a directory removed.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles({below + "empty.yaml"}, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + below +
                "empty.yaml\nIs a directory\nPlease delete the file manually\n");
  EXPECT_TRUE(chain.exists("empty.yaml"));
}

}  // namespace
