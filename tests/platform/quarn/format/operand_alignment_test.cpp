// AlignOperands: where the lines of a broken binary expression continue.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// The sum starts at column 12 and the returned condition at column 9, so alignment to the first
// operand can be told from a fixed indent in both.
constexpr const char* kExpressions =
    "int total = first_quantity_of_things + second_quantity_of_things + "
    "third_one;\n"
    "bool f() {\n"
    "  return first_condition_of_it && second_condition_of_it || "
    "third_condition;\n"
    "}\n";

// AlignAfterOperator moves the operator left by its own width plus a blank, so "+ " starts at 10
// to bring its operand to 12, and "&& " at 6 for 9. That also changes what fits: the sum's second
// line is exactly 50 columns there, but 52 with Align, which therefore breaks once more before
// third_one. DontAlign indents by 4 from the statement, which in the function body is column 6
// too, so only the sum tells it from AlignAfterOperator. Joining the last two conditions there
// would take 51 columns.
TEST(OperandAlignmentTest, AlignOperands) {
  runOptionTable({
      {"{ColumnLimit: 50, BreakBeforeBinaryOperators: All, AlignOperands: "
       "Align}",
       kExpressions,
       "int total = first_quantity_of_things\n"
       "            + second_quantity_of_things\n"
       "            + third_one;\n"
       "bool f() {\n"
       "  return first_condition_of_it\n"
       "         && second_condition_of_it\n"
       "         || third_condition;\n"
       "}\n"},
      // The operator left of the operands, which line up after it.
      {"{ColumnLimit: 50, BreakBeforeBinaryOperators: All, AlignOperands: "
       "AlignAfterOperator}",
       kExpressions,
       "int total = first_quantity_of_things\n"
       "          + second_quantity_of_things + third_one;\n"
       "bool f() {\n"
       "  return first_condition_of_it\n"
       "      && second_condition_of_it\n"
       "      || third_condition;\n"
       "}\n"},
      {"{ColumnLimit: 50, BreakBeforeBinaryOperators: All, AlignOperands: "
       "DontAlign}",
       kExpressions,
       "int total = first_quantity_of_things\n"
       "    + second_quantity_of_things + third_one;\n"
       "bool f() {\n"
       "  return first_condition_of_it\n"
       "      && second_condition_of_it\n"
       "      || third_condition;\n"
       "}\n"},
      // Lines that end with the operator align as with Align.
      {"{ColumnLimit: 50, AlignOperands: AlignAfterOperator}", kExpressions,
       "int total = first_quantity_of_things +\n"
       "            second_quantity_of_things + third_one;\n"
       "bool f() {\n"
       "  return first_condition_of_it &&\n"
       "         second_condition_of_it ||\n"
       "         third_condition;\n"
       "}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
