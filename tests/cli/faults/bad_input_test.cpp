// Runs of the binary over description files and targets that are broken,
// hostile or not files at all. Whatever they hold, the run ends normally, the
// good changes beside them are applied, and nothing blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

// A hung run fails the test instead of stalling it.
const char kTimeLimit[] = "timeout 120 ";

std::string nested(const std::string& open, const std::string& close,
                   size_t depth) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()));
  for (size_t i = 0; i < depth; ++i) text += open;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

std::string garbage(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

struct BadDocument {
  const char* name;
  std::string content;
};

std::vector<BadDocument> badDocuments() {
  const std::string head = "MainSourceFile: m.cpp\nReplacements:\n";
  const std::string entry =
      "  - FilePath: t.txt\n    Offset: 0\n    Length: 1\n"
      "    ReplacementText: \"x\"\n";
  return {
      {"empty", ""},
      {"only a document marker", "---\n"},
      {"binary garbage", garbage(4096)},
      {"NUL bytes inside a document", head + "  - FilePath: t\0xt\n"},
      {"cut inside a quoted text", head + entry.substr(0, entry.size() - 3)},
      {"cut after a key", head + "  - FilePath: t.txt\n    Offset: 0\n    Len"},
      {"cut inside a flow sequence",
       head.substr(0, head.size() - 1) + " [{FilePath: t.txt, Offset: 0"},
      {"100,000 nested sequences",
       head.substr(0, head.size() - 1) + " " + nested("[", "]", 100000) + "\n"},
      {"100,000 nested mappings as a value",
       head + "  - FilePath: t.txt\n    Offset: 0\n    Length: 1\n"
              "    ReplacementText: " +
           nested("{a: ", "}", 100000) + "\n"},
      {"100,000 nested sequences as the whole file", nested("[", "]", 100000)},
      {"100,000 nested block sequences", nested("- ", "", 100000) + "x\n"},
      {"a 4 MB line of garbage", std::string(4 << 20, 'g')},
      {"a 4 MB key", head + "  - " + std::string(4 << 20, 'k') + ": 1\n"},
      {"an alias of a replacement",
       head + "  - &r {FilePath: t.txt, Offset: 0, Length: 1, "
              "ReplacementText: x}\n  - *r\n"},
  };
}

// Each bad file lies beside a good one; the good one's change is applied and
// the bad one is dropped without a word.
TEST(BadInputTest, UndecodableDescriptionFilesAreDroppedQuietly) {
  for (const BadDocument& bad : badDocuments()) {
    SCOPED_TRACE(bad.name);
    Tree tree;
    std::string target = tree.write("t.txt", "abc\n");
    tree.write("fixes/good.yaml", replacementsDocument({{target, 1, 1, "B"}}));
    tree.write("fixes/bad.yaml", bad.content);

    RunResult run = tree.run({"fixes"}, "", kTimeLimit);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree.read("t.txt"), "aBc\n");
  }
}

// Long texts and long lines are data like any other.
TEST(BadInputTest, LongLinesAreTakenWhole) {
  Tree tree;
  std::string longLine(16 << 20, 'a');
  std::string target = tree.write("long.txt", longLine);
  std::string inserted(4 << 20, 'b');
  tree.write("fixes/d.yaml",
             replacementsDocument({{target, 8 << 20, 1, inserted}}));

  RunResult run = tree.run({"fixes"}, "", kTimeLimit);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = longLine;
  expected.replace(8 << 20, 1, inserted);
  EXPECT_TRUE(tree.read("long.txt") == expected) << "content differs";
}

