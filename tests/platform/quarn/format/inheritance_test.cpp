// BreakInheritanceList (and its older spelling BreakBeforeInheritanceComma)
// and SpaceBeforeInheritanceColon: a class's list of bases.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;
using IL = FormatStyle::InheritanceListBreakingStyle;

constexpr const char* kClasses =
    "class Window : public Widget, private Observer {\n"
    "  int x;\n"
    "};\n"
    "class A : B {};\n"
    "template <class T> struct Holder : Base<T>, Other<T, int> {\n"
    "  T t;\n"
    "};\n"
    "enum class E : int { a };\n"
    "struct Bits {\n"
    "  int a : 3;\n"
    "};\n";

// What fits stays on its line; an enum's base and a bit field are no
// list of bases.
constexpr const char* kShortTail =
    "class A : B {};\n"
    "template <class T>\n";
constexpr const char* kTail =
    "enum class E : int { a };\n"
    "struct Bits {\n"
    "  int a : 3;\n"
    "};\n";

std::string withTail(const char* window, const char* holder) {
  return std::string(window) + "  int x;\n};\n" + kShortTail + holder +
         "  T t;\n};\n" + kTail;
}

TEST(InheritanceTest, BreakInheritanceList) {
  // The bases after a comma line up under the first one; where that runs
  // past the limit, the colon starts a line, and so does every base after
  // it though they would fit on the colon's line.
  const std::string beforeColon =
      withTail("class Window\n    : public Widget,\n      private Observer {\n",
               "struct Holder\n    : Base<T>,\n      Other<T, int> {\n");
  const std::string afterComma =
      withTail("class Window : public Widget,\n    private Observer {\n",
               "struct Holder : Base<T>,\n    Other<T, int> {\n");
  const std::string beforeComma = withTail(
      "class Window\n    : public Widget\n    , private Observer {\n",
      "struct Holder\n    : Base<T>\n    , Other<T, int> {\n");
  const std::string afterColon = withTail(
      "class Window :\n    public Widget,\n    private Observer {\n",
      "struct Holder :\n    Base<T>,\n    Other<T, int> {\n");
  runOptionTable({
      {"{ColumnLimit: 30, BreakInheritanceList: BeforeColon}", kClasses,
       beforeColon.c_str()},
      {"{ColumnLimit: 30, BreakInheritanceList: BeforeComma}", kClasses,
       beforeComma.c_str()},
      {"{ColumnLimit: 30, BreakInheritanceList: AfterColon}", kClasses,
       afterColon.c_str()},
      {"{ColumnLimit: 30, BreakInheritanceList: AfterComma}", kClasses,
       afterComma.c_str()},
      {"{ColumnLimit: 30, BreakBeforeInheritanceComma: true}", kClasses,
       beforeComma.c_str()},
      // Everything fits: nothing breaks, whatever the value.
      {"{BreakInheritanceList: BeforeComma}", kClasses, kClasses},
      {"{BreakInheritanceList: AfterColon}", kClasses, kClasses},
      // With no column limit the breaks the style allows stay as written.
      {"{ColumnLimit: 0, BreakInheritanceList: AfterColon}",
       "class Window :\n    public Widget, private Observer {\n};\n",
       "class Window :\n    public Widget, private Observer {\n};\n"},
      {"{ColumnLimit: 0, BreakInheritanceList: AfterColon}",
       "class Window\n    : public Widget {\n};\n",
       "class Window : public Widget {\n};\n"},
      {"{ColumnLimit: 0, BreakInheritanceList: BeforeComma}",
       "class Window : public Widget\n    , Observer {\n};\n",
       "class Window : public Widget\n    , Observer {\n};\n"},
  });
  EXPECT_EQ(styleOf("{BreakInheritanceList: BeforeComma, "
                    "BreakBeforeInheritanceComma: false}")
                .BreakInheritanceList,
            IL::BeforeColon);
  EXPECT_EQ(styleOf("{BreakInheritanceList: AfterColon, "
                    "BreakBeforeInheritanceComma: false}")
                .BreakInheritanceList,
            IL::AfterColon);
}

TEST(InheritanceTest, SpaceBeforeInheritanceColon) {
  runOptionTable({
      {"{SpaceBeforeInheritanceColon: false}", kClasses,
       "class Window: public Widget, private Observer {\n"
       "  int x;\n"
       "};\n"
       "class A: B {};\n"
       "template <class T> struct Holder: Base<T>, Other<T, int> {\n"
       "  T t;\n"
       "};\n"
       "enum class E : int { a };\n"
       "struct Bits {\n"
       "  int a : 3;\n"
       "};\n"},
      {"{SpaceBeforeInheritanceColon: true}", "class A: B {};\n",
       "class A : B {};\n"},
      // The constructor initialiser's colon has an option of its own.
      {"{SpaceBeforeInheritanceColon: false}",
       "struct A : B {\n  A() : x(1) {}\n  int x;\n};\n",
       "struct A: B {\n  A() : x(1) {}\n  int x;\n};\n"},
  });
}

}  // namespace
}  // namespace quarn::format
