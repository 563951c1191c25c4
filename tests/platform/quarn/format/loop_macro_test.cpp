// ForEachMacros: macros used as loops are laid out as for loops.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;

constexpr const char* kLoops =
    "void f() {\n"
    "  Q_FOREACH(const QVariant& var, colors) {\n"
    "    use(var);\n"
    "  }\n"
    "  foreach(int *p, ptrs) g(p);\n"
    "  my_each(auto &x, v) { h(x); }\n"
    "}\n";

TEST(LoopMacroTest, ForEachMacros) {
  runOptionTable({
      // By default foreach, Q_FOREACH and BOOST_FOREACH.
      {"{}", kLoops,
       "void f() {\n"
       "  Q_FOREACH (const QVariant &var, colors) {\n"
       "    use(var);\n"
       "  }\n"
       "  foreach (int *p, ptrs) g(p);\n"
       "  my_each(auto &x, v) { h(x); }\n"
       "}\n"},
      // A list of its own replaces them; its loops' bodies are blocks.
      {"{ForEachMacros: [my_each], PointerAlignment: Left}", kLoops,
       "void f() {\n"
       "  Q_FOREACH(const QVariant & var, colors) {\n"
       "    use(var);\n"
       "  }\n"
       "  foreach(int* p, ptrs) g(p);\n"
       "  my_each (auto& x, v) {\n"
       "    h(x);\n"
       "  }\n"
       "}\n"},
      // An empty list: a call.
      {"{ForEachMacros: []}", "void f() {\n  foreach (p, ptrs) g(p);\n}\n",
       "void f() {\n  foreach(p, ptrs) g(p);\n}\n"},
      {"{SpaceBeforeParens: Never}",
       "void f() {\n  foreach (int *p, ptrs) g(p);\n}\n",
       "void f() {\n  foreach(int *p, ptrs) g(p);\n}\n"},
      // Not followed by '(' it is a name like any other.
      {"{}", "int foreach = 1;\n#define foreach(x, v) for (x : v)\n",
       "int foreach = 1;\n#define foreach(x, v) for (x : v)\n"},
  });
  EXPECT_EQ(styleOf("{ForEachMacros: [a, b]}").ForEachMacros,
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quarn::format
