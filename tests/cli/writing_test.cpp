// How target files are rewritten, and what happens when one cannot be.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <string_view>

#include "tests/cli/cli_tree.h"
#include "tests/support/unprivileged.h"

namespace patchfold::testing {
namespace {

// Whether `word` stands in `text` with no letter, digit or '_' on either side.
bool holdsWord(std::string_view text, std::string_view word) {
  auto isWordChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || c == '_';
  };
  for (size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    size_t after = at + word.size();
    if ((at == 0 || !isWordChar(text[at - 1])) &&
        (after == text.size() || !isWordChar(text[after])))
      return true;
  }
  return false;
}

struct stat lstatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(WritingTest, EveryTargetIsRewrittenAndNothingElseIsTouched) {
  Tree tree;
  std::string same = tree.write("src/same.cpp", "int a;\n");
  std::string changed = tree.write("src/changed.cpp", "int b;\n");
  ASSERT_EQ(::chmod(changed.c_str(), 0751), 0);
  std::string real = tree.write("src/real/real.h", "int c;\n");
  tree.symlink("src/link.h", "real/real.h");
  std::string untouched = tree.write("src/untouched.cpp", "int d;\n");
  std::string description = tree.write(
      "fixes/d.yaml",
      replacementsDocument({{same, 4, 1, "a"},
                            {changed, 4, 1, "e"},
                            {tree.path("src/link.h"), 4, 1, "f"}}));
  FileStamp sameBefore = stampOf(same), changedBefore = stampOf(changed),
            realBefore = stampOf(real), untouchedBefore = stampOf(untouched),
            descriptionBefore = stampOf(description);

  RunResult run = tree.run({tree.path("fixes")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  EXPECT_EQ(tree.read("src/same.cpp"), "int a;\n");
  EXPECT_NE(stampOf(same).Inode, sameBefore.Inode) << "not rewritten";
  EXPECT_EQ(tree.read("src/changed.cpp"), "int e;\n");
  EXPECT_NE(stampOf(changed).Inode, changedBefore.Inode);
  EXPECT_EQ(lstatOf(changed).st_mode & 07777, 0751u);
  EXPECT_TRUE(S_ISLNK(lstatOf(tree.path("src/link.h")).st_mode));
  EXPECT_EQ(tree.read("src/real/real.h"), "int f;\n");
  EXPECT_NE(stampOf(real).Inode, realBefore.Inode);
  EXPECT_EQ(stampOf(untouched), untouchedBefore);
  EXPECT_EQ(stampOf(description), descriptionBefore);
  // No temporary file is left behind.
  EXPECT_EQ(entriesOf(tree.path("src")),
            (std::vector<std::string>{"changed.cpp", "link.h", "real", "same.cpp",
                                      "untouched.cpp"}));
  EXPECT_EQ(entriesOf(tree.path("src/real")), std::vector<std::string>{"real.h"});
}

struct ExactCase {
  const char* file;
  std::string before;
  std::vector<Edit> edits;  // FilePath left empty: the case's file
  std::string after;
};

TEST(WritingTest, ContentIsKeptByteForByte) {
  using namespace std::string_literals;
  const ExactCase cases[] = {
      {"crlf.cpp", "int a;\r\nint b;\r\n",
       {{"", 8, 0, "int z;\r\n"}, {"", 12, 1, "c"}},
       "int a;\r\nint z;\r\nint c;\r\n"},
      {"crlf.txt", "line one\r\nline two\r\n", {{"", 5, 5, ""}}, "line line two\r\n"},
      {"blob.bin", "\0\xff\xfe\0ab\x80\n\0"s, {{"", 4, 2, "\0Z"s}},
       "\0\xff\xfe\0\0Z\x80\n\0"s},
      {"latin1.cpp", "char c = '\xe9';\n", {{"", 5, 1, "d"}}, "char d = '\xe9';\n"},
      {"no-newline.h", "int a;", {{"", 6, 0, " int b;"}}, "int a; int b;"},
      {"emptied.txt", "abc\n", {{"", 0, 4, ""}}, ""},
      {"was-empty.h", "", {{"", 0, 0, "int a;\n"}}, "int a;\n"},
  };
  Tree tree;
  std::vector<Edit> edits;
  for (const ExactCase& c : cases) {
    std::string path = tree.write(c.file, c.before);
    for (Edit edit : c.edits) {
      edit.FilePath = path;
      edits.push_back(edit);
    }
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const ExactCase& c : cases) EXPECT_EQ(tree.read(c.file), c.after) << c.file;
}

struct PastTheEnd {
  const char* file;
  unsigned offset;
  unsigned length;
};

// Each such file is reported with what is needed to see the mistake, and
// left alone; the other files are written.
TEST(WritingTest, ReplacementPastTheEndLeavesThatFileAlone) {
  const PastTheEnd cases[] = {{"far.cpp", 10, 2},
                              {"across.cpp", 6, 2},
                              {"after.txt", 7, 1},
                              {"wraps.cpp", 4294967295u, 1},
                              {"wraps-far.h", 4294967295u, 4294967295u}};
  Tree tree;
  std::string fine = tree.write("fine.cpp", "int c;\n");
  std::vector<Edit> edits = {{fine, 7, 0, "int d;\n"}};
  for (const PastTheEnd& c : cases)
    edits.push_back({tree.write(c.file, "int a;\n"), c.offset, c.length, "x"});
  FileStamp before[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i)
    before[i] = stampOf(tree.path(cases[i].file));
  tree.write("fixes/d.yaml", replacementsDocument(edits));

  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("fine.cpp"), "int c;\nint d;\n");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
            static_cast<long>(std::size(cases)))
      << run.err;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PastTheEnd& c = cases[i];
    std::string path = tree.path(c.file);
    SCOPED_TRACE(path);
    std::vector<std::string> lines = linesStartingWith(run.err, "");
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(path) != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << run.err;
    std::string rest = std::string(*line).erase(line->find(path), path.size());
    EXPECT_NE(rest.find("offset " + std::to_string(c.offset)), std::string::npos)
        << *line;
    EXPECT_NE(rest.find("length " + std::to_string(c.length)), std::string::npos)
        << *line;
    EXPECT_TRUE(holdsWord(rest, "7 bytes")) << *line;
    EXPECT_EQ(tree.read(c.file), "int a;\n");
    EXPECT_EQ(stampOf(path), before[i]);
  }
}

