/*
 * Checks how replacements are ordered, which additions a set accepts or refuses, and which fix is
 * picked from a diagnostic. The ordering comes first because the set iterates by it and the tree
 * model below finds neighbours with it. Single additions are tested pair by pair from a table,
 * then long random sequences are compared with a simple model after each step. A refused addition
 * must leave the set unchanged and return an error describing both replacements.
 */
#include "platform/quarn/replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/quarn/diagnostic.h"

namespace {

using quarn::tooling::Replacement;
using quarn::tooling::Replacements;

TEST(ReplacementOrderTest, OffsetThenLengthThenTextThenPath) {
  // Offset outranks the other keys: "z.cpp" comes first because 1 is less than 2, although its
  // length, text and path are all greater than its neighbour's. The path decides only between the
  // last two, which are otherwise equal.
  std::vector<Replacement> ascending = {
      {"z.cpp", 1, 5, "zz"}, {"a.cpp", 2, 0, "b"}, {"a.cpp", 2, 0, "c"},
      {"a.cpp", 2, 3, ""},   {"a.cpp", 2, 3, "x"}, {"b.cpp", 2, 3, "x"},
  };
  // Both directions are checked, so a comparison that treated two neighbours as equal would fail
  // as well as one that swapped them.
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(ascending[i] < ascending[i + 1]) << i;
    EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
  }
}

// One pair of additions to an empty set. The size counts what is held after both, so an accepted
// duplicate leaves it at 1 while an accepted distinct replacement makes it 2.
struct AddCase {
  const char* name;
  Replacement existing;
  Replacement added;
  bool accepted;
  size_t sizeAfter;
};

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class ReplacementsAddTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(ReplacementsAddTest, AcceptsOrRefuses) {
  const AddCase& c = GetParam();
  Replacements set;
  ASSERT_FALSE(static_cast<bool>(set.add(c.existing)));
  voln::Error result = set.add(c.added);
  // The outcome is read before toString takes the error by move, as the moved-from error can no
  // longer tell whether the addition was refused.
  bool refused = static_cast<bool>(result);
  std::string text = voln::toString(std::move(result));
  EXPECT_EQ(!refused, c.accepted) << text;
  EXPECT_EQ(set.size(), c.sizeAfter);
  if (refused) {
    EXPECT_NE(text.find("a.cpp"), std::string::npos) << text;
    EXPECT_NE(text.find("offset " + std::to_string(c.added.Offset)),
              std::string::npos) << text;
    EXPECT_NE(text.find("offset " + std::to_string(c.existing.Offset)),
              std::string::npos) << text;
  }
}

