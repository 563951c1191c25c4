// -diff shows what a run would write, and writes nothing; -verbose reports
// what a run did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

struct PreviewCase {
  const char* Name;
  std::map<std::string, std::string> Files;   // relative path: content
  std::vector<std::string> Descriptions;     // fixes/N.yaml, in order; "@x" names file x
  std::vector<std::string> Options;
};

std::string descriptionFor(const Tree& tree, const std::string& spec) {
  // "R path offset length text" lines, one replacement each.
  std::vector<Edit> edits;
  size_t start = 0;
  while (start < spec.size()) {
    size_t end = spec.find('\x1f', start);
    if (end == std::string::npos) end = spec.size();
    std::string item = spec.substr(start, end - start);
    size_t a = item.find('|'), b = item.find('|', a + 1), c = item.find('|', b + 1);
    edits.push_back({tree.path(item.substr(0, a)),
                     static_cast<unsigned>(std::stoul(item.substr(a + 1, b - a - 1))),
                     static_cast<unsigned>(std::stoul(item.substr(b + 1, c - b - 1))),
                     item.substr(c + 1)});
    start = end + 1;
  }
  return diagnosticsDocument({{edits, ""}});
}

// One replacement "path|offset|length|text"; several joined by '\x1f'.
std::string edit(const std::string& path, unsigned offset, unsigned length,
                 const std::string& text) {
  return path + "|" + std::to_string(offset) + "|" + std::to_string(length) + "|" + text;
}
std::string both(const std::string& a, const std::string& b) { return a + "\x1f" + b; }

void plant(const Tree& tree, const PreviewCase& c) {
  for (const auto& [path, content] : c.Files) tree.write(path, content);
  for (size_t i = 0; i < c.Descriptions.size(); ++i)
    tree.write("fixes/" + std::to_string(i) + ".yaml", descriptionFor(tree, c.Descriptions[i]));
}

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.Name; }

class PreviewTest : public ::testing::TestWithParam<PreviewCase> {};