// Offsets that no small file has, in both document kinds: reported with the
// file's name and size, the file left alone, the run otherwise normal.
TEST(BadInputTest, OffsetsFarPastTheEndAreReported) {
  struct Case {
    const char* file;
    unsigned offset;
    unsigned length;
  };
  const Case cases[] = {{"gigabyte.txt", 1u << 30, 1},
                        {"gigabyte-insert.txt", 1u << 30, 0},
                        {"last-offset.txt", 4294967295u, 1},
                        {"longest.txt", 1, 4294967295u}};
  for (bool diagnostics : {false, true}) {
    SCOPED_TRACE(diagnostics ? "diagnostics document" : "replacements document");
    Tree tree;
    std::vector<Edit> edits;
    for (const Case& c : cases)
      edits.push_back({tree.write(c.file, "0123456789"), c.offset, c.length, "x"});
    std::string fine = tree.write("fine.txt", "abc");
    edits.push_back({fine, 3, 0, "d"});
    tree.write("fixes/d.yaml", diagnostics ? diagnosticsDocument({{edits, ""}})
                                           : replacementsDocument(edits));

    RunResult run = tree.run({"fixes"}, "", kTimeLimit);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(tree.read("fine.txt"), "abcd");
    for (const Case& c : cases) {
      EXPECT_EQ(tree.read(c.file), "0123456789") << c.file;
      std::vector<std::string> lines =
          linesStartingWith(run.err, "replacement past the end of " + tree.path(c.file));
      ASSERT_EQ(lines.size(), 1u) << c.file << "\n" << run.err;
      EXPECT_NE(lines[0].find("(10 bytes)"), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find("offset " + std::to_string(c.offset)),
                std::string::npos)
          << lines[0];
    }
  }
}

// Target and description file names are byte strings; none of these may be
// mangled on the way from the document to the file system.
TEST(BadInputTest, AwkwardNamesAreUsedAsWritten) {
  const std::vector<std::string> names = {
      "with space.txt", "it's \"quoted\".txt", "new\nline.txt",
      "non-utf8-\xff\xfe.txt", "tab\there.txt", "back\\slash.txt"};
  Tree tree;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string target = tree.write(names[i], "abc");
    // Each description file is named like its target.
    tree.write("fixes/" + names[i] + ".yaml",
               replacementsDocument({{target, 1, 1, "B"}}));
  }

  RunResult run = tree.run({"-remove-change-desc-files", "fixes"}, "", kTimeLimit);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const std::string& name : names) {
    EXPECT_EQ(tree.read(name), "aBc") << name;
    EXPECT_FALSE(tree.exists("fixes/" + name + ".yaml")) << name;
  }
}

// Description "files" that cannot be read without blocking or without end
// are reported as unreadable, once in each pass, and skipped.
TEST(BadInputTest, DescriptionFilesThatAreNoRegularFilesAreSkipped) {
  Tree tree;
  std::string target = tree.write("t.txt", "abc");
  tree.write("fixes/good.yaml", replacementsDocument({{target, 1, 1, "B"}}));
  ASSERT_EQ(::mkfifo(tree.path("fixes/fifo-target").c_str(), 0644), 0);
  tree.symlink("fixes/zero.yaml", "/dev/zero");
  tree.symlink("fixes/tty.yaml", "/dev/tty");
  tree.symlink("fixes/linked-fifo.yaml", "fifo-target");

  RunResult run = tree.run({"fixes"}, "", kTimeLimit);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("t.txt"), "aBc");
  for (const char* name : {"zero.yaml", "tty.yaml", "linked-fifo.yaml"}) {
    std::vector<std::string> lines =
        linesStartingWith(run.err, std::string("Error reading fixes/") + name + ": ");
    EXPECT_EQ(lines.size(), 1u) << name << "\n" << run.err;
  }
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
}

// A described target that is gone or is no regular file is reported as
// missing; nothing is written to or through it, and nothing blocks.
TEST(BadInputTest, TargetsThatAreNoRegularFilesAreLeftAlone) {
  Tree tree;
  std::string fine = tree.write("fine.txt", "abc");
  tree.makeDirectory("directory");
  ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0644), 0);
  tree.symlink("null", "/dev/null");
  tree.symlink("zero", "/dev/zero");
  tree.symlink("dangling", "nowhere");
  std::vector<std::string> odd = {"directory", "fifo", "null", "zero",
                                  "dangling", "deleted"};
  std::vector<Edit> edits = {{fine, 1, 1, "B"}};
  for (const std::string& name : odd) edits.push_back({tree.path(name), 0, 0, "x"});
  tree.write("fixes/d.yaml", replacementsDocument(edits));

  RunResult run = tree.run({"fixes"}, "", kTimeLimit);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("fine.txt"), "aBc");
  for (const std::string& name : odd) {
    std::vector<std::string> lines =
        linesStartingWith(run.err, "Described file '" + tree.path(name) + "'");
    EXPECT_EQ(lines.size(), 1u) << name << "\n" << run.err;
  }
  struct stat info {};
  ASSERT_EQ(::lstat(tree.path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat(tree.path("null").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_FALSE(tree.exists("deleted"));
}

}  // namespace
}  // namespace patchfold::testing
