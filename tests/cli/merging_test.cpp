// Replacements from many documents: found through any spelling of a file,
// taken once, refused when they collide.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

std::vector<std::string> sortedLines(std::string_view text) {
  std::vector<std::string> lines = linesStartingWith(text, "");
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Two translation units report the same fix for a shared header; one of
// them also fixes its own source.
TEST(MergingTest, TypicalRunFixesASharedHeaderOnce) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removing" : "keeping");
    Tree tree;
    std::string header = tree.write("src/h.h", "int answer();\n");
    std::string source = tree.write("src/a.cpp", "int answer() { return 41; }\n");
    std::string other = tree.write("src/b.cpp", "int b;\n");
    Edit nodiscard{header, 0, 0, "[[nodiscard]] "};
    tree.write("build/unit1.yaml",
               diagnosticsDocument({{{nodiscard}, ""}, {{{source, 22, 2, "42"}}, ""}}));
    tree.write("build/unit2.yaml", diagnosticsDocument({{{nodiscard}, ""}}));
    FileStamp otherBefore = stampOf(other);

    std::vector<std::string> args = {tree.path("build")};
    if (remove) args.insert(args.begin(), "-remove-change-desc-files");
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree.read("src/h.h"), "[[nodiscard]] int answer();\n");
    EXPECT_EQ(tree.read("src/a.cpp"), "int answer() { return 42; }\n");
    EXPECT_EQ(stampOf(other), otherBefore);
    EXPECT_EQ(tree.exists("build/unit1.yaml"), !remove);
    EXPECT_EQ(tree.exists("build/unit2.yaml"), !remove);
  }
}

// Conflicts in two files, from both document kinds: every one is reported,
// nothing is written, and the description files go all the same.
TEST(MergingTest, ConflictsInTwoFilesAreAllReportedAndNothingIsWritten) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removing" : "keeping");
    Tree tree;
    std::string a = tree.write("a.cpp", "int a;\nint b;\n");
    std::string b = tree.write("b.cpp", "int c;\nint d;\n");
    std::string fine = tree.write("c.cpp", "int e;\n");
    tree.write("fixes/r1.yaml",
               replacementsDocument({{a, 7, 3, "X"}, {fine, 4, 1, "f"}}));
    tree.write("fixes/r2.yaml", replacementsDocument({{a, 8, 2, "Y"}}));
    tree.write("fixes/d1.yaml", diagnosticsDocument({{{{b, 0, 6, "long c;"}}, ""}}));
    tree.write("fixes/d2.yaml", diagnosticsDocument({{{{b, 4, 2, "e;"}}, ""}}));
    FileStamp aBefore = stampOf(a), bBefore = stampOf(b), fineBefore = stampOf(fine);

    std::vector<std::string> args = {tree.path("fixes")};
    if (remove) args.insert(args.begin(), "-remove-change-desc-files");
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    std::string inA = "conflicting replacement in " + a +
                      " at 2:2 (offset 8, length 2): \"Y\"\n"
                      "  overlaps the replacement at 2:1 (offset 7, length 3): "
                      "\"X\"\n"
                      "  the conflicting one is from " + tree.path("fixes/r2.yaml") +
                      " (replacement 1)\n"
                      "  the one it overlaps is from " + tree.path("fixes/r1.yaml") +
                      " (replacement 1)\n"
                      "    2 | int b;\n"
                      "      |  ^~\n";
    std::string inB = "conflicting replacement in " + b +
                      " at 1:5 (offset 4, length 2): \"e;\"\n"
                      "  overlaps the replacement at 1:1 (offset 0, length 6): "
                      "\"long c;\"\n"
                      "  the conflicting one is from " + tree.path("fixes/d2.yaml") +
                      " (test-check)\n"
                      "  the one it overlaps is from " + tree.path("fixes/d1.yaml") +
                      " (test-check)\n"
                      "    1 | int c;\n"
                      "      |     ^~\n";
    EXPECT_TRUE(run.err == inA + inB || run.err == inB + inA) << run.err;
    EXPECT_EQ(stampOf(a), aBefore);
    EXPECT_EQ(stampOf(b), bBefore);
    EXPECT_EQ(stampOf(fine), fineBefore);
    for (const char* file : {"fixes/r1.yaml", "fixes/r2.yaml", "fixes/d1.yaml",
                             "fixes/d2.yaml"})
      EXPECT_EQ(tree.exists(file), !remove) << file;
  }
}

