// Removal of the description files with -remove-change-desc-files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

struct Entry {
  const char* path;
  bool description;  // recorded by the walk, so removed on request
};

TEST(RemovalTest, EveryRecordedDescriptionFileIsRemovedOnRequestOnly) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removing" : "keeping");
    Tree tree;
    std::string target = tree.write("src/a.cpp", "int a;\n");
    const Entry entries[] = {
        {"fixes/r.yaml", true},        {"fixes/d.yaml", true},
        {"fixes/broken.yaml", true},   {"fixes/neither.yaml", true},
        {"fixes/empty.yaml", true},    {"fixes/sub/deep.yaml", true},
        {"fixes/dangling.yaml", true}, {"fixes/.hidden.yaml", false},
        {"fixes/a.yml", false},        {"fixes/.cache/c.yaml", false},
        {"fixes/link.yaml", true},     {"kept/real.yaml", false},
    };
    tree.write("fixes/r.yaml", replacementsDocument({{target, 4, 1, "b"}}));
    tree.write("fixes/d.yaml", diagnosticsDocument({{{{target, 0, 0, "static "}}, ""}}));
    tree.write("fixes/broken.yaml", "Replacements: [\n");
    tree.write("fixes/neither.yaml", "MainSourceFile: m\nOther: []\n");
    tree.write("fixes/empty.yaml", "");
    tree.write("fixes/sub/deep.yaml", replacementsDocument({}));
    tree.symlink("fixes/dangling.yaml", "nowhere");
    tree.write("fixes/.hidden.yaml", replacementsDocument({}));
    tree.write("fixes/a.yml", replacementsDocument({}));
    tree.write("fixes/.cache/c.yaml", replacementsDocument({}));
    // Removing a link must leave what it points to.
    tree.write("kept/real.yaml", replacementsDocument({}));
    tree.symlink("fixes/link.yaml", "../kept/real.yaml");

    std::vector<std::string> args = {"fixes"};
    if (remove) args.insert(args.begin(), "-remove-change-desc-files");
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "Error reading fixes/dangling.yaml: No such file or directory\n"
              "Error reading fixes/dangling.yaml: No such file or directory\n");
    EXPECT_EQ(tree.read("src/a.cpp"), "static int b;\n");
    for (const Entry& entry : entries)
      EXPECT_EQ(tree.exists(entry.path), !(remove && entry.description)) << entry.path;
    EXPECT_TRUE(tree.exists("fixes/sub"));
  }
}

// Files that cannot be removed are reported one by one; the rest still go.
TEST(RemovalTest, DescriptionFileThatCannotBeRemovedIsReported) {
  Tree tree;
  std::string target = tree.write("src/a.cpp", "int a;\n");
  tree.write("fixes/locked/l1.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  tree.write("fixes/locked/l2.yaml", "not a document\n");
  tree.write("fixes/free.yaml", replacementsDocument({}));
  tree.write("fixes/d.yaml/inner.yaml", replacementsDocument({}));
  WriteProtection protection(tree.path("fixes/locked"));
  if (!protection.active()) GTEST_SKIP() << "cannot make a directory read-only here";

  RunResult run = tree.run({"-remove-change-desc-files", tree.path("fixes")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("src/a.cpp"), "int b;\n");
  std::string errors = run.err;
  for (const char* name : {"locked/l1.yaml", "locked/l2.yaml"}) {
    std::string block = "Error deleting file: " + tree.path("fixes/") + name + "\n" +
                        protection.refusal() + "\nPlease delete the file manually\n";
    size_t at = errors.find(block);
    ASSERT_NE(at, std::string::npos) << block << "in\n" << run.err;
    errors.erase(at, block.size());
    EXPECT_TRUE(tree.exists(std::string("fixes/") + name));
  }
  // A directory named like a description file is recorded too; it is still
  // full when its turn comes, since it comes before what it holds.
  std::string directory = tree.path("fixes/d.yaml");
  std::string notEmpty = std::error_code(ENOTEMPTY, std::system_category()).message();
  EXPECT_EQ(errors, "Error reading " + directory + ": Is a directory\n"
                    "Error reading " + directory + ": Is a directory\n"
                    "Error deleting file: " + directory + "\n" + notEmpty +
                    "\nPlease delete the file manually\n");
  EXPECT_FALSE(tree.exists("fixes/free.yaml"));
  EXPECT_FALSE(tree.exists("fixes/d.yaml/inner.yaml"));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));
}

}  // namespace
}  // namespace patchfold::testing
