// AlwaysBreakAfterReturnType, AlwaysBreakAfterDefinitionReturnType and
// IndentWrappedFunctionNames: where a function's name goes after its
// return type.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// The mix separates the two things the values ask: declaration or definition, and top level or
// inside a class. Functions in a namespace still count as top level. "Foo bar(1, 2);" has the
// shape of a type and a function name but is a variable in a body, so it stays whole under every
// value.
constexpr const char* kFunctions =
    "int f(int a);\n"
    "static const char *name(void) { return \"x\"; }\n"
    "namespace n {\n"
    "std::vector<int> values() {\n"
    "  return {};\n"
    "}\n"
    "} // namespace n\n"
    "struct S {\n"
    "  int get() const { return x; }\n"
    "  void set(int v);\n"
    "  int x;\n"
    "};\n"
    "void g() {\n"
    "  Foo bar(1, 2);\n"
    "}\n"
    "template <class T> T twice(T v);\n";

TEST(ReturnTypeTest, AlwaysBreakAfterReturnType) {
  // All splits seven functions. TopLevel leaves the members get and set alone, AllDefinitions
  // leaves the declarations f, set and twice, and TopLevelDefinitions leaves f, get, set and
  // twice. Where twice is split, its template header moves to a line of its own as well, giving
  // three lines; where it is not, header and declaration stay on one line. In "static const char
  // *" the star belongs to the return type and stays on the upper line.
  runOptionTable({
      {"{AlwaysBreakAfterReturnType: None}", kFunctions, kFunctions},
      {"{AlwaysBreakAfterReturnType: All}", kFunctions,
       "int\n"
       "f(int a);\n"
       "static const char *\n"
       "name(void) { return \"x\"; }\n"
       "namespace n {\n"
       "std::vector<int>\n"
       "values() {\n"
       "  return {};\n"
       "}\n"
       "} // namespace n\n"
       "struct S {\n"
       "  int\n"
       "  get() const { return x; }\n"
       "  void\n"
       "  set(int v);\n"
       "  int x;\n"
       "};\n"
       "void\n"
       "g() {\n"
       "  Foo bar(1, 2);\n"
       "}\n"
       "template <class T>\n"
       "T\n"
       "twice(T v);\n"},
      {"{AlwaysBreakAfterReturnType: TopLevel}", kFunctions,
       "int\n"
       "f(int a);\n"
       "static const char *\n"
       "name(void) { return \"x\"; }\n"
       "namespace n {\n"
       "std::vector<int>\n"
       "values() {\n"
       "  return {};\n"
       "}\n"
       "} // namespace n\n"
       "struct S {\n"
       "  int get() const { return x; }\n"
       "  void set(int v);\n"
       "  int x;\n"
       "};\n"
       "void\n"
       "g() {\n"
       "  Foo bar(1, 2);\n"
       "}\n"
       "template <class T>\n"
       "T\n"
       "twice(T v);\n"},
      {"{AlwaysBreakAfterReturnType: AllDefinitions}", kFunctions,
       "int f(int a);\n"
       "static const char *\n"
       "name(void) { return \"x\"; }\n"
       "namespace n {\n"
       "std::vector<int>\n"
       "values() {\n"
       "  return {};\n"
       "}\n"
       "} // namespace n\n"
       "struct S {\n"
       "  int\n"
       "  get() const { return x; }\n"
       "  void set(int v);\n"
       "  int x;\n"
       "};\n"
       "void\n"
       "g() {\n"
       "  Foo bar(1, 2);\n"
       "}\n"
       "template <class T> T twice(T v);\n"},
      {"{AlwaysBreakAfterReturnType: TopLevelDefinitions}", kFunctions,
       "int f(int a);\n"
       "static const char *\n"
       "name(void) { return \"x\"; }\n"
       "namespace n {\n"
       "std::vector<int>\n"
       "values() {\n"
       "  return {};\n"
       "}\n"
       "} // namespace n\n"
       "struct S {\n"
       "  int get() const { return x; }\n"
       "  void set(int v);\n"
       "  int x;\n"
       "};\n"
       "void\n"
       "g() {\n"
       "  Foo bar(1, 2);\n"
       "}\n"
       "template <class T> T twice(T v);\n"},
  });
}

