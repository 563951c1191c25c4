// Removal of the description files with -remove-change-desc-files.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

struct Entry {
  const char* path;
  bool decoded;  // a document was decoded from it, so removed on request
};

// Only files that a document was decoded from are removed: YAML files of
// other kinds, unreadable ones and directories stay, and so does what a
// removed link leads to.
TEST(RemovalTest, EveryDecodedDescriptionFileIsRemovedOnRequestOnly) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removing" : "keeping");
    Tree tree;
    std::string target = tree.write("src/a.cpp", "int a;\n");
    const Entry entries[] = {
        {"fixes/r.yaml", true},         {"fixes/d.yaml", true},
        {"fixes/broken.yaml", false},   {"fixes/neither.yaml", false},
        {"fixes/empty.yaml", false},    {"fixes/sub/deep.yaml", true},
        {"fixes/dangling.yaml", false}, {"fixes/.hidden.yaml", false},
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
              "Error reading fixes/dangling.yaml: No such file or directory\n");
    EXPECT_EQ(tree.read("src/a.cpp"), "static int b;\n");
    for (const Entry& entry : entries)
      EXPECT_EQ(tree.exists(entry.path), !(remove && entry.decoded)) << entry.path;
    EXPECT_TRUE(tree.exists("fixes/sub"));
  }
}

// Files that cannot be removed are reported one by one; the rest still go.
TEST(RemovalTest, DescriptionFileThatCannotBeRemovedIsReported) {
  Tree tree;
  std::string target = tree.write("src/a.cpp", "int a;\n");
  tree.write("fixes/locked/l1.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  tree.write("fixes/locked/l2.yaml", replacementsDocument({}));
  tree.write("fixes/locked/other.yaml", "not a document\n");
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
  // A directory named like a description file cannot be read, so it is
  // never a candidate for removal; nor is a file that holds no document.
  std::string directory = tree.path("fixes/d.yaml");
  EXPECT_EQ(errors, "Error reading " + directory + ": Is a directory\n");
  EXPECT_TRUE(tree.exists("fixes/locked/other.yaml"));
  EXPECT_FALSE(tree.exists("fixes/free.yaml"));
  EXPECT_FALSE(tree.exists("fixes/d.yaml/inner.yaml"));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));
}

// A project's own YAML files and directories named like description files
// are never removed, nor what a link to a directory outside the search root
// leads to, although its documents are applied.
TEST(RemovalTest, OnlyDecodedFilesInsideTheRootAreRemoved) {
  Tree tree;
  std::string target = tree.write("src/a.txt", "abcd");
  tree.write("fixes/r.yaml", replacementsDocument({{target, 0, 1, "A"}}));
  tree.write("fixes/mkdocs.yaml", "site_name: shop\nnav:\n  - Home: index.md\n");
  tree.write("fixes/environment.yaml", "name: shop\ndependencies: [python]\n");
  tree.makeDirectory("fixes/x.yaml");
  tree.write("fixes/inside/i.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  tree.symlink("fixes/again", "inside");
  tree.write("outside/o.yaml", replacementsDocument({{target, 2, 1, "C"}}));
  tree.symlink("fixes/out", "../outside");
  tree.symlink("fixes/out-absolute", tree.path("outside"));

  RunResult run = tree.run({"-remove-change-desc-files", "fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Error reading fixes/x.yaml: Is a directory\n");
  EXPECT_EQ(tree.read("src/a.txt"), "ABCd");
  EXPECT_FALSE(tree.exists("fixes/r.yaml"));
  EXPECT_FALSE(tree.exists("fixes/inside/i.yaml"));
  for (const char* kept : {"fixes/mkdocs.yaml", "fixes/environment.yaml",
                           "fixes/x.yaml", "outside/o.yaml", "fixes/again",
                           "fixes/out", "fixes/out-absolute"})
    EXPECT_TRUE(tree.exists(kept)) << kept;
}

// Description files dropped into the tree while a run walks it, each with
// its own target: any of them that the run removed must have been applied.
TEST(RemovalTest, NoDescriptionFileIsRemovedUnapplied) {
  Tree tree;
  const int directories = 1000;
  const int dropped = 50;
  for (int d = 0; d < directories; ++d)
    tree.write("fixes/d" + std::to_string(d) + "/filler.yaml",
               replacementsDocument({}));
  for (int i = 0; i < dropped; ++i) {
    std::string target = tree.write("t/" + std::to_string(i) + ".txt", "x");
    tree.write("pending/" + std::to_string(i) + ".yaml",
               replacementsDocument({{target, 0, 0, "M"}}));
  }
  // Each is moved in whole, by a rename, one every half millisecond from
  // about when the run starts, so that some land before the walk passes
  // their directory and some after.
  auto place = [&](int i) {
    return "fixes/d" + std::to_string(i * (directories / dropped)) + "/new" +
           std::to_string(i) + ".yaml";
  };
  std::atomic<bool> finished{false};
  std::thread dropper([&] {
    for (int i = 0; i < dropped; ++i) {
      if (!finished) std::this_thread::sleep_for(std::chrono::microseconds(500));
      std::string from = tree.path("pending/" + std::to_string(i) + ".yaml");
      ASSERT_EQ(::rename(from.c_str(), tree.path(place(i)).c_str()), 0);
    }
  });
  std::string errors;
  int status = runCommand(shellQuote(PATCHFOLD_BINARY) +
                              " -remove-change-desc-files " +
                              shellQuote(tree.path("fixes")),
                          nullptr, &errors);
  finished = true;
  dropper.join();
  ASSERT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
  int removed = 0;
  for (int i = 0; i < dropped; ++i) {
    std::string name = place(i);
    if (tree.exists(name)) continue;
    ++removed;
    EXPECT_EQ(tree.read("t/" + std::to_string(i) + ".txt"), "Mx") << name;
  }
  // However the race went, every file the walk met was removed.
  for (int d = 0; d < directories; ++d)
    ASSERT_FALSE(tree.exists("fixes/d" + std::to_string(d) + "/filler.yaml"));
  RecordProperty("removed", removed);
}

}  // namespace
}  // namespace patchfold::testing
