// SpaceBeforeParens, every value it tells apart.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// Holds each kind of parenthesis the values treat differently: functions and calls with and
// without arguments, a control statement, a loop macro and sizeof.
constexpr const char* kParens =
    "void f(int a);\n"
    "void g();\n"
    "void h() {\n"
    "  if (a) f(1);\n"
    "  g();\n"
    "  foreach (x, v) f(x);\n"
    "  auto s = sizeof(int);\n"
    "}\n";

TEST(SpaceBeforeParensTest, EveryValue) {
  // Neighbouring values differ in few places. ControlStatementsExceptControlMacros changes only
  // the foreach line of ControlStatements, and Always adds to NonEmptyParentheses only the three
  // empty pairs of g, h and the call of g. Never takes the space even from the if. The sizeof
  // follows the calls, not the control statements.
  runOptionTable({
      {"{SpaceBeforeParens: ControlStatements}", kParens, kParens},
      {"{SpaceBeforeParens: ControlStatementsExceptControlMacros}", kParens,
       "void f(int a);\n"
       "void g();\n"
       "void h() {\n"
       "  if (a) f(1);\n"
       "  g();\n"
       "  foreach(x, v) f(x);\n"
       "  auto s = sizeof(int);\n"
       "}\n"},
      {"{SpaceBeforeParens: NonEmptyParentheses}", kParens,
       "void f (int a);\n"
       "void g();\n"
       "void h() {\n"
       "  if (a) f (1);\n"
       "  g();\n"
       "  foreach (x, v) f (x);\n"
       "  auto s = sizeof (int);\n"
       "}\n"},
      {"{SpaceBeforeParens: Always}", kParens,
       "void f (int a);\n"
       "void g ();\n"
       "void h () {\n"
       "  if (a) f (1);\n"
       "  g ();\n"
       "  foreach (x, v) f (x);\n"
       "  auto s = sizeof (int);\n"
       "}\n"},
      {"{SpaceBeforeParens: Never}", kParens,
       "void f(int a);\n"
       "void g();\n"
       "void h() {\n"
       "  if(a) f(1);\n"
       "  g();\n"
       "  foreach(x, v) f(x);\n"
       "  auto s = sizeof(int);\n"
       "}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
