#include "platform/voln/fs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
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
