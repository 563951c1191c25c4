#include "applying/remove.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "tests/support/deep_paths.h"
#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::DirectoryChain;
using patchfold::testing::readFile;
using patchfold::testing::TempDir;
using voln::sys::FileVersion;
using voln::sys::PathVersion;

// The files listed as a run lists them: each with the version read now.
std::vector<PathVersion> asRead(const std::vector<std::string>& paths) {
  std::vector<PathVersion> files;
  for (const std::string& path : paths) {
    struct stat info {};
    FileVersion version;
    if (::stat(path.c_str(), &info) == 0) version = FileVersion::of(info);
    files.push_back({path, version});
  }
  return files;
}

quarn::DiagnosticsEngine makeEngine() {
  return quarn::DiagnosticsEngine(std::make_shared<quarn::DiagnosticIDs>(),
                                  std::make_shared<quarn::DiagnosticOptions>());
}

TEST(RemoveDescriptionFilesTest, RemovesListedFilesMissingOnesCountAsRemoved) {
  TempDir dir;
  std::vector<PathVersion> files = asRead(
      {dir.write("a.yaml", "x"), dir.write("b/c.yaml", "y"), dir.file("gone.yaml")});
  files.push_back(files[0]);  // listed twice
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(patchfold::removeDescriptionFiles(files, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile(files[0].Path), "<missing>");
  EXPECT_EQ(readFile(files[1].Path), "<missing>");
  EXPECT_TRUE(patchfold::removeDescriptionFiles({}, engine));
}

// A directory is never removed, not even an empty one that took a listed
// file's place.
TEST(RemoveDescriptionFilesTest, FailureIsReportedAndTheOthersAreStillRemoved) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("d.yaml").c_str(), 0755), 0);
  // Listed without a version, as if read before the directory took its place.
  std::vector<PathVersion> files = {{dir.file("d.yaml"), {}}, {dir.write("e.yaml", ""), {}}};
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(files, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + dir.file("d.yaml") +
                "\nIs a directory\nPlease delete the file manually\n");
  struct stat info;
  EXPECT_EQ(::stat(dir.file("d.yaml").c_str(), &info), 0);
  EXPECT_EQ(readFile(files[1].Path), "<missing>");
}

TEST(RemoveDescriptionFilesTest, FileInAnUnwritableDirectoryIsReported) {
  TempDir dir;
  std::vector<PathVersion> files = asRead({dir.write("ro/a.yaml", ""), dir.write("b.yaml", "")});
  if (!patchfold::testing::makeUnwritable(dir.file("ro")))
    GTEST_SKIP() << "cannot make a directory unwritable here";
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(files, engine));
  std::string reason = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + files[0].Path + "\n" + reason +
                "\nPlease delete the file manually\n");
  EXPECT_NE(readFile(files[0].Path), "<missing>");
  EXPECT_EQ(readFile(files[1].Path), "<missing>");
}

TEST(DescriptionFileRemoverTest, RemovesWhatTheListHoldsWhenDestroyed) {
  TempDir dir;
  std::vector<PathVersion> files;
  auto engine = makeEngine();
  {
    patchfold::DescriptionFileRemover remover(files, engine);
    files = asRead({dir.write("late.yaml", "")});
    EXPECT_NE(readFile(files[0].Path), "<missing>");
  }
  EXPECT_EQ(readFile(files[0].Path), "<missing>");
}

// A listed file that was rewritten, replaced or appended to since it was
// read holds what the run did not apply: it stays, and is named. One that
// is as it was read goes, as does one already gone.
TEST(RemoveDescriptionFilesTest, FileChangedSinceItWasReadIsKept) {
  TempDir dir;
  std::vector<std::string> paths = {dir.write("same.yaml", "a"), dir.write("grown.yaml", "a"),
                                    dir.write("replaced.yaml", "a"),
                                    dir.write("touched.yaml", "a"), dir.write("gone.yaml", "a")};
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const std::string& path : paths)
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  std::vector<PathVersion> files = asRead(paths);
  {
    int fd = ::open(paths[1].c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "b", 1), 1);
    ::close(fd);
    // Same size and time, another file: what an analyser's rename leaves.
    std::string fresh = dir.write("fresh.yaml", "b");
    ASSERT_EQ(::utimensat(AT_FDCWD, fresh.c_str(), old, 0), 0);
    ASSERT_EQ(::rename(fresh.c_str(), paths[2].c_str()), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, paths[3].c_str(), nullptr, 0), 0);
    ASSERT_EQ(::unlink(paths[4].c_str()), 0);
  }
  auto engine = makeEngine();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(files, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            paths[1] + " changed during the run; not removed\n" + paths[2] +
                " changed during the run; not removed\n" + paths[3] +
                " changed during the run; not removed\n");
  EXPECT_EQ(readFile(paths[0]), "<missing>");
  EXPECT_EQ(readFile(paths[1]), "ab");
  EXPECT_EQ(readFile(paths[2]), "b");
  EXPECT_EQ(readFile(paths[3]), "a");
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
      {{below + "x.yaml", {}}, {below + "/y.yaml", {}}, {below + "gone.yaml", {}}}, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(chain.exists("x.yaml"));
  EXPECT_FALSE(chain.exists("y.yaml"));
  // Listed with the versions read through the chain: the check before the
  // removal resolves the long path too, and keeps the one rewritten since.
  ASSERT_TRUE(chain.write("x.yaml", "x"));
  ASSERT_TRUE(chain.write("y.yaml", "y"));
  struct stat x {}, y {};
  ASSERT_EQ(::fstatat(chain.fd(), "x.yaml", &x, 0), 0);
  ASSERT_EQ(::fstatat(chain.fd(), "y.yaml", &y, 0), 0);
  ASSERT_TRUE(chain.write("y.yaml", "yy"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles(
      {{below + "/x.yaml", FileVersion::of(x)}, {below + "y.yaml", FileVersion::of(y)}},
      engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            below + "y.yaml changed during the run; not removed\n");
  EXPECT_FALSE(chain.exists("x.yaml"));
  EXPECT_TRUE(chain.exists("y.yaml"));
  // Not even there is a directory removed.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(patchfold::removeDescriptionFiles({{below + "empty.yaml", {}}}, engine));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error deleting file: " + below +
                "empty.yaml\nIs a directory\nPlease delete the file manually\n");
  EXPECT_TRUE(chain.exists("empty.yaml"));
}

}  // namespace
