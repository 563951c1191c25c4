// SpaceBeforeCaseColon, SpaceBeforeSquareBrackets, SpaceInEmptyBlock,
// SpacesInConditionalStatement and BitFieldColonSpacing; IndentGotoLabels.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// Holds colons of three sorts (bit field, case label and conditional operator), so a spacing
// option that reaches the wrong one shows up. The field b is written without spaces, which makes
// the default row add them.
constexpr const char* kCode =
    "struct Bits {\n"
    "  int a : 3;\n"
    "  unsigned b:4;\n"
    "  int c[2];\n"
    "};\n"
    "class E {};\n"
    "int g(int x) {\n"
    "  switch (x) {\n"
    "  case 1:\n"
    "    return v[0];\n"
    "  default:\n"
    "    break;\n"
    "  }\n"
    "  auto l = [x](int y) { return y; };\n"
    "  return x ? 1 : 2;\n"
    "}\n"
    "void f() {}\n";

// The second row sets five options in one style, so it also shows that they work side by side. The
// bracket option reaches both the declarator "c [2]" and the subscript "v [0]", and the empty
// block option reaches the class body as well as the function's. The short rows after it take the
// remaining bit field values one at a time: Before gives "a :3", After gives "a: 3".
TEST(MoreSpacesTest, EachOption) {
  runOptionTable({
      // The defaults.
      {"{}", kCode,
       "struct Bits {\n"
       "  int a : 3;\n"
       "  unsigned b : 4;\n"
       "  int c[2];\n"
       "};\n"
       "class E {};\n"
       "int g(int x) {\n"
       "  switch (x) {\n"
       "  case 1:\n"
       "    return v[0];\n"
       "  default:\n"
       "    break;\n"
       "  }\n"
       "  auto l = [x](int y) { return y; };\n"
       "  return x ? 1 : 2;\n"
       "}\n"
       "void f() {}\n"},
      // A lambda's '[' keeps no space, nor does a conditional operator's
      // ':' change.
      {"{SpaceBeforeCaseColon: true, SpaceBeforeSquareBrackets: true, "
       "SpaceInEmptyBlock: true, SpacesInConditionalStatement: true, "
       "BitFieldColonSpacing: None}",
       kCode,
       "struct Bits {\n"
       "  int a:3;\n"
       "  unsigned b:4;\n"
       "  int c [2];\n"
       "};\n"
       "class E { };\n"
       "int g(int x) {\n"
       "  switch ( x ) {\n"
       "  case 1 :\n"
       "    return v [0];\n"
       "  default :\n"
       "    break;\n"
       "  }\n"
       "  auto l = [x](int y) { return y; };\n"
       "  return x ? 1 : 2;\n"
       "}\n"
       "void f() { }\n"},
      {"{BitFieldColonSpacing: Before}", "struct B {\n  int a : 3;\n};\n",
       "struct B {\n  int a :3;\n};\n"},
      {"{BitFieldColonSpacing: After}", "struct B {\n  int a : 3;\n};\n",
       "struct B {\n  int a: 3;\n};\n"},
      {"{BitFieldColonSpacing: Both}", "struct B {\n  int a:3;\n};\n",
       "struct B {\n  int a : 3;\n};\n"},
      {"{SpaceInEmptyBraces: Block}", "void f() {}\n", "void f() { }\n"},
      {"{SpaceInEmptyBraces: Never}", "void f() { }\n", "void f() {}\n"},
      // Access labels are no case labels.
      {"{SpaceBeforeCaseColon: true}", "class A {\npublic:\n  int x;\n};\n",
       "class A {\npublic:\n  int x;\n};\n"},
  });
}

TEST(MoreSpacesTest, IndentGotoLabels) {
  // The label again stands one level left of the statement after it, at column 2 against 4; out,
  // in the function's own body, is thereby at column 0 already.
  constexpr const char* kLabels =
      "void f() {\n  if (x) {\n  again:\n    g();\n  }\nout:\n  h();\n}\n";
  // With true the input comes back unchanged. With false only again moves, to column 0, and the
  // statements around it keep their indentation.
  runOptionTable({
      {"{IndentGotoLabels: true}", kLabels, kLabels},
      {"{IndentGotoLabels: false}", kLabels,
       "void f() {\n  if (x) {\nagain:\n    g();\n  }\nout:\n  h();\n}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