// Ranges are half-open: offset 10 with length 4 covers 10 to 13, so a range at 14 only touches it.
// An insertion at 10 or 14 is on the border and accepted, one at 12 is inside and refused. Two
// different insertions at one offset are refused since their order would be undecided, but an
// equal replacement is accepted without being stored again.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReplacementsAddTest,
    ::testing::Values(
        AddCase{"Equal", {"a.cpp", 10, 4, "x"}, {"a.cpp", 10, 4, "x"}, true, 1},
        AddCase{"Disjoint", {"a.cpp", 10, 4, "x"}, {"a.cpp", 20, 4, "y"}, true, 2},
        AddCase{"Adjacent", {"a.cpp", 10, 4, "x"}, {"a.cpp", 14, 2, "y"}, true, 2},
        AddCase{"AdjacentBefore", {"a.cpp", 10, 4, "x"}, {"a.cpp", 6, 4, "y"}, true, 2},
        AddCase{"InsertAtStart", {"a.cpp", 10, 4, "x"}, {"a.cpp", 10, 0, "y"}, true, 2},
        AddCase{"InsertAtEnd", {"a.cpp", 10, 4, "x"}, {"a.cpp", 14, 0, "y"}, true, 2},
        AddCase{"Overlap", {"a.cpp", 10, 4, "x"}, {"a.cpp", 12, 4, "y"}, false, 1},
        AddCase{"OverlapFromBefore", {"a.cpp", 10, 4, "x"}, {"a.cpp", 8, 3, "y"}, false, 1},
        AddCase{"SameRangeOtherText", {"a.cpp", 10, 4, "x"}, {"a.cpp", 10, 4, "y"}, false, 1},
        AddCase{"Contained", {"a.cpp", 10, 10, "x"}, {"a.cpp", 12, 2, "y"}, false, 1},
        AddCase{"InsertInside", {"a.cpp", 10, 4, "x"}, {"a.cpp", 12, 0, "y"}, false, 1},
        AddCase{"RangeAroundInsert", {"a.cpp", 12, 0, "y"}, {"a.cpp", 10, 4, "x"}, false, 1},
        AddCase{"TwoInsertsOneOffset", {"a.cpp", 10, 0, "x"}, {"a.cpp", 10, 0, "y"}, false, 1},
        AddCase{"SameInsertTwice", {"a.cpp", 10, 0, "x"}, {"a.cpp", 10, 0, "x"}, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplacementsTest, IteratesInAscendingOrder) {
  Replacements set;
  for (uint32_t offset : {30u, 10u, 20u})
    ASSERT_FALSE(static_cast<bool>(set.add({"a.cpp", offset, 1, "x"})));
  std::vector<uint32_t> seen;
  for (const Replacement& r : set) seen.push_back(r.Offset);
  EXPECT_EQ(seen, (std::vector<uint32_t>{10, 20, 30}));
}

// The set against a tree that checks each addition's neighbours in order,
// over orders that keep it an array (ascending), shift it (a few out of
// order) and move it into a tree (large and out of order).
TEST(ReplacementsTest, AgreesWithAnOrderedTreeWhateverTheOrderOfAdds) {
  // One run of the comparison: how many replacements are generated, before repeats, and whether
  // they are added in the order they were made.
  struct Order {
    const char* name;
    size_t count;
    bool ascending;
  };
  for (Order order : {Order{"ascending", 400, true},
                      Order{"small shuffled", 40, false},
                      Order{"large shuffled", 400, false}}) {
    SCOPED_TRACE(order.name);
    // The fixed seed makes a failure repeat on the next run.
    std::mt19937 random(7);
    std::vector<Replacement> adds;
    for (uint32_t i = 0; i < order.count; ++i) {
      // Mostly disjoint, with overlaps, insertions, equal and repeated ones.
      uint32_t offset = i * 4 + random() % 6;
      // Offsets advance by 4 plus 0 to 5 and lengths reach 4, so neighbours can collide: the first
      // may cover 3 to 6 while the second starts at 4.
      uint32_t length = random() % 3 == 0 ? 0 : random() % 5;
      adds.push_back({"a.cpp", offset, length, std::string(1, 'a' + random() % 3)});
      if (random() % 8 == 0) adds.push_back(adds.back());
    }
    if (!order.ascending) std::shuffle(adds.begin(), adds.end(), random);

    std::set<Replacement> model;
    Replacements set;
    size_t refusals = 0;
    for (const Replacement& r : adds) {
      std::string expected;
      // The model holds only replacements that do not conflict, so a new one can clash only with
      // the neighbours on either side of its place. The lower bound is the first element not less
      // than it, and is equal to it when the reverse comparison is false too.
      auto next = model.lower_bound(r);
      bool equal = next != model.end() && !(r < *next);
      const Replacement* clash = nullptr;
      if (!equal && next != model.begin()) {
        const Replacement& before = *std::prev(next);
        // An insertion before it clashes only with another insertion at the same offset. A range
        // before it clashes if the new replacement starts ahead of that range's end, so {10, 4}
        // clashes with a start at 13 but not at 14.
        bool overlaps = before.Length == 0
                            ? r.Length == 0 && before.Offset == r.Offset
                            : r.Offset < before.end() &&
                                  (r.Length != 0 || r.Offset > before.Offset);
        if (overlaps) clash = &before;
      }
      // The preceding neighbour is tried first and wins when both clash. The refusal names just
      // one replacement and is compared word for word, so the set must choose in the same order.
      if (!equal && !clash && next != model.end()) {
        bool overlaps = r.Length == 0
                            ? next->Length == 0 && next->Offset == r.Offset
                            : next->Offset < r.end() &&
                                  (next->Length != 0 || next->Offset > r.Offset);
        if (overlaps) clash = &*next;
      }
      if (clash)
        expected = "conflicting replacement in a.cpp " +
                   quarn::tooling::describeReplacement(r) +
                   "\n  overlaps the replacement " +
                   quarn::tooling::describeReplacement(*clash);
      else
        model.insert(r);
      refusals += clash != nullptr;

      Replacement moved = r;
      voln::Error result = set.add(std::move(moved));
      std::string text = result ? voln::toString(std::move(result)) : "";
      ASSERT_EQ(text, expected) << describeReplacement(r);
      ASSERT_EQ(set.size(), model.size());
    }
    // Without at least one refusal the run would not have exercised the conflict rules at all.
    EXPECT_GT(refusals, 0u);
    EXPECT_EQ(std::vector<Replacement>(set.begin(), set.end()),
              std::vector<Replacement>(model.begin(), model.end()));
    Replacements copy = set;
    EXPECT_EQ(std::vector<Replacement>(copy.begin(), copy.end()),
              std::vector<Replacement>(model.begin(), model.end()));
    // Accepted replacements are compatible with each other, so adding them again in descending
    // order must succeed and give the same sequence. The iterator starts at the end and is
    // therefore stepped back before it is read.
    Replacements reversed;
    for (auto it = set.end(); it != set.begin();) {
      --it;
      ASSERT_FALSE(static_cast<bool>(reversed.add(*it)));
    }
    EXPECT_EQ(std::vector<Replacement>(reversed.begin(), reversed.end()),
              std::vector<Replacement>(model.begin(), model.end()));
  }
}

TEST(ReplacementsTest, RefusalTextIsEscapedAndCut) {
  Replacements set;
  ASSERT_FALSE(static_cast<bool>(set.add({"a.cpp", 0, 4, "one\n\"two\""})));
  // Offset 1 with length 1 lies inside the existing range 0 to 3, so this is refused, and its text
  // is long enough to be cut.
  voln::Error refused = set.add({"a.cpp", 1, 1, std::string(100, 'z')});
  ASSERT_TRUE(static_cast<bool>(refused));
  std::string text = voln::toString(std::move(refused));
  // The newline and the quotes of the stored text appear as escapes, which keeps each description
  // on one line. The 100 letters are cut to exactly 60 followed by dots, and the search for 61
  // proves no longer run slips through.
  EXPECT_NE(text.find("\"one\\n\\\"two\\\"\""), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(60, 'z') + "...\""), std::string::npos) << text;
  EXPECT_EQ(text.find(std::string(61, 'z')), std::string::npos) << text;
}

