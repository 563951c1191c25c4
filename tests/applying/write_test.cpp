#include "applying/write.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::readFile;
using patchfold::testing::TempDir;

struct stat statOf(const std::string& path, bool follow = true) {
  struct stat info {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0)
      << path;
  return info;
}

size_t entriesIn(const std::string& dir) {
  size_t count = 0;
  DIR* handle = ::opendir(dir.c_str());
  while (struct dirent* entry = ::readdir(handle))
    if (entry->d_name[0] != '.' || entry->d_name[1] > '.') ++count;
  ::closedir(handle);
  return count;
}

std::string written(const std::string& path, std::string_view content) {
  voln::Error e = patchfold::writeFileContent(path, content);
  return e ? voln::toString(std::move(e)) : "";
}

TEST(WriteFileContentTest, ReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  std::string path = dir.write("a.cpp", "old content\n");
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  ino_t before = statOf(path).st_ino;
  EXPECT_EQ(written(path, std::string("new\0content", 11)), "");
  EXPECT_EQ(readFile(path), std::string("new\0content", 11));
  EXPECT_EQ(statOf(path).st_mode & 07777, 0751u);
  EXPECT_NE(statOf(path).st_ino, before);  // renamed into place
  EXPECT_EQ(entriesIn(dir.path()), 1u);    // no temporary file left behind
}

TEST(WriteFileContentTest, WritesThroughASymbolicLink) {
  TempDir dir;
  std::string target = dir.write("real/a.h", "old");
  std::string link = dir.file("a.h");
  ASSERT_EQ(::symlink("real/a.h", link.c_str()), 0);
  EXPECT_EQ(written(link, "new"), "");
  EXPECT_TRUE(S_ISLNK(statOf(link, false).st_mode));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(WriteFileContentTest, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  std::string path = dir.write("a.cpp", "a much longer old content");
  std::string other = dir.file("b.cpp");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  EXPECT_EQ(written(path, "short"), "");
  EXPECT_EQ(readFile(other), "short");
  EXPECT_EQ(statOf(path).st_ino, statOf(other).st_ino);
}

TEST(WriteFileContentTest, DirectoryWithoutWritePermissionIsWrittenInPlace) {
  TempDir dir;
  std::string path = dir.write("sub/a.cpp", "old");
  if (!patchfold::testing::makeUnwritable(dir.file("sub")))
    GTEST_SKIP() << "cannot make a directory unwritable here";
  EXPECT_EQ(written(path, "new"), "");
  EXPECT_EQ(readFile(path), "new");
}

TEST(WriteFileContentTest, UnopenableTargetsAreReportedAndLeftAlone) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.h").c_str(), 0600), 0);
  EXPECT_EQ(written(dir.file("missing.h"), "x"),
            "Could not open " + dir.file("missing.h") + " for writing");
  EXPECT_EQ(readFile(dir.file("missing.h")), "<missing>");
  // A FIFO without a reader must neither block nor be replaced.
  EXPECT_EQ(written(dir.file("fifo.h"), "x"),
            "Could not open " + dir.file("fifo.h") + " for writing");
  EXPECT_TRUE(S_ISFIFO(statOf(dir.file("fifo.h")).st_mode));
  std::string readOnly = dir.write("ro.h", "keep");
  if (patchfold::testing::makeUnwritable(readOnly)) {
    EXPECT_EQ(written(readOnly, "x"), "Could not open " + readOnly + " for writing");
    EXPECT_EQ(readFile(readOnly), "keep");
  }
}

}  // namespace
