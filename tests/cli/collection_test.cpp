// Which files below the search root are taken as description files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "tests/cli/cli_tree.h"
#include "tests/support/unprivileged.h"

namespace patchfold::testing {
namespace {

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz\n";

// The i-th candidate is a description file that upper-cases the i-th letter
// of the target, so the target's content shows which files were read.
struct Candidate {
  const char* path;
  bool described;
};

TEST(CollectionTest, DescriptionFilesAreFoundByNameBelowTheRoot) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.makeDirectory("outside");
  const Candidate candidates[] = {
      {"a.yaml", true},
      {"a.b.yaml", true},
      {"deep/er/and/deeper/still/x.yaml", true},
      {"d.yaml/inside.yaml", true},
      {"linked/w.yaml", true},  // "linked" is a link to a directory
      {"link.yaml", true},      // a link to a file outside
      {"a.YAML", false},
      {"a.yml", false},
      {"a.yaml.bak", false},
      {"yaml", false},
      {".x.yaml", false},
      {".cache/deep/y.yaml", false},
      {"sub/.hidden/z.yaml", false},
  };
  std::string expected = kLetters;
  for (size_t i = 0; i < std::size(candidates); ++i) {
    std::string path = std::string("root/") + candidates[i].path;
    if (path.rfind("root/linked/", 0) == 0) path.replace(0, 11, "outside");
    if (path == "root/link.yaml") path = "outside/doc.txt";
    Edit edit{target, static_cast<unsigned>(i), 1,
              std::string(1, static_cast<char>('A' + i))};
    tree.write(path, i % 2 ? replacementsDocument({edit})
                           : diagnosticsDocument({{{edit}, ""}}));
    if (candidates[i].described) expected[i] = static_cast<char>('A' + i);
  }
  tree.symlink("root/linked", "../outside");
  tree.symlink("root/link.yaml", "../outside/doc.txt");

  RunResult run = tree.run({"root/sub/.."});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("t.txt"), expected);
  // One walk reads every description file once, and tries the directory.
  EXPECT_EQ(run.err, "Error reading root/sub/../d.yaml: Is a directory\n");
}

TEST(CollectionTest, UnreadableDescriptionFilesAreReportedAndSkipped) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.makeDirectory("sub");
  tree.symlink("x.yaml", "nowhere.yaml");
  tree.write("b.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  // A pipe without a writer must not stall the run.
  ASSERT_EQ(::mkfifo(tree.path("sub/p.yaml").c_str(), 0644), 0);
  RunResult run = tree.run({"."});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("t.txt"), "aBcdefghijklmnopqrstuvwxyz\n");
  std::vector<std::string> pipe =
      linesStartingWith(run.err, "Error reading ./sub/p.yaml: ");
  EXPECT_EQ(pipe.size(), 1u) << run.err;
  std::vector<std::string> link =
      linesStartingWith(run.err, "Error reading ./x.yaml: ");
  EXPECT_EQ(link, std::vector<std::string>(
                      1, "Error reading ./x.yaml: No such file or directory"))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