// The older option counts where the newer one is None.
TEST(ReturnTypeTest, AlwaysBreakAfterDefinitionReturnType) {
  // One function for each answer the older option can give: f is only declared, get is defined in
  // a class and g is defined at top level. The option speaks of definitions, so f stays on one
  // line unless the newer option splits it.
  constexpr const char* kTwo =
      "int f(int a);\n"
      "struct S {\n"
      "  int get() { return 1; }\n"
      "};\n"
      "int g() { return 2; }\n";
  // In the case with both options set, f and get are split although TopLevel of the older option
  // would leave them, which shows that All of the newer one decides. The GNU case reaches the same
  // behaviour through a preset: g is split as a definition, f is not, and both get a space before
  // '('.
  runOptionTable({
      {"{AlwaysBreakAfterDefinitionReturnType: None}", kTwo, kTwo},
      {"{AlwaysBreakAfterDefinitionReturnType: All}", kTwo,
       "int f(int a);\n"
       "struct S {\n"
       "  int\n"
       "  get() { return 1; }\n"
       "};\n"
       "int\n"
       "g() { return 2; }\n"},
      {"{AlwaysBreakAfterDefinitionReturnType: TopLevel}", kTwo,
       "int f(int a);\n"
       "struct S {\n"
       "  int get() { return 1; }\n"
       "};\n"
       "int\n"
       "g() { return 2; }\n"},
      {"{AlwaysBreakAfterDefinitionReturnType: TopLevel, "
       "AlwaysBreakAfterReturnType: All}",
       kTwo,
       "int\n"
       "f(int a);\n"
       "struct S {\n"
       "  int\n"
       "  get() { return 1; }\n"
       "};\n"
       "int\n"
       "g() { return 2; }\n"},
      {"{BasedOnStyle: GNU}", "int g(void) { return 2; }\nint f(void);\n",
       "int\ng (void) { return 2; }\nint f (void);\n"},
  });
}

// A return type spelled like a macro, alone on its line, stays the
// function's; a macro line followed by another macro stays apart.
TEST(ReturnTypeTest, ReturnTypesSpelledLikeMacros) {
  // The first case writes HRESULT and DWORD alone on their lines, so the second pass of the table
  // meets the very shape it must not mistake for a macro line. The last case starts from that
  // shape and joins it under None, which can only happen when both lines are read as one
  // declaration.
  runOptionTable({
      {"{AlwaysBreakAfterReturnType: All}",
       "HRESULT Widget::Paint(int x);\nDWORD count();\nQ_DECLARE\nQ_NEXT(x)\n",
       "HRESULT\nWidget::Paint(int x);\nDWORD\ncount();\nQ_DECLARE\nQ_NEXT(x)\n"},
      // An export macro before the type is no return type.
      {"{AlwaysBreakAfterReturnType: All}", "PLOTKIT_API Result Load(long x);\n",
       "PLOTKIT_API Result\nLoad(long x);\n"},
      {"{AlwaysBreakAfterReturnType: None}", "HRESULT\nWidget::Paint(int x);\n",
       "HRESULT Widget::Paint(int x);\n"},
  });
}

// The indent of a wrapped name is four columns on top of the declaration's own: f goes to column
// 4, and set, already two columns deep in its struct, to column 6.
// IndentFunctionDeclarationAfterType is another spelling that gives the same result.
TEST(ReturnTypeTest, IndentWrappedFunctionNames) {
  // In the last two cases nothing forces a break after the return type; the limit does. The type
  // takes 36 columns and the name with its '(' would end at column 52, so no break among the
  // parameters could keep the first line within 40.
  runOptionTable({
      {"{AlwaysBreakAfterReturnType: All, IndentWrappedFunctionNames: true}",
       "int f(int a);\nstruct S {\n  void set(int v);\n};\n",
       "int\n    f(int a);\nstruct S {\n  void\n      set(int v);\n};\n"},
      {"{AlwaysBreakAfterReturnType: TopLevelDefinitions, "
       "IndentFunctionDeclarationAfterType: true}",
       "int f() { return 1; }\n", "int\n    f() { return 1; }\n"},
      // A return type too long to share a line with the name.
      {"{ColumnLimit: 40, IndentWrappedFunctionNames: true}",
       "std::unordered_map<std::string, int> table_of_names(int a);\n",
       "std::unordered_map<std::string, int>\n"
       "    table_of_names(int a);\n"},
      {"{ColumnLimit: 40, IndentWrappedFunctionNames: false}",
       "std::unordered_map<std::string, int> table_of_names(int a);\n",
       "std::unordered_map<std::string, int>\n"
       "table_of_names(int a);\n"},
  });
}

}  // namespace
}  // namespace quarn::format
