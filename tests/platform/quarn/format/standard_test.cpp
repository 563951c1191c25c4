// Standard: what the C++ the code is written in lets the formatter write
// where template argument lists close or open next to another token.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;
using LS = FormatStyle::LanguageStandard;

constexpr const char* kAngles =
    "std::vector<std::vector<int> > a;\n"
    "std::map<int, std::vector<int>> b;\n"
    "std::vector< ::Name> c;\n"
    "std::set<std::vector<std::vector<int> > > d;\n";

TEST(StandardTest, ClosingAnglesAndScopeAfterLess) {
  runOptionTable({
      {"{Standard: Latest}", kAngles,
       "std::vector<std::vector<int>> a;\n"
       "std::map<int, std::vector<int>> b;\n"
       "std::vector<::Name> c;\n"
       "std::set<std::vector<std::vector<int>>> d;\n"},
      {"{Standard: c++17}", kAngles,
       "std::vector<std::vector<int>> a;\n"
       "std::map<int, std::vector<int>> b;\n"
       "std::vector<::Name> c;\n"
       "std::set<std::vector<std::vector<int>>> d;\n"},
      {"{Standard: Cpp11}", "template <class T = A<B> >\nstruct C;\n",
       "template <class T = A<B>> struct C;\n"},
      // Before C++11 ">>" would be a shift and "<:" a digraph: both keep
      // their spaces; what is written as one token stays one.
      {"{Standard: c++03}", kAngles,
       "std::vector<std::vector<int> > a;\n"
       "std::map<int, std::vector<int>> b;\n"
       "std::vector< ::Name> c;\n"
       "std::set<std::vector<std::vector<int> > > d;\n"},
      {"{Standard: Cpp03}", "std::vector<  ::Name  > c;\n",
       "std::vector< ::Name> c;\n"},
      // Auto leaves each as written.
      {"{Standard: Auto}", kAngles,
       "std::vector<std::vector<int> > a;\n"
       "std::map<int, std::vector<int>> b;\n"
       "std::vector<::Name> c;\n"
       "std::set<std::vector<std::vector<int> > > d;\n"},
      // Spaces inside the angles keep them apart.
      {"{Standard: Latest, SpacesInAngles: Always}",
       "std::vector<std::vector<int> > a;\n",
       "std::vector< std::vector< int > > a;\n"},
      // A shift is no template's end.
      {"{Standard: Latest}", "int x = a > > b;\nint y = (a > b) > c;\n",
       "int x = a > > b;\nint y = (a > b) > c;\n"},
  });
}

TEST(StandardTest, PresetsAndSpellings) {
  EXPECT_EQ(FormatStyle().Standard, LS::Latest);
  EXPECT_EQ(styleOf("{BasedOnStyle: Google}").Standard, LS::Auto);
  EXPECT_EQ(styleOf("{BasedOnStyle: Chromium}").Standard, LS::Auto);
  EXPECT_EQ(styleOf("{BasedOnStyle: GNU}").Standard, LS::Cpp03);
  EXPECT_EQ(styleOf("{BasedOnStyle: Mozilla}").Standard, LS::Latest);
  EXPECT_EQ(styleOf("{Standard: c++20}").Standard, LS::Cpp20);
  EXPECT_EQ(styleOf("{Standard: c++14}").Standard, LS::Cpp14);
  FormatStyle style;
  voln::Error error = parseConfiguration("{Standard: C++11}", "<t>", &style);
  ASSERT_TRUE(static_cast<bool>(error));
  EXPECT_EQ(voln::toString(std::move(error)),
            "<t>:1:12: invalid value 'C++11' for Standard; allowed values: "
            "c++03, c++11, c++14, c++17, c++20, Latest, Auto, Cpp03, Cpp11");
}

}  // namespace
}  // namespace quarn::format