TEST(WritingTest, ReadOnlyTargetIsReportedAndSkipped) {
  Tree tree;
  std::string locked = tree.write("locked.cpp", "int a;\n");
  std::string open = tree.write("open.cpp", "int b;\n");
  tree.write("fixes/d.yaml",
             replacementsDocument({{locked, 4, 1, "c"}, {open, 4, 1, "d"}}));
  WriteProtection protection(locked);
  if (!protection.active()) GTEST_SKIP() << "cannot make a file read-only here";
  FileStamp before = stampOf(locked);

  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Could not open " + locked + " for writing\n");
  EXPECT_EQ(tree.read("locked.cpp"), "int a;\n");
  EXPECT_EQ(stampOf(locked), before);
  EXPECT_EQ(tree.read("open.cpp"), "int d;\n");
}

// No temporary file can be made next to the target, so it is written in
// place instead.
TEST(WritingTest, TargetInReadOnlyDirectoryIsStillWritten) {
  Tree tree;
  std::string target = tree.write("locked/a.cpp", "int a;\n");
  tree.write("fixes/d.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  WriteProtection protection(tree.path("locked"));
  if (!protection.active()) GTEST_SKIP() << "cannot make a directory read-only here";

  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("locked/a.cpp"), "int b;\n");
  EXPECT_EQ(entriesOf(tree.path("locked")), std::vector<std::string>{"a.cpp"});
}

// Under a file-size limit the write of the larger new content fails. The
// signal the limit raises must not end the run: the old content survives
// byte for byte, whether the file is replaced through a temporary file or,
// hard-linked, rewritten in place; no temporary file stays; the next target
// is still written.
TEST(WritingTest, FileSizeLimitFailsThatWriteAndTheRunGoesOn) {
  Tree tree;
  std::string lines;
  for (int i = 1; i <= 300; ++i) lines += std::to_string(i) + "\n";
  std::string single = tree.write("t/a.txt", lines);
  std::string linked = tree.write("t/b.txt", lines);
  ASSERT_EQ(::link(linked.c_str(), tree.path("t/l").c_str()), 0);
  std::string small = tree.write("t/c.txt", "int b;\n");
  std::string big(5000, 'x');
  tree.write("fix/d.yaml", replacementsDocument(
                               {{single, 0, 0, big}, {linked, 0, 0, big}, {small, 4, 1, "c"}}));
  FileStamp before = stampOf(single);

  RunResult run = tree.run({"fix"}, "", "ulimit -f 2; ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Could not write " + single + ": File too large\n" +
                         "Could not write " + linked + ": File too large\n");
  EXPECT_EQ(tree.read("t/a.txt"), lines);
  EXPECT_EQ(stampOf(single), before);
  EXPECT_EQ(tree.read("t/b.txt"), lines);
  EXPECT_EQ(tree.read("t/c.txt"), "int c;\n");
  EXPECT_EQ(entriesOf(tree.path("t")),
            (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "l"}));
}

