// ReferenceAlignment: where '&' and '&&' of a declarator go, apart from '*'.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// Already laid out as the first case expects, so that case passes only when nothing moves. The '*'
// declarators stand beside references as a variable, parameters, a structured binding and a pack,
// since a rule may reach one of these and miss another.
constexpr const char* kDeclarators =
    "int *p;\n"
    "int &r = x;\n"
    "void f(const std::string &s, char *c, T &&t);\n"
    "auto &[a, b] = pair;\n"
    "template <class... Args> void g(Args &&...args);\n";

TEST(ReferenceAlignmentTest, EveryValue) {
  // The pack shows the values apart best: Left writes "Args&&... args", Right "Args &&...args" and
  // Middle "Args &&... args", where the space after the '&&' moves behind the dots.
  runOptionTable({
      {"{ReferenceAlignment: Pointer}", kDeclarators, kDeclarators},
      {"{ReferenceAlignment: Left}", kDeclarators,
       "int *p;\n"
       "int& r = x;\n"
       "void f(const std::string& s, char *c, T&& t);\n"
       "auto& [a, b] = pair;\n"
       "template <class... Args> void g(Args&&... args);\n"},
      {"{PointerAlignment: Left, ReferenceAlignment: Right}", kDeclarators,
       "int* p;\n"
       "int &r = x;\n"
       "void f(const std::string &s, char* c, T &&t);\n"
       "auto &[a, b] = pair;\n"
       "template <class... Args> void g(Args &&...args);\n"},
      {"{ReferenceAlignment: Middle}", kDeclarators,
       "int *p;\n"
       "int & r = x;\n"
       "void f(const std::string & s, char *c, T && t);\n"
       "auto & [a, b] = pair;\n"
       "template <class... Args> void g(Args &&... args);\n"},
      // Pointer follows PointerAlignment, Left here.
      {"{PointerAlignment: Left, ReferenceAlignment: Pointer}",
       "int &r = x;\nchar *c;\n", "int& r = x;\nchar* c;\n"},
  });
}

}  // namespace
}  // namespace quarn::format
