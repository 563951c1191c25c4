/*
 * Checks unifiedDiff in two ways. Small inputs are compared with the exact expected text, which
 * pins hunk grouping, line ranges, newline markers and path quoting. Random and large inputs are
 * checked by round trip instead: applyDiff replays the diff on the old content, and the result
 * must equal the new content, whichever of several valid diffs was chosen.
 */
#include "applying/unified_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace patchfold {
namespace {

// Applies a diff of one file as `patch` would, strictly: every context and
// removed line must match. Returns false on any mismatch.
bool applyDiff(const std::string& before, const std::string& diff, std::string& after) {
  // Old lines keep their newline, so a last line without one stays distinguishable from the same
  // line with one.
  std::vector<std::string> old;
  for (size_t start = 0; start < before.size();) {
    size_t end = before.find('\n', start);
    end = end == std::string::npos ? before.size() : end + 1;
    old.push_back(before.substr(start, end - start));
    start = end;
  }
  std::vector<std::string> lines;
  for (size_t start = 0; start < diff.size();) {
    size_t end = diff.find('\n', start);
    if (end == std::string::npos) return false;  // every diff line ends
    lines.push_back(diff.substr(start, end - start));
    start = end + 1;
  }
  // Only unquoted headers pass, so round trips need plain names such as "f" or "big".
  if (lines.size() < 2 || lines[0].rfind("--- a/", 0) != 0 || lines[1].rfind("+++ b/", 0) != 0)
    return false;
  after.clear();
  size_t copied = 0;
  std::string* last = nullptr;  // the line a "\ No newline" applies to
  for (size_t k = 2; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.rfind("@@ -", 0) == 0) {
      size_t start = std::stoul(line.substr(4));
      size_t comma = line.find(',');
      size_t space = line.find(' ', 4);
      size_t count = comma < space ? std::stoul(line.substr(comma + 1)) : 1;
      // Old line numbers are 1-based, so "-14,3" means 13 lines come before the hunk. With a count
      // of 0 the number names the line after which text is inserted, so "-0,0" gives 0 rather than
      // wrapping below zero.
      size_t first = count == 0 ? start : start - 1;
      // Hunks must come in ascending order without overlapping, and must start within the old
      // file.
      if (first < copied || first > old.size()) return false;
      for (; copied < first; ++copied) after += old[copied];
      last = nullptr;
      continue;
    }
    // Reached for a marker after an added line; the branch for context and removed lines consumes
    // its own marker by advancing k.
    if (line == "\\ No newline at end of file") {
      if (!last || last->empty() || last->back() != '\n') return false;
      last->pop_back();
      continue;
    }
    std::string text = line.substr(1) + "\n";
    if (line[0] == ' ' || line[0] == '-') {
      if (copied >= old.size()) return false;
      std::string expected = old[copied];
      // Looks ahead because the old line has no newline to match in this case: "y" followed by the
      // marker must equal "y", not "y\n".
      bool lastWithout = k + 1 < lines.size() && lines[k + 1] == "\\ No newline at end of file";
      if ((lastWithout ? text.substr(0, text.size() - 1) : text) != expected) return false;
      ++copied;
      if (line[0] == ' ') {
        after += expected;
        if (lastWithout) ++k;
      } else if (lastWithout) {
        ++k;
      }
      last = nullptr;
    } else if (line[0] == '+') {
      after += text;
      // The newline just added is now the last character of the whole output, so a following
      // marker can pop it.
      last = &after;
    } else {
      return false;
    }
  }
  // Whatever follows the last hunk is unchanged and is not in the diff.
  for (; copied < old.size(); ++copied) after += old[copied];
  return true;
}

TEST(UnifiedDiffTest, HunksWithThreeLinesOfContext) {
  std::string before = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n";
  std::string after = "1\n2\nthree\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\nend\n";
  EXPECT_EQ(unifiedDiff("src/a.cpp", before, after),
            "--- a/src/a.cpp\n+++ b/src/a.cpp\n"
            "@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n"
            "@@ -14,3 +14,4 @@\n 14\n 15\n 16\n+end\n");
  // Changes six lines apart or closer share one hunk.
  std::string close = "1\n2\nthree\n4\n5\n6\n7\n8\n9\nten\n11\n12\n13\n14\n15\n16\n";
  EXPECT_EQ(unifiedDiff("a", before, close),
            "--- a/a\n+++ b/a\n"
            "@@ -1,13 +1,13 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+ten\n"
            " 11\n 12\n 13\n");
}

