#include "platform/quarn/replacement.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/quarn/diagnostic.h"

namespace {

using quarn::tooling::Replacement;
using quarn::tooling::Replacements;

TEST(ReplacementOrderTest, OffsetThenLengthThenTextThenPath) {
  std::vector<Replacement> ascending = {
      {"z.cpp", 1, 5, "zz"}, {"a.cpp", 2, 0, "b"}, {"a.cpp", 2, 0, "c"},
      {"a.cpp", 2, 3, ""},   {"a.cpp", 2, 3, "x"}, {"b.cpp", 2, 3, "x"},
  };
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(ascending[i] < ascending[i + 1]) << i;
    EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
  }
}

struct AddCase {
  const char* name;
  Replacement existing;
  Replacement added;
  bool accepted;
  size_t sizeAfter;
};

class ReplacementsAddTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(ReplacementsAddTest, AcceptsOrRefuses) {
  const AddCase& c = GetParam();
  Replacements set;
  ASSERT_FALSE(static_cast<bool>(set.add(c.existing)));
  voln::Error result = set.add(c.added);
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

TEST(ReplacementsTest, RefusalTextIsEscapedAndCut) {
  Replacements set;
  ASSERT_FALSE(static_cast<bool>(set.add({"a.cpp", 0, 4, "one\n\"two\""})));
  voln::Error refused = set.add({"a.cpp", 1, 1, std::string(100, 'z')});
  ASSERT_TRUE(static_cast<bool>(refused));
  std::string text = voln::toString(std::move(refused));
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

  Diagnostic none("d", empty, {emptyNote}, Diagnostic::Warning, "");
  EXPECT_EQ(quarn::tooling::selectFirstFix(none), nullptr);

  Diagnostic fromNote("d", empty, {emptyNote, withFix}, Diagnostic::Warning, "");
  const auto* fix = quarn::tooling::selectFirstFix(fromNote);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->count("n.cpp"), 1u);

  DiagnosticMessage main("main");
  ASSERT_FALSE(static_cast<bool>(main.FixesByFile["m.cpp"].add({"m.cpp", 1, 1, "m"})));
  Diagnostic fromMain("d", main, {withFix}, Diagnostic::Warning, "");
  fix = quarn::tooling::selectFirstFix(fromMain);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->count("m.cpp"), 1u);
}

}  // namespace