// In a git work tree, applying the printed diff gives byte for byte what the
// run writes, with the same messages and status; the preview itself writes
// and removes nothing.
TEST_P(PreviewTest, GitApplyOfTheDiffEqualsTheRun) {
  const PreviewCase& c = GetParam();
  Tree previewed, written;
  plant(previewed, c);
  plant(written, c);
  ASSERT_EQ(runCommand("cd " + shellQuote(previewed.root()) + " && git init -q .", nullptr,
                       nullptr),
            0);
  std::map<std::string, FileStamp> before;
  for (const auto& [path, content] : c.Files) before[path] = stampOf(previewed.path(path));

  std::vector<std::string> args = c.Options;
  args.push_back("-remove-change-desc-files");
  args.push_back("fixes");
  std::vector<std::string> previewArgs = args;
  previewArgs.insert(previewArgs.begin(), "-diff");
  RunResult preview = previewed.run(previewArgs);
  RunResult run = written.run(args);
  EXPECT_EQ(preview.status, run.status);
  auto rooted = [](std::string text, const std::string& root) {
    for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "ROOT");
    return text;
  };
  EXPECT_EQ(rooted(preview.err, previewed.root()), rooted(run.err, written.root()));
  for (const auto& [path, content] : c.Files)
    EXPECT_EQ(stampOf(previewed.path(path)), before[path]) << path << " written by -diff";
  for (size_t i = 0; i < c.Descriptions.size(); ++i)
    EXPECT_TRUE(previewed.exists("fixes/" + std::to_string(i) + ".yaml"));

  if (run.status != 0) {
    EXPECT_EQ(preview.out, "");
    EXPECT_NE(preview.err.find("conflicting replacement in "), std::string::npos);
    return;
  }
  previewed.write("patch.diff", preview.out);
  std::string gitErr;
  EXPECT_EQ(runCommand("cd " + shellQuote(previewed.root()) + " && git apply patch.diff",
                       nullptr, &gitErr),
            0)
      << gitErr << preview.out;
  bool anyChange = false;
  for (const auto& [path, content] : c.Files) {
    EXPECT_EQ(previewed.read(path), written.read(path)) << path << "\n" << preview.out;
    anyChange = anyChange || written.read(path) != content;
  }
  EXPECT_TRUE(anyChange) << "the case changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewTest,
    ::testing::Values(
        PreviewCase{"TwoFilesInWriteOrder",
                    {{"src/b.cpp", "int b;\nint c;\n"}, {"src/a.cpp", "int a;\n"}},
                    {both(edit("src/b.cpp", 11, 1, "d"), edit("src/a.cpp", 4, 1, "alpha"))},
                    {}},
        PreviewCase{"Formatted",
                    {{"src/f.cpp", "int f(){\nreturn 1;\n}\n\nint g() { return 2; }\n"}},
                    {edit("src/f.cpp", 18, 0, "  int unused  =  0 ;\n")},
                    {"-format"}},
        PreviewCase{"Crlf",
                    {{"w.cpp", "int a;\r\nint b;\r\nint c;\r\n"}},
                    {both(edit("w.cpp", 12, 1, "beta"), edit("w.cpp", 24, 0, "int d;\r\n"))},
                    {}},
        PreviewCase{"NoFinalNewline",
                    {{"n.txt", "first\nlast"}, {"m.txt", "one\ntwo\n"}},
                    {both(edit("n.txt", 6, 4, "final"), edit("m.txt", 7, 1, ""))},
                    {}},
        PreviewCase{"BytesThatAreNotUtf8",
                    {{"bin.c", std::string("char s[] = \"\xff\xfe\";\n\x01\x02\n", 21)}},
                    {edit("bin.c", 12, 2, "\xc0\xc1")},
                    {}},
        PreviewCase{"SpaceInTheName",
                    {{"my dir/x y.h", "int x;\n"}},
                    {edit("my dir/x y.h", 0, 0, "// x\n")},
                    {}},
        // The later fix is left out of both files it touches; the diff is
        // that of the rest.
        PreviewCase{"SkippedFixSpanningTwoFiles",
                    {{"s.cpp", "int s;\n"}, {"t.cpp", "int t;\n"}},
                    {edit("s.cpp", 0, 3, "long"),
                     both(edit("s.cpp", 1, 1, "x"), edit("t.cpp", 4, 1, "u")),
                     edit("t.cpp", 0, 0, "// t\n")},
                    {"-skip-conflicting-fixes"}},
        PreviewCase{"Conflict",
                    {{"c.cpp", "int c;\n"}},
                    {edit("c.cpp", 0, 3, "long"), edit("c.cpp", 1, 1, "x")},
                    {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file below the current directory is named relative to it, its links
// resolved; a file outside it by its absolute path.
TEST(PreviewPathTest, NamedRelativeBelowTheCurrentDirectoryAbsoluteOutside) {
  Tree tree;
  std::string inside = tree.write("work/src/in.cpp", "int in;\n");
  std::string outside = tree.write("elsewhere/out.cpp", "int out;\n");
  tree.symlink("work/linked", "../elsewhere");
  tree.write("fixes/d.yaml",
             diagnosticsDocument({{{{inside, 4, 2, "IN"}, {outside, 4, 3, "OUT"},
                                    {tree.path("work/linked/out.cpp"), 0, 0, "// x\n"}},
                                   ""}}));
  std::unique_ptr<char, decltype(&::free)> real(::realpath(outside.c_str(), nullptr), ::free);
  ASSERT_TRUE(real);
  RunResult run = tree.run({"-diff", "../fixes"}, tree.path("work"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.out, "--- "),
            (std::vector<std::string>{"--- a/" + std::string(real.get()), "--- a/src/in.cpp"}))
      << run.out;
  EXPECT_EQ(linesStartingWith(run.out, "+++ "),
            (std::vector<std::string>{"+++ b/" + std::string(real.get()), "+++ b/src/in.cpp"}))
      << run.out;
  EXPECT_NE(run.out.find("-int out;\n+// x\n+int OUT;\n"), std::string::npos) << run.out;

  // From the directory that holds both, through a link to it: relative.
  tree.symlink("via", ".");
  RunResult below = tree.run({"-diff", "fixes"}, tree.path("via"));
  EXPECT_EQ(linesStartingWith(below.out, "--- "),
            (std::vector<std::string>{"--- a/elsewhere/out.cpp", "--- a/work/src/in.cpp"}))
      << below.out;
}

// Several targets, one of which cannot be applied: the diff, the messages
// and the status do not depend on the number of threads, and a preview with
// -remove-change-desc-files removes nothing.
TEST(PreviewPathTest, SameDiffAndMessagesAtEveryThreadCount) {
  Tree tree;
  std::vector<Edit> edits;
  for (int i = 0; i < 40; ++i) {
    std::string name = "src/f" + std::to_string(100 + i) + ".cpp";
    std::string path = tree.write(name, "int v" + std::to_string(i) + ";\nint w;\n");
    edits.push_back({path, i == 17 ? 500u : 4u, 1, "value"});
  }
  // Its replacement leaves it as it is: no diff, not listed or counted.
  std::string same = tree.write("src/same.cpp", "int same;\n");
  edits.push_back({same, 4, 4, "same"});
  tree.write("fixes/r.yaml", replacementsDocument(edits));
  RunResult one = tree.run({"-diff", "-verbose", "-remove-change-desc-files", "-j", "1", "fixes"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(linesStartingWith(one.out, "--- a/src/f").size(), 39u) << one.out;
  EXPECT_EQ(one.out.find("same.cpp"), std::string::npos) << one.out;
  EXPECT_EQ(linesStartingWith(one.err, tree.path("src/f")).size(), 39u) << one.err;
  EXPECT_EQ(one.err.find("same.cpp"), std::string::npos) << one.err;
  EXPECT_EQ(linesStartingWith(one.err, "replacement past the end of ").size(), 1u) << one.err;
  EXPECT_NE(one.err.find("files changed in the diff: 39\nfiles skipped: 1\n"),
            std::string::npos)
      << one.err;
  for (const char* threads : {"2", "8", "32"}) {
    RunResult many =
        tree.run({"-diff", "-verbose", "-remove-change-desc-files", "-j", threads, "fixes"});
    EXPECT_EQ(many.status, one.status) << threads;
    EXPECT_EQ(many.out, one.out) << threads;
    EXPECT_EQ(many.err, one.err) << threads;
  }
  EXPECT_TRUE(tree.exists("fixes/r.yaml"));
  EXPECT_EQ(tree.read("src/f100.cpp"), "int v0;\nint w;\n");
}

// A stale description file is refused in a preview as in a run: the report,
// no diff, status 1; with -allow-stale the diff is shown.
TEST(PreviewPathTest, StaleDescriptionShowsNoDiff) {
  Tree tree;
  std::string a = tree.write("a.cpp", "int a;\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 1, "b"}}));
  tree.setModified("a.cpp", Tree::kDescribedAt + 1);
  RunResult run = tree.run({"-diff", "fixes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(linesStartingWith(run.err, "stale description: " + a).size(), 1u) << run.err;
  RunResult forced = tree.run({"-diff", "-allow-stale", "fixes"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, "--- a/a.cpp\n+++ b/a.cpp\n@@ -1 +1 @@\n-int a;\n+int b;\n");
  EXPECT_EQ(tree.read("a.cpp"), "int a;\n");
}

// A diff that does not reach standard output whole is no preview: the run
// says so and ends with 1, so that `-diff ... > p && git apply p` stops.
TEST(PreviewPathTest, ADiffThatCannotBeWrittenFailsTheRun) {
  Tree tree;
  std::vector<Edit> edits;
  // More than one buffer's worth of diff, so that writes fail before the end.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "int line" + std::to_string(i) + ";\n";
  std::string a = tree.write("a.cpp", big);
  for (unsigned i = 0; i < 2000; ++i) edits.push_back({a, i * 100, 3, "INT"});
  tree.write("fixes/r.yaml", replacementsDocument(edits));
  FileStamp before = stampOf(a);
  for (const char* redirect : {"exec >/dev/full; ", "exec >&-; "}) {
    SCOPED_TRACE(redirect);
    RunResult run = tree.run({"-diff", "-verbose", "fixes"}, "", redirect);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesStartingWith(run.err, "Could not write the diff to standard output: ").size(),
              1u)
        << run.err;
    EXPECT_NE(run.err.find("files changed in the diff: 1\n"), std::string::npos) << run.err;
    EXPECT_EQ(stampOf(a), before);
  }
  RunResult written = tree.run({"-diff", "fixes"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.err, "");
}

// The demo, copied with its times set as the analyser left them.
TEST(VerboseTest, CountsOnTheDemo) {
  Tree tree;
  ASSERT_EQ(runCommand("cp -R " + shellQuote(std::string(PATCHFOLD_SOURCE_DIR) + "/examples/demo") +
                           " " + shellQuote(tree.path("demo")) + " && cd " +
                           shellQuote(tree.path("demo")) +
                           " && find . -type f ! -name '*.yaml' -exec touch -d @1700000000 {} +"
                           " && find . -name '*.yaml' -exec touch -d @1700000060 {} +",
                       nullptr, nullptr),
            0);
  RunResult quiet = tree.run({"-diff", "build"}, tree.path("demo"));
  EXPECT_EQ(quiet.err, "");
  RunResult run = tree.run({"-verbose", "build"}, tree.path("demo"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "build/../include/shapes.h: 1 replacement\n"
            "build/../src/main.cpp: 7 replacements\n"
            "src/report.cpp: 3 replacements\n"
            "description files read: 3\n"
            "documents decoded: 3\n"
            "replacements supplied: 12\n"
            "duplicates dropped: 1\n"
            "files written: 3\n"
            "files skipped: 0\n"
            "conflicts: 0\n");
  // Braces inserted at one offset by two fixes nest as the fixes were
  // listed: the inner statement's first.
  EXPECT_EQ(tree.read("demo/src/main.cpp"),
            "#include <cstdio>\n"
            "\n"
            "#include \"../include/shapes.h\"\n"
            "\n"
            "int main() {\n"
            "  Square sq(2.0);\n"
            "  double total = sq.area();\n"
            "  if (total > 1.0) {\n"
            "    for (int i = 0; i < 2; ++i) {\n"
            "      std::printf(\"%f\\n\", total);\n"
            "    }\n"
            "  }\n"
            "  return 0;\n"
            "}\n");

  // A second run: every target is stale, nothing is written.
  RunResult again = tree.run({"-verbose", "build"}, tree.path("demo"));
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(linesStartingWith(again.err, "stale description: ").size(), 5u) << again.err;
  EXPECT_NE(again.err.find("files written: 0\nfiles skipped: 0\nconflicts: 0\n"
                           "stale descriptions: 5\n"),
            std::string::npos)
      << again.err;
}

}  // namespace
}  // namespace patchfold::testing
