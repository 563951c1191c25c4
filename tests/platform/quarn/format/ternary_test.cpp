// BreakBeforeTernaryOperators: where a conditional expression breaks.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

constexpr const char* kConditional =
    "int value = some_condition_that_is_long ? first_result_value_here : "
    "second_result_value_there;\n"
    "void f() {\n"
    "  for (auto x : v) g(x ? a : b);\n"
    "}\n"
    "class A : B {};\n";

TEST(TernaryTest, BreakBeforeTernaryOperators) {
  runOptionTable({
      // Broken before, the branches go a step right of the condition.
      {"{ColumnLimit: 50, BreakBeforeTernaryOperators: true}", kConditional,
       "int value = some_condition_that_is_long\n"
       "                ? first_result_value_here\n"
       "                : second_result_value_there;\n"
       "void f() {\n"
       "  for (auto x : v) g(x ? a : b);\n"
       "}\n"
       "class A : B {};\n"},
      // The colons of a range-for and a class head are not the operator's.
      {"{ColumnLimit: 50, BreakBeforeTernaryOperators: false}", kConditional,
       "int value = some_condition_that_is_long ?\n"
       "    first_result_value_here :\n"
       "    second_result_value_there;\n"
       "void f() {\n"
       "  for (auto x : v) g(x ? a : b);\n"
       "}\n"
       "class A : B {};\n"},
      // Nested: each ':' pairs with the nearest '?' before it.
      {"{ColumnLimit: 12, BreakBeforeTernaryOperators: false}",
       "x = a ? b ? c : d : e;\n", "x = a ? b ?\n    c : d :\n    e;\n"},
  });
}

}  // namespace
}  // namespace quarn::format