// Standard error closed at its reading end (as when piped into `head -1`
// that has ended): every message fails to be written, every target is still
// processed and the status is the run's own.
TEST(WritingTest, ClosedStandardErrorDoesNotStopTheRun) {
  Tree tree;
  std::vector<Edit> edits;
  for (int i = 0; i < 100; ++i) {
    std::string n = std::to_string(i);
    edits.push_back({tree.write("bad" + n + ".cpp", "int a;\n"), 50, 1, "x"});
    edits.push_back({tree.write("good" + n + ".cpp", "int a;\n"), 4, 1, "b"});
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::dup2(pipeFds[1], 2);
    if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
    ::execl(PATCHFOLD_BINARY, PATCHFOLD_BINARY, "fixes", nullptr);
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(tree.read("good" + std::to_string(i) + ".cpp"), "int b;\n") << i;
}

// The replacement keeps the target's owner and all its mode bits: setuid and
// setgid survive the change of owner.
TEST(WritingTest, OwnerAndSetuidSetgidBitsAreKept) {
  struct Mode {
    const char* file;
    mode_t mode;
  };
  const Mode modes[] = {{"suid", 04755}, {"sgid", 02750}, {"both", 06711}, {"plain", 0640}};
  Tree tree;
  bool root = ::geteuid() == 0;
  std::vector<Edit> edits;
  for (const Mode& m : modes) {
    std::string path = tree.write(m.file, "old\n");
    // As root, an owner other than the one writing the replacement.
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), m.mode), 0);
    edits.push_back({path, 0, 3, "new"});
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.file);
    EXPECT_EQ(tree.read(m.file), "new\n");
    struct stat info = lstatOf(tree.path(m.file));
    EXPECT_EQ(info.st_mode & 07777, m.mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65534u);
    }
  }
}

// A user may write another user's file (here root's, world-writable) in a
// directory of its own, but cannot give a new file to that owner: a rename
// would hand the file over to the user. It is rewritten in place instead.
TEST(WritingTest, AnotherUsersWritableFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  Tree tree;
  std::string target = tree.write("shared/a.cpp", "int a;\n");
  tree.write("fixes/d.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  giveToUnprivilegedUser(tree.root());
  ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  FileStamp before = stampOf(target);

  RunResult run = tree.run({"fixes"}, "", unprivilegedCommandPrefix());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("shared/a.cpp"), "int b;\n");
  struct stat info = lstatOf(target);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(stampOf(target).Inode, before.Inode);
  EXPECT_EQ(entriesOf(tree.path("shared")), std::vector<std::string>{"a.cpp"});
}

// Names near the limit of 255 bytes are replaced by a rename as well (a new
// inode, no temporary file left), not rewritten in place.
TEST(WritingTest, LongFileNamesAreReplacedAtomically) {
  Tree tree;
  std::vector<std::string> names;
  std::vector<Edit> edits;
  for (size_t length : {237u, 238u, 246u, 255u}) {
    names.push_back(std::string(length - 4, 'n') + ".cpp");
    edits.push_back({tree.write("src/" + names.back(), "int a;\n"), 4, 1, "b"});
  }
  std::vector<FileStamp> before;
  for (const Edit& edit : edits) before.push_back(stampOf(edit.FilePath));
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].size());
    EXPECT_EQ(tree.read("src/" + names[i]), "int b;\n");
    EXPECT_NE(stampOf(edits[i].FilePath).Inode, before[i].Inode);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(entriesOf(tree.path("src")), names);
}

// The replacement leaves the changed line badly spaced; only -format with a
// real style mends it, and only in C and C++ files, and only that line.
TEST(WritingTest, FormattingTouchesOnlyChangedLinesOfCodeFiles) {
  struct Mode {
    std::vector<std::string> options;
    const char* code;
  };
  const Mode modes[] = {
      {{}, "int  x ;\nint b    =1;\n"},
      {{"-format"}, "int  x ;\nint b = 1;\n"},
      {{"-format", "-style=none"}, "int  x ;\nint b    =1;\n"},
  };
  for (const Mode& mode : modes) {
    std::string shown;
    for (const std::string& option : mode.options) shown += option + " ";
    SCOPED_TRACE(shown);
    Tree tree;
    std::string code = tree.write("a.cpp", "int  x ;\nint a    =1;\n");
    std::string text = tree.write("a.txt", "int  x ;\nint a    =1;\n");
    tree.write("fixes/d.yaml",
               replacementsDocument({{code, 13, 1, "b"}, {text, 13, 1, "b"}}));
    std::vector<std::string> args = mode.options;
    args.push_back("fixes");
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree.read("a.cpp"), mode.code);
    EXPECT_EQ(tree.read("a.txt"), "int  x ;\nint b    =1;\n");
  }
}

}  // namespace
}  // namespace patchfold::testing
