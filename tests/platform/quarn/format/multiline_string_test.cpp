// AlwaysBreakBeforeMultilineStrings: adjacent string literals that span
// lines start a line of their own; without it they stay after the '=' and
// line up under the first.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

constexpr const char* kStrings =
    "void f() {\n"
    "  const char* text = \"the first part of a long message, \"\n"
    "                     \"and the second part of it\";\n"
    "  call(\"short\" \"strings\");\n"
    "}\n";

TEST(MultilineStringTest, AlwaysBreakBeforeMultilineStrings) {
  runOptionTable({
      {"{AlwaysBreakBeforeMultilineStrings: true}", kStrings,
       "void f() {\n"
       "  const char *text =\n"
       "      \"the first part of a long message, \" \"and the second part of "
       "it\";\n"
       "  call(\"short\" \"strings\");\n"
       "}\n"},
      {"{AlwaysBreakBeforeMultilineStrings: false}", kStrings,
       "void f() {\n"
       "  const char *text = \"the first part of a long message, \"\n"
       "                     \"and the second part of it\";\n"
       "  call(\"short\" \"strings\");\n"
       "}\n"},
      {"{BasedOnStyle: Google, AlwaysBreakBeforeMultilineStrings: false}",
       kStrings,
       "void f() {\n"
       "  const char* text = \"the first part of a long message, \"\n"
       "                     \"and the second part of it\";\n"
       "  call(\"short\" \"strings\");\n"
       "}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
