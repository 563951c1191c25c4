// Other processes at work in the tree while a run goes on: a target edited,
// deleted, swapped for a link or a FIFO between the run's steps, and a
// second run over the same search root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"
#include "tests/cli/faults/traced_run.h"

namespace patchfold::testing {
namespace {

void appendTo(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

struct Interference {
  const char* what;
  std::function<void(const Tree&)> act;
  const char* targetAfter;  // what src/t.cpp holds at the end
  bool hardLinked = false;  // so rewritten in place, not replaced
};

// Between the read of src/t.cpp and its write, someone edits it or swaps a
// link in for it or its directory, pointing at a file outside the tree. The
// run must write nothing there, name the file, and go on with the next.
TEST(RaceTest, TargetChangedAfterItsReadIsReportedAndNotWritten) {
  const Interference cases[] = {
      {"appended to",
       [](const Tree& tree) { appendTo(tree.path("src/t.cpp"), "int late;\n"); },
       "int a;\nint late;\n"},
      {"appended to, with a second hard link",
       [](const Tree& tree) { appendTo(tree.path("src/t.cpp"), "int late;\n"); },
       "int a;\nint late;\n", true},
      {"swapped for a link to a file elsewhere",
       [](const Tree& tree) {
         ASSERT_EQ(::rename(tree.path("src/t.cpp").c_str(),
                            tree.path("aside.cpp").c_str()),
                   0);
         tree.symlink("src/t.cpp", tree.path("victim/t.cpp"));
       },
       "victim\n"},
      {"its directory swapped for a link",
       [](const Tree& tree) {
         ASSERT_EQ(::rename(tree.path("src").c_str(), tree.path("src.old").c_str()), 0);
         tree.symlink("src", tree.path("victim"));
       },
       "victim\n"},
  };
  for (const Interference& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    std::string target = tree.write("src/t.cpp", "int a;\n");
    std::string next = tree.write("z/next.cpp", "int c;\n");
    tree.write("victim/t.cpp", "victim\n");
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
    if (c.hardLinked) {
      ASSERT_EQ(::link(target.c_str(), tree.path("z/link.cpp").c_str()), 0);
    }
    tree.write("fixes/d.yaml",
               replacementsDocument({{target, 4, 1, "b"}, {next, 4, 1, "d"}}));

    TracedResult traced = runTraced({"fixes"}, tree.root(), target, Moment::AfterRead,
                                    [&] { c.act(tree); });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    EXPECT_EQ(traced.run.err, target + " changed during the run; not written\n");
    EXPECT_EQ(tree.read("src/t.cpp"), c.targetAfter);
    EXPECT_EQ(tree.read("victim/t.cpp"), "victim\n");
    EXPECT_EQ(tree.read("z/next.cpp"), "int d;\n");
    for (const char* directory : {"src", "src.old", "victim"})
      for (const std::string& name : entriesOf(tree.path(directory)))
        EXPECT_EQ(name.find(".patchfold-"), std::string::npos) << directory << "/" << name;
  }
}

// Merging saw the target; before the run opens it to apply its change,
// someone edits it. The changes were merged for the old content, so the
// new one is left as it is and named, and the run goes on.
TEST(RaceTest, TargetEditedBeforeItsTurnIsReportedAndNotWritten) {
  struct Edit {
    const char* what;
    const char* content;
    time_t modified;
  };
  const Edit edits[] = {
      {"a line put in front", "// new\nint a;\n", Tree::kSourcesAt},
      {"the same size, written later", "int z;\n", Tree::kSourcesAt + 30},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    Tree tree;
    std::string target = tree.write("src/t.cpp", "int a;\n");
    std::string next = tree.write("z/next.cpp", "int c;\n");
    tree.write("fixes/d.yaml",
               replacementsDocument({{target, 4, 1, "b"}, {next, 4, 1, "d"}}));
    TracedResult traced = runTraced({"fixes"}, tree.root(), target, Moment::BeforeOpen, [&] {
      tree.write("src/t.cpp", e.content);
      tree.setModified("src/t.cpp", e.modified);
    });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    EXPECT_EQ(traced.run.err, target + " changed during the run; not written\n");
    EXPECT_EQ(tree.read("src/t.cpp"), e.content);
    EXPECT_EQ(tree.read("z/next.cpp"), "int d;\n");
  }
}

// Merging saw the target; before the run opens it to apply its change, it
// is deleted or replaced by a FIFO. The message names the file and the FIFO
// is neither blocked on nor replaced.
TEST(RaceTest, TargetGoneBeforeItsTurnIsReportedByName) {
  const Interference cases[] = {
      {"deleted",
       [](const Tree& tree) { ASSERT_EQ(::unlink(tree.path("src/t.cpp").c_str()), 0); },
       "<missing>"},
      {"replaced by a FIFO",
       [](const Tree& tree) {
         ASSERT_EQ(::unlink(tree.path("src/t.cpp").c_str()), 0);
         ASSERT_EQ(::mkfifo(tree.path("src/t.cpp").c_str(), 0600), 0);
       },
       nullptr},
  };
  for (const Interference& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    std::string target = tree.write("src/t.cpp", "int a;\n");
    std::string next = tree.write("z/next.cpp", "int c;\n");
    tree.write("fixes/d.yaml",
               replacementsDocument({{target, 4, 1, "b"}, {next, 4, 1, "d"}}));

    TracedResult traced = runTraced({"fixes"}, tree.root(), target, Moment::BeforeOpen,
                                    [&] { c.act(tree); });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    EXPECT_EQ(traced.run.err, "Could not open " + target + " for writing\n");
    if (c.targetAfter) {
      EXPECT_EQ(tree.read("src/t.cpp"), c.targetAfter);
    } else {
      struct stat info {};
      ASSERT_EQ(::lstat(target.c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    EXPECT_EQ(tree.read("z/next.cpp"), "int d;\n");
    EXPECT_EQ(entriesOf(tree.path("src")).size(), c.targetAfter ? 0u : 1u);
  }
}

// An analyser writes a new version of a description file after the run read
// the old one (renamed over it, as a careful writer does, or rewritten in
// place): the new version was never applied, so it must not be removed.
TEST(RaceTest, DescriptionFileRewrittenAfterItsReadIsNotRemoved) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "rewritten in place" : "renamed over");
    Tree tree;
    std::string target = tree.write("src/t.txt", "abc");
    tree.write("fixes/a.yaml", replacementsDocument({{target, 0, 1, "A"}}));
    tree.write("fixes/b.yaml", replacementsDocument({{target, 1, 1, "B"}}));
    const std::string newer = replacementsDocument({{target, 2, 1, "C"}});
    TracedResult traced = runTraced(
        {"-remove-change-desc-files", "fixes"}, tree.root(), "a.yaml", Moment::AfterRead,
        [&] {
          if (inPlace) {
            // Of the same size: only the time of the write tells it apart.
            tree.write("fixes/a.yaml", newer);
            tree.setModified("fixes/a.yaml", Tree::kDescribedAt + 30);
          } else {
            tree.write("fixes/new.part", newer);
            ASSERT_EQ(::rename(tree.path("fixes/new.part").c_str(),
                               tree.path("fixes/a.yaml").c_str()),
                      0);
          }
        });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    EXPECT_EQ(traced.run.err, "fixes/a.yaml changed during the run; not removed\n");
    EXPECT_EQ(tree.read("src/t.txt"), "ABc");
    EXPECT_EQ(tree.read("fixes/a.yaml"), newer);
    EXPECT_FALSE(tree.exists("fixes/b.yaml"));
  }
}

// A large description file, read in windows while its pieces are decoded,
// that grows or shrinks by the end of its read may mix two versions: it is
// reported and neither applied nor removed; the others are.
TEST(RaceTest, LargeDescriptionFileChangedWhileReadIsNotUsed) {
  std::string content(7000, 'a');
  for (bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    Tree tree;
    std::string target = tree.write("src/t.txt", content);
    std::vector<Edit> edits;
    for (uint32_t offset = 0; offset < 7000; ++offset) edits.push_back({target, offset, 1, "x"});
    std::string large = replacementsDocument(edits);
    ASSERT_GT(large.size(), size_t(1) << 19);  // read in windows
    tree.write("fixes/a.yaml", large);
    tree.write("fixes/b.yaml", replacementsDocument({{target, 0, 1, "B"}}));
    // Shrunk, it still ends as a whole document, at an item's end.
    std::string changed = grows ? large + "# and more\n"
                                : large.substr(0, large.rfind("\n  - ", large.size() / 2) + 1);
    TracedResult traced =
        runTraced({"-remove-change-desc-files", "fixes"}, tree.root(), "a.yaml",
                  Moment::AfterRead, [&] { tree.write("fixes/a.yaml", changed); });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    EXPECT_EQ(traced.run.err, "Error reading fixes/a.yaml: changed during the run\n");
    EXPECT_EQ(tree.read("src/t.txt"), "B" + content.substr(1));
    EXPECT_TRUE(tree.exists("fixes/a.yaml"));
    EXPECT_FALSE(tree.exists("fixes/b.yaml"));
  }
}

// A description file that grows after it was opened and its size noted,
// before its first byte is read. One that was large then, with a first item
// longer than the window its head is read in, has its head read on past
// that size: reported, neither applied nor removed. One that was small is
// read whole and used as read, and kept, as a change after its read would
// keep it.
TEST(RaceTest, DescriptionFileGrownBeforeItsReadIsUsedOnlyWhole) {
  for (bool largeWhenOpened : {true, false}) {
    SCOPED_TRACE(largeWhenOpened ? "large when opened" : "small when opened");
    Tree tree;
    std::string target = tree.write("src/t.txt", std::string(100, 'a'));
    const std::string head = "MainSourceFile: m\nReplacements:\n";
    auto item = [&](unsigned offset, const std::string& text) {
      return "  - FilePath: '" + target + "'\n    Offset: " + std::to_string(offset) +
             "\n    Length: 1\n    ReplacementText: '" + text + "'\n";
    };
    std::string opened =
        head + item(1, largeWhenOpened ? std::string(600 << 10, 'x') : "x");
    std::string more;
    std::string expected = "Bx" + std::string(98, 'a');
    for (unsigned k = 0; more.size() < (1 << 20); ++k) {
      more += item(2 + k % 98, "y");
      expected[2 + k % 98] = 'y';
    }
    tree.write("fixes/a.yaml", opened);
    tree.write("fixes/b.yaml", replacementsDocument({{target, 0, 1, "B"}}));
    TracedResult traced =
        runTraced({"-remove-change-desc-files", "fixes"}, tree.root(), "a.yaml",
                  Moment::BeforeRead, [&] { tree.write("fixes/a.yaml", opened + more); });
    ASSERT_TRUE(traced.acted) << traced.run.err;
    EXPECT_EQ(traced.run.status, 0);
    if (largeWhenOpened) {
      EXPECT_EQ(traced.run.err, "Error reading fixes/a.yaml: changed during the run\n");
      EXPECT_EQ(tree.read("src/t.txt"), "B" + std::string(99, 'a'));
      EXPECT_TRUE(tree.exists("fixes/a.yaml"));
    } else {
      EXPECT_EQ(traced.run.err, "fixes/a.yaml changed during the run; not removed\n");
      EXPECT_EQ(tree.read("src/t.txt"), expected);
      EXPECT_TRUE(tree.exists("fixes/a.yaml"));
    }
    EXPECT_FALSE(tree.exists("fixes/b.yaml"));
  }
}

// While another process holds the search root's lock, a run says once that
// it waits, reads and writes nothing, and goes on when the lock is free.
TEST(RaceTest, SecondRunOverTheSameRootWaitsForTheFirst) {
  Tree tree;
  std::string target = tree.write("src/a.cpp", "int a;\n");
  tree.write("fixes/d.yaml", replacementsDocument({{target, 0, 0, "// once\n"}}));
  int held = ::open(tree.path("fixes").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(pipeFds[1], 2);
    if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
    // Another spelling of the same directory takes the same lock.
    ::execl(PATCHFOLD_BINARY, PATCHFOLD_BINARY, "./fixes/", nullptr);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string err;
  char c;
  while (err.find('\n') == std::string::npos && ::read(pipeFds[0], &c, 1) == 1) err += c;
  EXPECT_EQ(err, "Waiting for another patchfold run over './fixes/' to finish\n");
  // The run is blocked on the lock: nothing is written while it is held.
  EXPECT_EQ(tree.read("src/a.cpp"), "int a;\n");
  ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the run did not wait";
  ::close(held);

  int status = 0;
  for (ssize_t got; (got = ::read(pipeFds[0], &c, 1)) == 1;) err += c;
  ::close(pipeFds[0]);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(err, "Waiting for another patchfold run over './fixes/' to finish\n");
  EXPECT_EQ(tree.read("src/a.cpp"), "// once\nint a;\n");

  // Unlocked, a run neither waits nor says anything.
  tree.write("fixes/d.yaml", replacementsDocument({{target, 0, 0, "// twice\n"}}));
  // Described after the first run's write, as a new analysis would be.
  tree.setModified("src/a.cpp", Tree::kSourcesAt);
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("src/a.cpp"), "// twice\n// once\nint a;\n");
}

}  // namespace
}  // namespace patchfold::testing
