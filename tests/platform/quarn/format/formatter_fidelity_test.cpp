// Golden tables of code as a project formatted in a preset writes it: each
// case formatted whole must come out exactly as written (already formatted
// code stays byte-identical), or as the expected text when it is given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format {
namespace {

using testing::wholeFile;
using S = FormatStyle;

struct Case {
  const char* Name;
  const char* Preset;
  std::function<void(FormatStyle&)> Configure;
  const char* Input;
  const char* Expected;  // null: the input itself
};

void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    FormatStyle style;
    ASSERT_TRUE(getPredefinedStyle(c.Preset, &style)) << c.Name;
    if (c.Configure) c.Configure(style);
    std::string_view input = c.Input;
    std::string expected = c.Expected ? c.Expected : c.Input;
    std::string out =
        reformatChangedLines(input, {wholeFile(input)}, style, "t.cpp");
    EXPECT_EQ(out, expected) << c.Name << " (" << c.Preset << ")";
    std::string again =
        reformatChangedLines(out, {wholeFile(out)}, style, "t.cpp");
    EXPECT_EQ(again, out) << c.Name << " (" << c.Preset << ", again)";
  }
}

TEST(FormatterFidelityTest, BinaryOperatorsEndTheLineUnlessTheStyleBreaksBefore) {
  const char* returned =
      "bool f() {\n"
      "  return first_condition_of_the_long_test && second_condition_of_the_long_test "
      "&& c;\n"
      "}\n";
  runTable({
      {"a break after the operator, operands aligned", "Google", nullptr,
       returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "         second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"the same in VOLN", "VOLN", nullptr, returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "         second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"GNU breaks before the operator, aligned with the operand", "GNU",
       nullptr, returned,
       "bool f ()\n"
       "{\n"
       "  return first_condition_of_the_long_test && second_condition_of_the_long_test\n"
       "         && c;\n"
       "}\n"},
      {"a condition broken after '||'", "Chromium", nullptr,
       "void f() {\n"
       "  if (node.child_lookup_ != -1 && node.child_lookup_ * 256 >\n"
       "                                      static_cast<int>(size - 256)) {\n"
       "    g();\n"
       "  }\n"
       "}\n",
       "void f() {\n"
       "  if (node.child_lookup_ != -1 &&\n"
       "      node.child_lookup_ * 256 > static_cast<int>(size - 256)) {\n"
       "    g();\n"
       "  }\n"
       "}\n"},
      {"an initialiser continues under its first operand", "Mozilla", nullptr,
       "int total_of_everything = first_value_of_the_sum + "
       "second_value_of_the_sum +\n"
       "                          third_value_of_the_sum + fourth_value;\n",
       nullptr},
      {"NonAssignment still ends the line with '='", "Google",
       [](S& s) {
         s.BreakBeforeBinaryOperators =
             S::BinaryOperatorBreakingStyle::NonAssignment;
       },
       "void f() {\n"
       "  auto the_first_value_of_the_computation =\n"
       "      compute_the_value_of_the_thing(argument) + 1;\n"
       "  int x = first_value_of_the_sum_of_all_parts\n"
       "          + second_value_of_the_sum_of_all_parts;\n"
       "}\n",
       nullptr},
      {"All breaks before '=' too", "Google",
       [](S& s) {
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "void f() {\n"
       "  auto the_first_value_of_the_computation\n"
       "      = compute_the_value_of_the_thing(argument) + 1;\n"
       "}\n",
       nullptr},
      {"a stream's '<<' starts the continuation line", "Google", nullptr,
       "void f() {\n"
       "  std::cout << \"the first part of the message\" << value_of_it << \"and\"\n"
       "            << \"the rest\";\n"
       "}\n",
       nullptr},
      {"operands at the continuation indent when not aligned", "Google",
       [](S& s) { s.AlignOperands = S::OperandAlignmentStyle::DontAlign; },
       returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "      second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"a break at '=' only when the right-hand side then fits", "Google",
       nullptr,
       "void f() {\n"
       "  auto exact_ext_type =\n"
       "      internal::checked_pointer_cast<extension::UuidType>(ext_type);\n"
       "  int x = first_operand_of_the_sum_expression +\n"
       "          second_operand_of_the_sum_expression + c;\n"
       "}\n",
       nullptr},
  });
}

}  // namespace
}  // namespace quarn::format
