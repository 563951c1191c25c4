// CompactNamespaces: a namespace holding just one namespace shares its
// lines.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

constexpr const char* kNested =
    "namespace a {\n"
    "namespace b {\n"
    "int x;\n"
    "int y;\n"
    "}\n"
    "}\n"
    "namespace c {\n"
    "namespace d {\n"
    "int z;\n"
    "}\n"
    "int w;\n"
    "}\n"
    "namespace e { namespace f { namespace g {\n"
    "int q;\n"
    "}}}\n";

TEST(CompactNamespaceTest, CompactNamespaces) {
  runOptionTable({
      // Only where nothing but the inner namespace lies between the braces;
      // the closing comment names both.
      {"{CompactNamespaces: true}", kNested,
       "namespace a { namespace b {\n"
       "int x;\n"
       "int y;\n"
       "}} // namespace a::b\n"
       "namespace c {\n"
       "namespace d {\n"
       "int z;\n"
       "}\n"
       "int w;\n"
       "} // namespace c\n"
       "namespace e { namespace f { namespace g {\n"
       "int q;\n"
       "}}}\n"},
      // Indented as one level.
      {"{CompactNamespaces: true, NamespaceIndentation: All, "
       "FixNamespaceComments: false}",
       kNested,
       "namespace a { namespace b {\n"
       "  int x;\n"
       "  int y;\n"
       "}}\n"
       "namespace c {\n"
       "  namespace d {\n"
       "    int z;\n"
       "  }\n"
       "  int w;\n"
       "}\n"
       "namespace e { namespace f { namespace g {\n"
       "  int q;\n"
       "}}}\n"},
      {"{CompactNamespaces: false, FixNamespaceComments: false}", kNested,
       "namespace a {\n"
       "namespace b {\n"
       "int x;\n"
       "int y;\n"
       "}\n"
       "}\n"
       "namespace c {\n"
       "namespace d {\n"
       "int z;\n"
       "}\n"
       "int w;\n"
       "}\n"
       "namespace e {\n"
       "namespace f {\n"
       "namespace g {\n"
       "int q;\n"
       "}\n"
       "}\n"
       "}\n"},
      // Namespace braces on lines of their own: nothing joins.
      {"{CompactNamespaces: true, BreakBeforeBraces: Allman, "
       "FixNamespaceComments: false}",
       "namespace a { namespace b {\nint x;\n}}\n",
       "namespace a\n{\nnamespace b\n{\nint x;\n}\n}\n"},
      // A comment between the braces keeps them apart.
      {"{CompactNamespaces: true, FixNamespaceComments: false}",
       "namespace a {\n// b\nnamespace b {\nint x;\n}\n}\n",
       "namespace a {\n// b\nnamespace b {\nint x;\n}\n}\n"},
  });
}

// A change inside joins only the lines its statements reach.
TEST(CompactNamespaceTest, OnChangedLines) {
  runOptionTable({
      {"{CompactNamespaces: true}", kNested,
       "namespace a { namespace b {\n"
       "int x;\n"
       "int y;\n"
       "}\n"
       "}\n"
       "namespace c {\n"
       "namespace d {\n"
       "int z;\n"
       "}\n"
       "int w;\n"
       "}\n"
       "namespace e { namespace f { namespace g {\n"
       "int q;\n"
       "}}}\n",
       2, 2},
  });
}

}  // namespace
}  // namespace quarn::format