TEST(SelectFirstFixTest, MainMessageThenFirstNonEmptyNote) {
  using quarn::tooling::Diagnostic;
  using quarn::tooling::DiagnosticMessage;
  DiagnosticMessage empty("main");
  DiagnosticMessage withFix("note");
  ASSERT_FALSE(static_cast<bool>(
      withFix.FixesByFile["n.cpp"].add({"n.cpp", 1, 1, "n"})));
  DiagnosticMessage emptyNote("first note");

  // A note without fixes does not count, so with nothing else to choose the result is null.
  Diagnostic none("d", empty, {emptyNote}, Diagnostic::Warning, "");
  EXPECT_EQ(quarn::tooling::selectFirstFix(none), nullptr);

  // The empty note is skipped and the search goes on to the second one.
  Diagnostic fromNote("d", empty, {emptyNote, withFix}, Diagnostic::Warning, "");
  const auto* fix = quarn::tooling::selectFirstFix(fromNote);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->count("n.cpp"), 1u);

  DiagnosticMessage main("main");
  ASSERT_FALSE(static_cast<bool>(main.FixesByFile["m.cpp"].add({"m.cpp", 1, 1, "m"})));
  // Both the main message and the note carry a fix here; the one for "m.cpp" shows that the main
  // message goes first.
  Diagnostic fromMain("d", main, {withFix}, Diagnostic::Warning, "");
  fix = quarn::tooling::selectFirstFix(fromMain);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->count("m.cpp"), 1u);
}

}  // namespace
