// UseTab: which whitespace at the start of a line is tabs.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// The input is indented by two spaces and its call runs past 60 columns, so every row must both
// re-indent and break the line. The broken call gives a continuation line, the only line on which
// the tab-using values differ.
constexpr const char* kBlock =
    "void f() {\n"
    "  if (x) {\n"
    "    int value = compute_something(first_argument, second_argument, "
    "third_one);\n"
    "  }\n"
    "}\n";

TEST(UseTabTest, EveryValue) {
  // Block depth is tabs and the rest is spaces: the arguments stand at column 12, reached by two
  // tabs for the block and four spaces for the continuation.
  const char* blockOnly =
      "void f() {\n"
      "\tif (x) {\n"
      "\t\tint value = compute_something(\n"
      "\t\t    first_argument, second_argument, third_one);\n"
      "\t}\n"
      "}\n";
  // Here the continuation is tabs too, so column 12 is three tabs of width 4.
  const char* allLeading =
      "void f() {\n"
      "\tif (x) {\n"
      "\t\tint value = compute_something(\n"
      "\t\t\tfirst_argument, second_argument, third_one);\n"
      "\t}\n"
      "}\n";
  runOptionTable({
      {"{UseTab: Never, TabWidth: 4, IndentWidth: 4, ColumnLimit: 60}", kBlock,
       "void f() {\n"
       "    if (x) {\n"
       "        int value = compute_something(\n"
       "            first_argument, second_argument, third_one);\n"
       "    }\n"
       "}\n"},
      {"{UseTab: ForIndentation, TabWidth: 4, IndentWidth: 4, ColumnLimit: 60}",
       kBlock, blockOnly},
      {"{UseTab: AlignWithSpaces, TabWidth: 4, IndentWidth: 4, ColumnLimit: "
       "60}",
       kBlock, blockOnly},
      {"{UseTab: ForContinuationAndIndentation, TabWidth: 4, IndentWidth: 4, "
       "ColumnLimit: 60}",
       kBlock, allLeading},
      {"{UseTab: Always, TabWidth: 4, IndentWidth: 4, ColumnLimit: 60}", kBlock,
       allLeading},
  });
}

}  // namespace
}  // namespace quarn::format
