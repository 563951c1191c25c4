// Runs by hand: stale description files refused, conflicting fixes skipped
// whole, conflict reports naming who supplied what.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"
#include "tests/support/deep_paths.h"

namespace patchfold::testing {
namespace {

struct NamedFix {
  std::string Name;
  std::vector<Edit> Fix;
};

// A diagnostics document whose diagnostics carry their own names.
std::string namedDiagnostics(const std::vector<NamedFix>& fixes) {
  std::string text = "---\nMainSourceFile: main.cpp\nDiagnostics:\n";
  for (const NamedFix& fix : fixes) {
    text += "  - DiagnosticName: " + fix.Name +
            "\n    DiagnosticMessage:\n      Message: 'm'\n      Replacements:\n";
    for (const Edit& e : fix.Fix)
      text += "        - FilePath: " + yamlQuote(e.FilePath) +
              "\n          Offset: " + std::to_string(e.Offset) +
              "\n          Length: " + std::to_string(e.Length) +
              "\n          ReplacementText: " + yamlQuote(e.ReplacementText) + "\n";
  }
  return text + "...\n";
}

std::string staleLine(const std::string& target, const std::string& description) {
  return "stale description: " + target + " was modified after " + description +
         " was written; its offsets may no longer fit";
}

// Running twice over the same description files would apply every change
// again to the changed files; the second run is refused instead.
TEST(StaleTest, SecondRunIsRefusedAndAllowStaleAppliesAgain) {
  Tree tree;
  std::string a = tree.write("src/a.cpp", "int a;\n");
  std::string h = tree.write("src/h.h", "int h;\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 1, "total"}}));
  tree.write("fixes/d.yaml", diagnosticsDocument({{{{h, 0, 0, "static "}, {a, 0, 0, "// x\n"}}, ""}}));
  RunResult first = tree.run({"fixes"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string once_a = "// x\nint total;\n", once_h = "static int h;\n";
  ASSERT_EQ(tree.read("src/a.cpp"), once_a);

  FileStamp aBefore = stampOf(a), hBefore = stampOf(h);
  RunResult second = tree.run({"-remove-change-desc-files", "fixes"});
  EXPECT_EQ(second.status, 1);
  std::vector<std::string> stale = linesStartingWith(second.err, "stale description: ");
  std::sort(stale.begin(), stale.end());
  std::vector<std::string> expected = {staleLine(a, "fixes/d.yaml"), staleLine(a, "fixes/r.yaml"),
                                       staleLine(h, "fixes/d.yaml")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stale, expected) << second.err;
  EXPECT_EQ(linesStartingWith(second.err, "").size(), 3u) << second.err;
  EXPECT_EQ(stampOf(a), aBefore);
  EXPECT_EQ(stampOf(h), hBefore);
  EXPECT_TRUE(tree.exists("fixes/r.yaml"));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));

  // As without the check: the offsets are applied to the changed content.
  RunResult forced = tree.run({"-allow-stale", "-remove-change-desc-files", "fixes"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(tree.read("src/a.cpp"), "// x\n// xtotalint total;\n");
  EXPECT_EQ(tree.read("src/h.h"), "static " + once_h);
  EXPECT_FALSE(tree.exists("fixes/r.yaml"));
  EXPECT_FALSE(tree.exists("fixes/d.yaml"));
}

// Each pair of target and description file is judged on its own, to the
// nanosecond, duplicates that gathering drops included; the same time is
// not stale.
TEST(StaleTest, OnlyTargetsModifiedAfterTheirDescriptionsAreStale) {
  struct Case {
    const char* name;
    long aNanos, bNanos;  // the targets' times past the descriptions' second
    std::vector<std::string> stale;
  };
  const Case cases[] = {
      {"both older", -1, -1, {}},
      {"same time", 0, 0, {}},
      {"one a nanosecond newer", 0, 1, {"src/b.cpp|fixes/d1.yaml", "src/b.cpp|fixes/d2.yaml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::string a = tree.write("src/a.cpp", "int a;\n");
    std::string b = tree.write("src/b.cpp", "int b;\n");
    // d2 supplies b's fix again, which gathering drops as a duplicate.
    tree.write("fixes/d1.yaml", diagnosticsDocument({{{{a, 4, 1, "x"}, {b, 4, 1, "y"}}, ""}}));
    tree.write("fixes/d2.yaml", diagnosticsDocument({{{{b, 4, 1, "y"}}, ""}}));
    auto at = [](long nanos) { return nanos < 0 ? Tree::kDescribedAt - 1 : Tree::kDescribedAt; };
    auto ns = [](long nanos) { return nanos < 0 ? 999999999L : nanos; };
    tree.setModified("fixes/d1.yaml", Tree::kDescribedAt, 0);
    tree.setModified("fixes/d2.yaml", Tree::kDescribedAt, 0);
    tree.setModified("src/a.cpp", at(c.aNanos), ns(c.aNanos));
    tree.setModified("src/b.cpp", at(c.bNanos), ns(c.bNanos));
    FileStamp aBefore = stampOf(a);
    RunResult run = tree.run({"fixes"});
    std::vector<std::string> stale;
    for (const std::string& pair : c.stale) {
      size_t bar = pair.find('|');
      stale.push_back(staleLine(tree.path(pair.substr(0, bar)), pair.substr(bar + 1)));
    }
    std::vector<std::string> reported = linesStartingWith(run.err, "stale description: ");
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, stale) << run.err;
    if (stale.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(tree.read("src/a.cpp"), "int x;\n");
      EXPECT_EQ(tree.read("src/b.cpp"), "int y;\n");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(stampOf(a), aBefore) << "the fresh target is not written either";
      EXPECT_EQ(tree.read("src/b.cpp"), "int b;\n");
    }
  }
}

// A description file below a path longer than PATH_MAX, which the walk
// reaches a directory at a time, is judged as any other.
TEST(StaleTest, ADescriptionFilePastThePathLimitIsJudgedToo) {
  Tree tree;
  std::string a = tree.write("a.cpp", "int a;\n");
  const std::string name(200, 'n');
  tree.makeDirectory("fixes");
  DirectoryChain chain(tree.path("fixes"));
  for (int level = 0; level < 30; ++level)
    ASSERT_TRUE(chain.makeDirectory(name) && chain.enter(name));
  ASSERT_TRUE(chain.write("d.yaml", replacementsDocument({{a, 0, 0, "// x\n"}})));
  const timespec times[2] = {{Tree::kDescribedAt, 0}, {Tree::kDescribedAt, 0}};
  ASSERT_EQ(::utimensat(chain.fd(), "d.yaml", times, 0), 0);

  RunResult first = tree.run({"fixes"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(tree.read("a.cpp"), "// x\nint a;\n");
  RunResult second = tree.run({"fixes"});
  EXPECT_EQ(second.status, 1);
  std::vector<std::string> stale = linesStartingWith(second.err, "stale description: ");
  ASSERT_EQ(stale.size(), 1u) << second.err.substr(0, 300);
  EXPECT_EQ(stale[0].rfind(staleLine(a, "fixes/" + name).substr(0, 60), 0), 0u);
  EXPECT_NE(stale[0].find("/d.yaml was written;"), std::string::npos);
  EXPECT_EQ(tree.read("a.cpp"), "// x\nint a;\n");
}

// The fixes of one run, and the same run with the skipped fixes taken out of
// the description files by hand, write the same trees.
TEST(SkipTest, SkippingEqualsDeletingTheFixesByHand) {
  struct Files {
    std::string a = "int alpha;\nint beta;\n";
    std::string b = "int gamma;\nint delta;\n";
    std::string c = "int epsilon;\n";
  } files;
  auto plant = [&](Tree& tree, bool pruned) {
    std::string a = tree.write("src/a.cpp", files.a);
    std::string b = tree.write("src/b.cpp", files.b);
    std::string c = tree.write("src/c.cpp", files.c);
    // Replacements documents come first in the merge order.
    tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 5, "ALPHA"}, {b, 0, 0, "// b\n"}}));
    std::vector<NamedFix> diagnostics = {
        // Collides with the first replacement of r.yaml in a.cpp, so it
        // goes from b.cpp as well.
        {"spans-two-files", {{a, 6, 2, "XX"}, {b, 15, 5, "DELTA"}}},
        {"kept-first", {{a, 15, 4, "BETA"}, {c, 0, 0, "static "}}},
        {"collides-with-kept", {{a, 16, 2, "ee"}}},
        // Overlapped only the skipped fix: kept.
        {"kept-after-skipped", {{b, 15, 5, "Delta"}}},
        {"independent", {{c, 4, 7, "eps"}}},
    };
    if (pruned) {
      diagnostics.erase(diagnostics.begin() + 2);
      diagnostics.erase(diagnostics.begin());
    }
    tree.write("fixes/d.yaml", namedDiagnostics(diagnostics));
  };

  Tree skipping, pruned;
  plant(skipping, false);
  plant(pruned, true);
  RunResult run = skipping.run({"-skip-conflicting-fixes", "fixes"});
  RunResult byHand = pruned.run({"fixes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(byHand.status, 0) << byHand.err;
  EXPECT_EQ(byHand.err, "");
  for (const char* file : {"src/a.cpp", "src/b.cpp", "src/c.cpp"})
    EXPECT_EQ(skipping.read(file), pruned.read(file)) << file;
  EXPECT_EQ(skipping.read("src/a.cpp"), "int ALPHA;\nint BETA;\n");
  EXPECT_EQ(skipping.read("src/b.cpp"), "// b\nint gamma;\nint Delta;\n");
  EXPECT_EQ(skipping.read("src/c.cpp"), "static int eps;\n");

  std::string a = skipping.path("src/a.cpp");
  EXPECT_EQ(linesStartingWith(run.err, "skipped fix "),
            (std::vector<std::string>{
                "skipped fix from fixes/d.yaml (spans-two-files): conflicts with the fix "
                "from fixes/r.yaml (replacement 1) in " + a + " at 1:7",
                "skipped fix from fixes/d.yaml (collides-with-kept): conflicts with the fix "
                "from fixes/d.yaml (kept-first) in " + a + " at 2:6"}))
      << run.err;
  // Each skipped fix: its line and the excerpt.
  EXPECT_EQ(linesStartingWith(run.err, "").size(), 6u) << run.err;
  EXPECT_NE(run.err.find("    1 | int alpha;\n      |       ^~\n"), std::string::npos) << run.err;

  // Without the option the same files are refused as before.
  Tree refused;
  plant(refused, false);
  FileStamp before = stampOf(refused.path("src/c.cpp"));
  RunResult plain = refused.run({"fixes"});
  EXPECT_EQ(plain.status, 1);
  // The fix kept after the skipped one is refused too: it overlaps it.
  EXPECT_EQ(linesStartingWith(plain.err, "conflicting replacement in ").size(), 3u) << plain.err;
  EXPECT_EQ(stampOf(refused.path("src/c.cpp")), before);
}

// A description file that supplied a skipped fix is the only record of it:
// removal keeps it and removes the others.
TEST(SkipTest, DescriptionFilesOfSkippedFixesAreKeptOnRemoval) {
  Tree tree;
  std::string a = tree.write("src/a.cpp", "int a;\n");
  std::string b = tree.write("src/b.cpp", "int b;\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 1, "alpha"}}));
  tree.write("fixes/d.yaml", namedDiagnostics({{"collides", {{a, 4, 2, "x;"}}}}));
  tree.write("fixes/e.yaml", namedDiagnostics({{"fresh", {{b, 0, 0, "// b\n"}}}}));
  RunResult run = tree.run({"-skip-conflicting-fixes", "-remove-change-desc-files", "fixes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(linesStartingWith(run.err, "skipped fix from fixes/d.yaml (collides): ").size(), 1u)
      << run.err;
  EXPECT_EQ(tree.read("src/a.cpp"), "int alpha;\n");
  EXPECT_EQ(tree.read("src/b.cpp"), "// b\nint b;\n");
  EXPECT_FALSE(tree.exists("fixes/r.yaml"));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));
  EXPECT_FALSE(tree.exists("fixes/e.yaml"));
}

// Going on past conflicts does not go on past stale description files:
// the stale pairs are reported, nothing is written, nothing removed.
TEST(SkipTest, StaleDescriptionFilesAreRefusedAllTheSame) {
  Tree tree;
  std::string a = tree.write("src/a.cpp", "int a;\n");
  std::string b = tree.write("src/b.cpp", "int b;\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 1, "alpha"}}));
  tree.write("fixes/d.yaml", namedDiagnostics({{"collides", {{a, 4, 2, "x;"}, {b, 4, 1, "B"}}},
                                               {"fresh", {{b, 0, 0, "// b\n"}}}}));
  tree.setModified("src/b.cpp", Tree::kDescribedAt, 1);
  FileStamp aBefore = stampOf(a), bBefore = stampOf(b);
  RunResult run =
      tree.run({"-skip-conflicting-fixes", "-remove-change-desc-files", "-verbose", "fixes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesStartingWith(run.err, "stale description: "),
            std::vector<std::string>{staleLine(b, "fixes/d.yaml")})
      << run.err;
  EXPECT_EQ(linesStartingWith(run.err, "skipped fix ").size(), 0u) << run.err;
  EXPECT_EQ(linesStartingWith(run.err, "files written: "),
            std::vector<std::string>{"files written: 0"})
      << run.err;
  EXPECT_EQ(stampOf(a), aBefore);
  EXPECT_EQ(stampOf(b), bBefore);
  EXPECT_TRUE(tree.exists("fixes/r.yaml"));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));

  // Allowed, the conflict is skipped as without stale files.
  RunResult forced = tree.run({"-skip-conflicting-fixes", "-allow-stale", "fixes"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(linesStartingWith(forced.err, "skipped fix from fixes/d.yaml (collides): ").size(),
            1u)
      << forced.err;
  EXPECT_EQ(tree.read("src/a.cpp"), "int alpha;\n");
  EXPECT_EQ(tree.read("src/b.cpp"), "// b\nint b;\n");
}

// A conflict report names both description files and checks, and shows the
// line safely: tabs expanded, multibyte text kept, other bytes in hex.
TEST(ConflictReportTest, NamesBothSuppliersAndShowsTheLine) {
  Tree tree;
  std::string a = tree.write("a.cpp", "\tname = \"caf\xC3\xA9\"; \x01\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 8, 7, "\"tea\""}}));
  tree.write("fixes/d.yaml", namedDiagnostics({{"strings-ascii", {{a, 12, 2, "e"}}}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "conflicting replacement in " + a +
                " at 1:13 (offset 12, length 2): \"e\"\n"
                "  overlaps the replacement at 1:9 (offset 8, length 7): "
                "\"\\\"tea\\\"\"\n"
                "  the conflicting one is from fixes/d.yaml (strings-ascii)\n"
                "  the one it overlaps is from fixes/r.yaml (replacement 1)\n"
                "    1 |         name = \"caf\xC3\xA9\"; <01>\n"
                "      | " + std::string(19, ' ') + "^\n");
}

// A line too long to show is cut around the range, marked as cut.
TEST(ConflictReportTest, ALongLineIsCutAroundTheRange) {
  Tree tree;
  std::string line = "int v = f(" + std::string(300, '1') + ", 2);\n";
  std::string a = tree.write("a.cpp", line);
  tree.write("fixes/r.yaml", replacementsDocument({{a, 200, 10, "x"}}));
  tree.write("fixes/d.yaml", namedDiagnostics({{"numbers", {{a, 205, 10, "y"}}}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> shown = linesStartingWith(run.err, "    1 | ");
  std::vector<std::string> marks = linesStartingWith(run.err, "      | ");
  ASSERT_EQ(shown.size(), 1u) << run.err;
  ASSERT_EQ(marks.size(), 1u) << run.err;
  EXPECT_EQ(shown[0], "    1 | ..." + std::string(100, '1') + "...") << run.err;
  EXPECT_EQ(marks[0], "      |    " + std::string(33, ' ') + "^" + std::string(9, '~'))
      << run.err;
}

// Ranges at one offset are offered in the order supplied, not by length:
// the one kept is still found and named.
TEST(ConflictReportTest, NamesTheKeptSideAtTheSameOffset) {
  Tree tree;
  std::string a = tree.write("a.cpp", "int value;\n");
  tree.write("fixes/r.yaml", replacementsDocument({{a, 4, 5, "count"}}));
  tree.write("fixes/d.yaml", namedDiagnostics({{"short-name", {{a, 4, 1, "V"}}}}));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesStartingWith(run.err, "  the "),
            (std::vector<std::string>{
                "  the conflicting one is from fixes/d.yaml (short-name)",
                "  the one it overlaps is from fixes/r.yaml (replacement 1)"}))
      << run.err;
}

}  // namespace
}  // namespace patchfold::testing