TEST(UnifiedDiffTest, MissingFinalNewlineIsMarked) {
  EXPECT_EQ(unifiedDiff("a", "x\ny", "x\nz"),
            "--- a/a\n+++ b/a\n@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n"
            "+z\n\\ No newline at end of file\n");
  // Gaining only a final newline still counts as a changed line; the marker follows the old side
  // alone.
  EXPECT_EQ(unifiedDiff("a", "x\ny", "x\ny\n"),
            "--- a/a\n+++ b/a\n@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n+y\n");
  // An empty old side is written "-0,0", while a count of 1 is left out, giving "+1".
  EXPECT_EQ(unifiedDiff("a", "", "new"),
            "--- a/a\n+++ b/a\n@@ -0,0 +1 @@\n+new\n\\ No newline at end of file\n");
}

TEST(UnifiedDiffTest, EqualContentGivesNothing) {
  EXPECT_EQ(unifiedDiff("a", "same\n", "same\n"), "");
  EXPECT_EQ(unifiedDiff("a", "", ""), "");
}

TEST(UnifiedDiffTest, UnusualPathsAreQuotedAsGitQuotesThem) {
  EXPECT_EQ(unifiedDiff("dir/my file.c", "a\n", "b\n").substr(0, 36),
            "--- a/dir/my file.c\n+++ b/dir/my fil");
  // A tab, a quote or a non-ASCII byte puts the whole name in quotes, prefix included; a space
  // alone does not.
  EXPECT_EQ(unifiedDiff("t\tab\"\xC3\xA9", "a\n", "b\n").substr(0, 50),
            "--- \"a/t\\tab\\\"\\303\\251\"\n+++ \"b/t\\tab\\\"\\303\\251\"\n@@");
}

// Random files (repeated lines, CR bytes, no final newline) with random
// edits: every diff applies strictly and gives the new content.
TEST(UnifiedDiffTest, RandomEditsRoundTrip) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20261224);
  const char* pieces[] = {"}", "", "int x;", "  return;", "\r", "a", "b", "{", "// c"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> lines;
    size_t count = random() % 40;
    for (size_t i = 0; i < count; ++i) lines.push_back(pieces[random() % 9]);
    std::vector<std::string> edited = lines;
    size_t edits = random() % 6;
    for (size_t e = 0; e < edits; ++e) {
      // The position may be one past the end: an insertion then appends, while an erasure or
      // replacement does nothing.
      size_t at = edited.empty() ? 0 : random() % (edited.size() + 1);
      switch (random() % 3) {
        case 0: edited.insert(edited.begin() + at, pieces[random() % 9]); break;
        case 1: if (at < edited.size()) edited.erase(edited.begin() + at); break;
        default: if (at < edited.size()) edited[at] = pieces[random() % 9];
      }
    }
    auto join = [&](const std::vector<std::string>& v, bool finalNewline) {
      std::string text;
      for (size_t i = 0; i < v.size(); ++i)
        text += v[i] + (i + 1 < v.size() || finalNewline ? "\n" : "");
      return text;
    };
    std::string before = join(lines, random() % 2), after = join(edited, random() % 2);
    std::string diff = unifiedDiff("f", before, after);
    // Compares the joined texts, since different line lists can join alike: {"a", ""} without a
    // final newline and {"a"} with one both give "a\n". An empty diff has no headers, so applyDiff
    // would reject it.
    if (before == after) {
      EXPECT_EQ(diff, "");
      continue;
    }
    std::string applied;
    ASSERT_TRUE(applyDiff(before, diff, applied)) << diff;
    ASSERT_EQ(applied, after) << diff;
  }
}

// 200,000 lines with an edit every 50 lines, and a file replaced wholly by
// another of repeated lines: both finish (no quadratic step) and round-trip.
TEST(UnifiedDiffTest, LargeFilesRoundTrip) {
  std::string before, after;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "line " + std::to_string(i) + (i % 7 ? ";\n" : "\n}\n");
    before += line;
    // Edits fall at i = 25, 75, 125 and so on, too far apart to share hunks.
    after += i % 50 == 25 ? "changed " + line : line;
  }
  std::string applied;
  std::string diff = unifiedDiff("big", before, after);
  ASSERT_TRUE(applyDiff(before, diff, applied));
  EXPECT_EQ(applied, after);

  std::string braces, blanks;
  // The two files have no line in common, and each repeats just two distinct lines.
  for (int i = 0; i < 100000; ++i) braces += i % 2 ? "}\n" : "{\n", blanks += i % 3 ? "\n" : "x\n";
  diff = unifiedDiff("rep", braces, blanks);
  ASSERT_TRUE(applyDiff(braces, diff, applied));
  EXPECT_EQ(applied, blanks);
}

}  // namespace
}  // namespace patchfold