// Ranges that only touch, and insertions at either end of a range, are no
// conflict; an insertion strictly inside a replaced range is.
TEST(MergingTest, TouchingReplacementsAreAppliedTogether) {
  Tree tree;
  std::string touching = tree.write("touching.txt", "0123456789\n");
  tree.write("fixes/1.yaml", replacementsDocument({{touching, 2, 3, "X"}}));
  tree.write("fixes/2.yaml", replacementsDocument({{touching, 5, 2, "Y"}}));
  tree.write("fixes/3.yaml", diagnosticsDocument({{{{touching, 2, 0, "I"}}, ""}}));
  tree.write("fixes/4.yaml", diagnosticsDocument({{{{touching, 7, 0, "J"}}, ""}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("touching.txt"), "01IXYJ789\n");

  tree.write("fixes/5.yaml", replacementsDocument({{touching, 4, 0, "K"}}));
  tree.write("touching.txt", "0123456789\n");
  FileStamp before = stampOf(touching);
  run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "conflicting replacement in " + touching +
                         " at 1:5 (offset 4, length 0): \"K\"\n"
                         "  overlaps the replacement at 1:3 (offset 2, length 3): "
                         "\"X\"\n"
                         "  the conflicting one is from fixes/5.yaml (replacement 1)\n"
                         "  the one it overlaps is from fixes/1.yaml (replacement 1)\n"
                         "    1 | 0123456789\n"
                         "      |     ^\n");
  EXPECT_EQ(stampOf(touching), before);
}

TEST(MergingTest, MissingTargetIsWarnedOncePerPathText) {
  Tree tree;
  std::string present = tree.write("src/a.cpp", "int a;\n");
  std::string gone = tree.path("src/gone.cpp");
  tree.write("fixes/r1.yaml",
             replacementsDocument({{"gone.h", 0, 0, "x"},
                                   {gone, 0, 0, "x"},
                                   {present, 4, 1, "b"}}));
  tree.write("fixes/r2.yaml",
             replacementsDocument({{"gone.h", 1, 0, "y"},
                                   {"./gone.h", 0, 0, "x"},
                                   {"src", 0, 0, "x"}}));
  tree.write("fixes/d1.yaml",
             diagnosticsDocument({{{{"gone.h", 2, 0, "z"}}, tree.path("src")},
                                  {{{gone, 1, 0, "y"}}, ""}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(sortedLines(run.err),
            sortedLines("Described file '" + gone + "' doesn't exist. Ignoring...\n"
                        "Described file './gone.h' doesn't exist. Ignoring...\n"
                        "Described file 'gone.h' doesn't exist. Ignoring...\n"
                        "Described file 'src' doesn't exist. Ignoring...\n"))
      << run.err;
  EXPECT_EQ(tree.read("src/a.cpp"), "int b;\n");
}

// A fix's files are visited in the order the document first names them, so
// its missing targets are reported in that order, whatever their names hash
// to and however many there are.
TEST(MergingTest, MissingTargetsOfOneFixAreReportedInDocumentOrder) {
  Tree tree;
  std::vector<Edit> fix;
  std::string expected;
  for (int i : {7, 3, 12, 0, 9, 1, 15, 4, 11, 2, 14, 6, 10, 5, 13, 8}) {
    std::string name = "gone" + std::to_string(i) + ".h";
    fix.push_back({name, 0, 0, "x"});
    expected += "Described file '" + name + "' doesn't exist. Ignoring...\n";
  }
  // A second replacement for the first file keeps its place.
  fix.push_back({"gone7.h", 1, 0, "y"});
  tree.write("fixes/d.yaml", diagnosticsDocument({{fix, ""}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, expected);
}

// A NUL byte ends a name for the system, so a path holding one would name
// the file before it; it names no file, and is reported with the NUL shown.
// A build directory holding one names no directory, which only the
// diagnostic's relative paths depend on.
TEST(MergingTest, PathHoldingANulByteNamesNoFile) {
  Tree tree;
  std::string plain = tree.write("dir/plain.txt", "abc");
  tree.makeDirectory("build");
  std::string withNul = plain + std::string("\0.other", 7);
  std::string slashed = tree.path("dir") + std::string("\0\\x", 3);
  tree.write("fixes/r.yaml", replacementsDocument({{withNul, 0, 1, "X"},
                                                   {slashed, 0, 0, "Y"},
                                                   {plain, 2, 1, "C"}}));
  tree.write("fixes/d.yaml",
             diagnosticsDocument({{{{"plain.txt", 1, 1, "B"}, {plain, 0, 1, "A"}},
                                   tree.path("dir") + std::string("\0/x", 3)}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(sortedLines(run.err),
            sortedLines("Described file '" + plain +
                        "\\0.other' doesn't exist. Ignoring...\n"
                        "Described file '" + tree.path("dir") +
                        "\\0\\\\x' doesn't exist. Ignoring...\n"
                        "Described file 'plain.txt' doesn't exist. Ignoring...\n"))
      << run.err;
  EXPECT_EQ(tree.read("dir/plain.txt"), "AbC");
}

// Relative paths of a diagnostic are taken from its build directory, those of
// a replacements document from where patchfold runs.
TEST(MergingTest, RelativePathsResolveAgainstTheBuildDirectory) {
  Tree tree;
  tree.write("project/src/a.cpp", "int v = 1;\n");
  tree.makeDirectory("project/build");
  tree.write("work/src/a.cpp", "int v = 1;\n");
  tree.write("fixes/d.yaml",
             diagnosticsDocument(
                 {{{{"../src/a.cpp", 8, 1, "2"}}, tree.path("project/build")}}));
  tree.write("fixes/r.yaml", replacementsDocument({{"src/a.cpp", 8, 1, "3"}}));
  RunResult run = tree.run({tree.path("fixes")}, tree.path("work"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("project/src/a.cpp"), "int v = 2;\n");
  EXPECT_EQ(tree.read("work/src/a.cpp"), "int v = 3;\n");
}

// An insertion shows how often it was applied; equal replacements of a
// range cannot.
TEST(MergingTest, OneFileUnderManySpellingsIsChangedOnce) {
  Tree tree;
  std::string header = tree.write("project/src/a.h", "int v;\n");
  tree.makeDirectory("project/build");
  tree.symlink("project/alias", "src");
  tree.symlink("project/src/link.h", "a.h");
  tree.write("fixes/d1.yaml",
             diagnosticsDocument(
                 {{{{"../src/a.h", 0, 0, "const "}}, tree.path("project/build")}}));
  tree.write("fixes/d2.yaml", diagnosticsDocument({{{{header, 0, 0, "const "}}, ""}}));
  tree.write("fixes/r1.yaml",
             replacementsDocument({{tree.path("project/alias/a.h"), 0, 0, "const "}}));
  tree.write("fixes/r2.yaml",
             replacementsDocument({{tree.path("project/src/./link.h"), 0, 0, "const "}}));
  tree.write("fixes/r3.yaml", replacementsDocument({{"project/src/a.h", 0, 0, "const "}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("project/src/a.h"), "const int v;\n");
}

// Insertions at one offset land in the order they were supplied: in the
// order of the documents (replacements documents first), then in the order
// inside each, whatever their bytes.
TEST(MergingTest, InsertionsAtOneOffsetKeepTheirSuppliedOrder) {
  Tree tree;
  std::string code = tree.write("a.cpp", "if (x) {\n  f();\n}\n");
  std::string header = tree.write("b.h", "int v;\n");
  // Closing the block and opening an else branch at its end.
  tree.write("fixes/r.yaml",
             replacementsDocument({{code, 16, 0, "} else {\n"},
                                   {code, 16, 0, "  g();\n"},
                                   {code, 16, 1, "}"},
                                   {header, 0, 0, "z"}}));
  // A diagnostics document merges after every replacements document.
  tree.write("fixes/d.yaml",
             diagnosticsDocument({{{{header, 0, 0, "a"}}, ""},
                                  {{{header, 0, 0, "m"}}, ""}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.read("a.cpp"), "if (x) {\n  f();\n} else {\n  g();\n}\n");
  EXPECT_EQ(tree.read("b.h"), "zamint v;\n");
}

enum class Kind { Replacements, Diagnostics };

struct DuplicateCase {
  const char* name;
  // How often each description file supplies the insertion.
  std::vector<std::pair<Kind, int>> documents;
  const char* result;
};

TEST(MergingTest, SameInsertionFromSeveralDocumentsOrTwiceFromOne) {
  const DuplicateCase cases[] = {
      {"two replacements documents",
       {{Kind::Replacements, 1}, {Kind::Replacements, 1}},
       "const int v;\n"},
      {"two diagnostics documents",
       {{Kind::Diagnostics, 1}, {Kind::Diagnostics, 1}},
       "const int v;\n"},
      {"one of each kind",
       {{Kind::Replacements, 1}, {Kind::Diagnostics, 1}},
       "const int v;\n"},
      {"twice in one diagnostics document",
       {{Kind::Diagnostics, 2}},
       "const const int v;\n"},
      {"twice in one replacements document",
       {{Kind::Replacements, 2}},
       "const const int v;\n"},
      // The replacements document is visited first and owns the insertion,
      // so the diagnostics document's two copies are dropped.
      {"replacements documents come first",
       {{Kind::Diagnostics, 2}, {Kind::Replacements, 1}},
       "const int v;\n"},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::string header = tree.write("a.h", "int v;\n");
    Edit insertion{header, 0, 0, "const "};
    int index = 0;
    for (const auto& [kind, copies] : c.documents) {
      std::string name = "fixes/" + std::to_string(index++) + ".yaml";
      if (kind == Kind::Replacements)
        tree.write(name, replacementsDocument(std::vector<Edit>(copies, insertion)));
      else
        tree.write(name, diagnosticsDocument(
                             std::vector<DiagnosticFix>(copies, {{insertion}, ""})));
    }
    RunResult run = tree.run({"fixes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree.read("a.h"), c.result);
  }
}

}  // namespace
}  // namespace patchfold::testing
