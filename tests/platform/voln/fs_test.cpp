#include "platform/voln/fs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/deep_paths.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = voln::sys::fs;
using patchfold::testing::DescriptorLimit;
using patchfold::testing::TempDir;

// Every entry below `root` in the order a depth-first walk meets them,
// entering every directory.
std::vector<std::string> walk(const std::string& root, size_t budget) {
  fs::ListingStack stack(/*followSymlinks=*/true, budget);
  std::vector<std::string> seen;
  auto hasEntry = [&] { return !stack.top().path().empty(); };
  EXPECT_FALSE(stack.push(root));
  if (!hasEntry()) return seen;
  while (!stack.empty()) {
    seen.push_back(stack.top().path());
    auto status = stack.top().status();
    EXPECT_TRUE(static_cast<bool>(status)) << seen.back();
    if (status && status->type() == fs::file_type::directory_file) {
      EXPECT_FALSE(stack.pushTopEntry()) << seen.back();
      if (hasEntry()) continue;
      stack.pop();
    }
    while (!stack.empty()) {
      EXPECT_FALSE(stack.increment());
      if (hasEntry()) break;
      stack.pop();
    }
  }
  return seen;
}

// A path past PATH_MAX is resolved a directory at a time: the same file as
// the one reached step by step. Links are followed; a missing file fails.
TEST(StatFollowingTest, PathsOfAnyLengthAndLinks) {
  TempDir dir;
  dir.write("short.txt", "abc");
  ASSERT_EQ(::symlink("short.txt", dir.file("link").c_str()), 0);
  struct stat info {};
  ASSERT_TRUE(fs::statFollowing(dir.file("link"), info));
  EXPECT_EQ(info.st_size, 3);
  EXPECT_TRUE(S_ISREG(info.st_mode));

  patchfold::testing::DirectoryChain chain(dir.path());
  const std::string name(200, 'd');
  std::string path = dir.path();
  for (int level = 0; level < 30; ++level) {
    ASSERT_TRUE(chain.makeDirectory(name) && chain.enter(name));
    path += "/" + name;
  }
  ASSERT_TRUE(chain.write("deep.txt", "12345"));
  struct stat expected {};
  ASSERT_EQ(::fstatat(chain.fd(), "deep.txt", &expected, 0), 0);
  ASSERT_GT(path.size(), size_t(PATH_MAX));
  struct stat deep {};
  ASSERT_TRUE(fs::statFollowing(path + "/deep.txt", deep));
  EXPECT_EQ(deep.st_ino, expected.st_ino);
  EXPECT_EQ(deep.st_size, 5);
  EXPECT_FALSE(fs::statFollowing(path + "/missing.txt", deep));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::statFollowing(dir.file("missing"), deep));
  EXPECT_EQ(errno, ENOENT);
}

// A chain 20 deep, each level with files and directories beside the way
// down. However few descriptors the listings may keep, whether the budget
// or the process's limit is short, the walk meets the same entries in the
// same order.
TEST(ListingStackTest, ListingsThatGiveTheirDescriptorsBackKeepTheirOrder) {
  TempDir dir;
  std::string level = "root";
  for (int depth = 0; depth < 20; ++depth) {
    for (const char* name : {"a", "b/", "c", "e", "f/", "g"})
      dir.write(level + "/" + name + (name[1] ? "keep" : ""), "x");
    level += "/d";
  }
  dir.write(level + "/last", "x");
  std::vector<std::string> reference = walk(dir.file("root"), 256);
  ASSERT_EQ(reference.size(), 20u * 9 + 1);
  EXPECT_NE(std::find(reference.begin(), reference.end(),
                      dir.file(level + "/last")),
            reference.end());

  struct Case {
    size_t budget;
    rlim_t limit;  // 0: as it is
  };
  for (const Case& c : {Case{2, 0}, Case{5, 0}, Case{256, 12}}) {
    SCOPED_TRACE(testing::Message() << c.budget << " " << c.limit);
    DescriptorLimit lowered(c.limit);
    EXPECT_EQ(walk(dir.file("root"), c.budget), reference);
  }
}

}  // namespace