// A description file the user may not read is reported and skipped, and
// kept on removal, while the one beside it is applied and removed. Run as a
// user whom the permission bits stop.
TEST(CollectionTest, DescriptionFileWithoutReadPermissionIsReportedAndKept) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.write("fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
  tree.write("fixes/locked.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  giveToUnprivilegedUser(tree.root());
  ASSERT_EQ(::chmod(tree.path("fixes/locked.yaml").c_str(), 0), 0);
  RunResult run = tree.run({"-remove-change-desc-files", "fixes"}, "",
                           unprivilegedCommandPrefix());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Error reading fixes/locked.yaml: Permission denied\n");
  EXPECT_EQ(tree.read("t.txt"), "Abcdefghijklmnopqrstuvwxyz\n");
  EXPECT_FALSE(tree.exists("fixes/a.yaml"));
  EXPECT_TRUE(tree.exists("fixes/locked.yaml"));
}

TEST(CollectionTest, RootWhoseNameBeginsWithADotIsWalked) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.write(".fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
  tree.write(".fixes/.old/b.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  RunResult run = tree.run({".fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("t.txt"), "Abcdefghijklmnopqrstuvwxyz\n");
}

// Links back to an ancestor must not make the walk loop or read a file more
// than once; the conflict message inside the document counts the readings.
TEST(CollectionTest, LinkCycleEndsAndEachFileIsReadOnce) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.write("loop/c.yaml",
             diagnosticsDocument({{{{target, 2, 3, "X"}, {target, 3, 2, "Y"}}, ""}}));
  tree.write("loop/deeper/i.yaml", diagnosticsDocument({{{{target, 8, 0, "_"}}, ""}}));
  tree.symlink("loop/back", "..");
  tree.symlink("loop/deeper/top", "../..");
  tree.symlink("self", ".");
  RunResult run = tree.run({tree.root()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("t.txt"), "abXfgh_ijklmnopqrstuvwxyz\n");
  EXPECT_EQ(linesStartingWith(run.err, "Fix conflicts with existing fix: ").size(),
            1u)
      << run.err;
  // The message's two lines and the one naming where the fix is.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
}

// 40 levels of 200-byte names, far past PATH_MAX, with a description file
// at the top and at the bottom, walked with fewer descriptors than levels.
TEST(CollectionTest, ChainsPastThePathAndDescriptorLimitsAreWalkedWhole) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.write("fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
  const std::string name(200, 'n');
  int fd = ::open(tree.path("fixes").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; fd >= 0 && level < 40; ++level) {
    int next = ::mkdirat(fd, name.c_str(), 0755) == 0
                   ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : -1;
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  std::string deepest = diagnosticsDocument({{{{target, 25, 1, "Z"}}, ""}});
  int file = ::openat(fd, "z.yaml", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool written = file >= 0 && ::write(file, deepest.data(), deepest.size()) ==
                                  static_cast<ssize_t>(deepest.size());
  if (file >= 0) ::close(file);
  ::close(fd);
  ASSERT_TRUE(written);

  RunResult run = tree.run({"fixes"}, "", "ulimit -n 16; ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("t.txt"), "AbcdefghijklmnopqrstuvwxyZ\n");
}

// Files opened by the walk wait for a decoding thread to read them, each
// holding a descriptor: under a limit far below the files' number every one
// is still read, none is reported as unreadable.
TEST(CollectionTest, ManyFilesAreAllReadUnderALowDescriptorLimit) {
  Tree tree;
  const std::string content(300, 'a');
  std::string target = tree.write("t.txt", content);
  for (unsigned i = 0; i < 300; ++i)
    tree.write("fixes/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".yaml",
               replacementsDocument({{target, i, 1, "B"}}));
  RunResult run = tree.run({"-j", "8", "fixes"}, "", "ulimit -n 24; ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("t.txt"), std::string(300, 'B'));
}

// What an unreadable directory below the root holds cannot be read, so the
// run stops there as when the root cannot be walked: it names the directory,
// writes nothing and removes nothing. Run as a user whom the permission bits
// stop.
TEST(CollectionTest, UnreadableDirectoryBelowTheRootEndsTheRun) {
  Tree tree;
  std::string target = tree.write("t.txt", kLetters);
  tree.write("fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
  tree.write("fixes/sub/locked/l.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  giveToUnprivilegedUser(tree.root());
  ASSERT_EQ(::chmod(tree.path("fixes/sub/locked").c_str(), 0), 0);
  RunResult run = tree.run({"-remove-change-desc-files", "fixes"}, "",
                           unprivilegedCommandPrefix());
  ::chmod(tree.path("fixes/sub/locked").c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Trouble iterating over directory 'fixes/sub/locked': Permission denied\n");
  EXPECT_EQ(tree.read("t.txt"), kLetters);
  EXPECT_TRUE(tree.exists("fixes/a.yaml"));
  EXPECT_TRUE(tree.exists("fixes/sub/locked/l.yaml"));
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs no limit
// A description file too large for memory (here a sparse terabyte) is
// reported and skipped like an unreadable one; the documents beside it are
// applied. Also when it starts as a document whose list the reading in
// windows follows, its first item never ending; and when its head holds so
// many short lines that start an item that the room guessed from them for
// the whole file's items is more than memory holds (a sparse gigabyte); and
// when it starts with whole items: the shares after the one that fails are
// not read (a terabyte of them would take many minutes).
TEST(CollectionTest, DescriptionFileTooLargeForMemoryIsReportedAndSkipped) {
  std::string manyItems = "MainSourceFile: m\nReplacements:\n";
  for (int i = 0; i < 40000; ++i) manyItems += "  - x\n";
  for (size_t which = 0; which < 4; ++which) {
    Tree tree;
    std::string target = tree.write("t.txt", kLetters);
    std::string items = "MainSourceFile: m\nReplacements:\n";
    for (unsigned offset = 1; offset < 5; ++offset)
      items += "  - FilePath: '" + target + "'\n    Offset: " + std::to_string(offset) +
               "\n    Length: 1\n    ReplacementText: x\n";
    const std::pair<std::string, off_t> cases[] = {
        {"", off_t{1} << 40},
        {"MainSourceFile: m\nReplacements:\n  - FilePath: '", off_t{1} << 40},
        {manyItems, off_t{1100} << 20},
        {items, off_t{1} << 40}};
    const auto& [start, size] = cases[which];
    SCOPED_TRACE(start.substr(0, 60));
    tree.write("fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
    std::string big = tree.write("fixes/big.yaml", start);
    ASSERT_EQ(::truncate(big.c_str(), size), 0);
    tree.write("fixes/z.yaml", replacementsDocument({{target, 25, 1, "Z"}}));
    RunResult run =
        tree.run({"-remove-change-desc-files", "fixes"}, "", "ulimit -v 1000000; ");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Error reading fixes/big.yaml: " +
                           std::error_code(ENOMEM, std::system_category()).message() +
                           "\n");
    EXPECT_EQ(tree.read("t.txt"), "AbcdefghijklmnopqrstuvwxyZ\n");
    EXPECT_TRUE(tree.exists("fixes/big.yaml"));
    EXPECT_FALSE(tree.exists("fixes/a.yaml"));
  }
}
#endif

}  // namespace
}  // namespace patchfold::testing
