// AlignAfterOpenBracket, every value: how the contents of a '(' continue.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;
using OB = FormatStyle::OpenBracketBreakingStyle;

// At the limit of 50 used below, the first declaration is too long for one line, as are the second
// one and the if statement; short_call fits.
constexpr const char* kCalls =
    "int value = compute_something(first_argument, second_argument);\n"
    "void declare_function(int first_parameter, int second_parameter);\n"
    "void f() {\n"
    "  if (first_condition_of_the_if && second_condition_of_it) g(x);\n"
    "  short_call(a, b);\n"
    "}\n";

// The control statement and the call that fits are alike in every value.
constexpr const char* kTail =
    "void f() {\n"
    "  if (first_condition_of_the_if &&\n"
    "      second_condition_of_it)\n"
    "    g(x);\n"
    "  short_call(a, b);\n"
    "}\n";

// The head must end with a line break, because the tail is appended directly. Rows take plain
// character pointers, so the results are kept in named strings that outlive the table.
std::string withTail(const char* head) { return std::string(head) + kTail; }

TEST(OpenBracketTest, AlignAfterOpenBracket) {
  // Continuation lines start one past the '(': column 30 after "int value = compute_something("
  // and column 22 after "void declare_function(".
  const std::string align = withTail(
      "int value = compute_something(first_argument,\n"
      "                              second_argument);\n"
      "void declare_function(int first_parameter,\n"
      "                      int second_parameter);\n");
  // Unaligned, a list that fits on the line after its '(' goes there
  // whole; one that does not starts on the line of its '('.
  const std::string dontAlign = withTail(
      "int value = compute_something(\n"
      "    first_argument, second_argument);\n"
      "void declare_function(\n"
      "    int first_parameter, int second_parameter);\n");
  // The same text as for DontAlign, since both lists fit on the line after the '('. The rows with
  // a third parameter tell the two values apart: that list would need 58 columns, so DontAlign
  // starts it on the line of the '(' while AlwaysBreak still breaks first.
  const std::string alwaysBreak = withTail(
      "int value = compute_something(\n"
      "    first_argument, second_argument);\n"
      "void declare_function(\n"
      "    int first_parameter, int second_parameter);\n");
  // The ')' gets a line of its own, indented like the line that holds the '('. The if condition in
  // the tail keeps its aligned form.
  const std::string blockIndent = withTail(
      "int value = compute_something(\n"
      "    first_argument, second_argument\n"
      ");\n"
      "void declare_function(\n"
      "    int first_parameter, int second_parameter\n"
      ");\n");
  // The two nested rows differ by one column of limit. At indent 6, "inner_call(first_argument,
  // second)" ends at 40 columns and its comma makes 41, so it stays whole at 41 and is broken at
  // 40.
  runOptionTable({
      {"{ColumnLimit: 50, AlignAfterOpenBracket: Align}", kCalls,
       align.c_str()},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: true}", kCalls,
       align.c_str()},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: DontAlign}", kCalls,
       dontAlign.c_str()},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: DontAlign}",
       "void declare_function(int first_parameter, int second_parameter, int "
       "third);\n",
       "void declare_function(int first_parameter,\n"
       "    int second_parameter, int third);\n"},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: AlwaysBreak}", kCalls,
       alwaysBreak.c_str()},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: AlwaysBreak}",
       "void declare_function(int first_parameter, int second_parameter, int "
       "third);\n",
       "void declare_function(\n"
       "    int first_parameter, int second_parameter,\n"
       "    int third);\n"},
      {"{ColumnLimit: 50, AlignAfterOpenBracket: BlockIndent}", kCalls,
       blockIndent.c_str()},
      // Nested: each '(' breaks after itself when its contents do not fit.
      {"{ColumnLimit: 41, AlignAfterOpenBracket: BlockIndent}",
       "void f() {\n  outer_call(inner_call(first_argument, second), third);\n}\n",
       "void f() {\n"
       "  outer_call(\n"
       "      inner_call(first_argument, second),\n"
       "      third\n"
       "  );\n"
       "}\n"},
      // What follows the ')' on its line counts: the ',' here.
      {"{ColumnLimit: 40, AlignAfterOpenBracket: BlockIndent}",
       "void f() {\n  outer_call(inner_call(first_argument, second), third);\n}\n",
       "void f() {\n"
       "  outer_call(\n"
       "      inner_call(\n"
       "          first_argument, second\n"
       "      ),\n"
       "      third\n"
       "  );\n"
       "}\n"},
  });
  // The single option in the configuration is stored in two fields, one for where to break and one
  // for whether to align.
  EXPECT_EQ(styleOf("{AlignAfterOpenBracket: AlwaysBreak}").OpenBracketBreaking,
            OB::Always);
  // BlockIndent has to clear the alignment flag.
  EXPECT_FALSE(styleOf("{AlignAfterOpenBracket: BlockIndent}").AlignAfterOpenBracket);
  EXPECT_EQ(styleOf("{AlignAfterOpenBracket: Align}").OpenBracketBreaking,
            OB::AsNeeded);
}

}  // namespace
}  // namespace quarn::format
