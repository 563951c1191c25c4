/*
 * Looks up real files in a temporary tree and checks which entry, name, size or error the manager
 * hands back. Different spellings of one file must lead to one entry, while one spelling under two
 * working directories may lead to two. Relative names follow WorkingDir, which some tests change
 * between lookups on a live manager, so the order of assignments and lookups matters.
 */
#include "platform/quarn/file_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::TempDir;

TEST(FileManagerTest, OneEntryForEverySpellingOfAFile) {
  TempDir dir;
  dir.write("src/a.cpp", "int a;\n");
  // The link's target is relative, so it resolves from the directory that holds the link, not from
  // the process's own.
  ASSERT_EQ(::symlink("src/a.cpp", dir.file("link.cpp").c_str()), 0);
  quarn::FileManager files{quarn::FileSystemOptions()};
  auto absolute = files.getFile(dir.file("src/a.cpp"));
  auto dotted = files.getFile(dir.file("src/./a.cpp"));
  auto linked = files.getFile(dir.file("link.cpp"));
  files.getFileSystemOpts().WorkingDir = dir.path();
  auto relative = files.getFile("src/a.cpp");
  ASSERT_TRUE(absolute && dotted && linked && relative);
  EXPECT_EQ(*absolute, *dotted);
  EXPECT_EQ(*absolute, *linked);
  EXPECT_EQ(*absolute, *relative);
  // The dotted, linked and relative lookups that came later have not renamed the entry.
  EXPECT_EQ((*absolute)->getName(), dir.file("src/a.cpp"));
  EXPECT_EQ((*absolute)->getSize(), 7u);
}

TEST(FileManagerTest, NameJoinsTheWorkingDirectory) {
  TempDir dir;
  dir.write("b/x.h", "");
  quarn::FileManager files{quarn::FileSystemOptions{dir.file("b")}};
  auto file = files.getFile("x.h");
  ASSERT_TRUE(static_cast<bool>(file));
  EXPECT_EQ((*file)->getName(), dir.file("b") + "/x.h");
}

TEST(FileManagerTest, MissingDirectoryAndFifoAreNoFiles) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  quarn::FileManager files{quarn::FileSystemOptions()};
  EXPECT_EQ(files.getFile(dir.file("nothing")).getError(),
            std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(files.getFile(dir.path()).getError(),
            std::error_code(EISDIR, std::system_category()));
  // For a fifo and an empty name any error will do; the code is not pinned.
  EXPECT_TRUE(files.getFile(dir.file("fifo")).getError());
  EXPECT_TRUE(files.getFile("").getError());
}

TEST(FileManagerTest, LookupsAreCachedPerWorkingDirectory) {
  TempDir dir;
  dir.write("one/x.h", "1");
  dir.write("two/x.h", "22");
  quarn::FileManager files{quarn::FileSystemOptions()};
  files.getFileSystemOpts().WorkingDir = dir.file("one");
  auto first = files.getFile("x.h");
  files.getFileSystemOpts().WorkingDir = dir.file("two");
  auto second = files.getFile("x.h");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ((*second)->getSize(), 2u);
  // A cached failure stays a failure even if the file appears later.
  files.getFileSystemOpts().WorkingDir = dir.path();
  // This lookup has to come before the write, or there would be no failure to cache.
  EXPECT_TRUE(files.getFile("late.h").getError());
  dir.write("late.h", "");
  EXPECT_TRUE(files.getFile("late.h").getError());
}

}  // namespace
