// IndentAccessModifiers: access labels a level of their own.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// The input has no indentation at all, so each leading space in the expected texts comes from the
// formatter. D sits inside C to show levels adding up, and P has no label.
constexpr const char* kClasses =
    "class C {\n"
    "class D {\n"
    "void bar();\n"
    "protected:\n"
    "D();\n"
    "};\n"
    "public:\n"
    "C();\n"
    "};\n"
    "struct P {\n"
    "int x;\n"
    "};\n";

TEST(AccessModifierTest, IndentAccessModifiers) {
  // With the option on, a label stands 2 columns in from its class and a member 4: D at 4 has its
  // label at 6 and its members at 8.
  runOptionTable({
      {"{IndentAccessModifiers: false}", kClasses,
       "class C {\n"
       "  class D {\n"
       "    void bar();\n"
       "  protected:\n"
       "    D();\n"
       "  };\n"
       "public:\n"
       "  C();\n"
       "};\n"
       "struct P {\n"
       "  int x;\n"
       "};\n"},
      // Members two levels in with or without labels; the offset aside.
      {"{IndentAccessModifiers: true, AccessModifierOffset: -4}", kClasses,
       "class C {\n"
       "    class D {\n"
       "        void bar();\n"
       "      protected:\n"
       "        D();\n"
       "    };\n"
       "  public:\n"
       "    C();\n"
       "};\n"
       "struct P {\n"
       "    int x;\n"
       "};\n"},
  });
}

}  // namespace
}  // namespace quarn::format
