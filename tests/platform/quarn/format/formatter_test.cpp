// Golden tests of the formatter: one table per option, each case an input,
// the lines that changed, and the expected output.
#include "platform/quarn/format/formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format {
namespace {

using testing::linesRange;
using testing::wholeFile;
using S = FormatStyle;

// One row of a golden table. runTable applies Configure to a default style, turns the two line
// numbers into a range of Input, formats, and compares the complete output with Expected. The
// strings are plain pointers, so they must outlive the runTable call; the tables pass literals or
// locals of the test that point to literals.
struct Case {
  const char* Name;
  // A nullptr here becomes an empty std::function, which runTable tests for before calling. Such a
  // row therefore runs with the default style.
  std::function<void(FormatStyle&)> Configure;
  const char* Input;
  unsigned FirstLine;  // changed lines, 1-based; 0: the whole file
  // Inclusive, so the pair 2, 2 marks the second line alone. It is not read when FirstLine is 0.
  unsigned LastLine;
  // The text of the whole output, not just of the changed lines. That is how a row also proves
  // that lines outside its range came back exactly as written.
  const char* Expected;
};

// Runs each row on its own and reports mismatches with EXPECT, so one failing row does not hide
// the results of those after it. The row's Name is the only thing in a failure message that tells
// which row it was, so keep names distinct within a table.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Built anew for each row. An option set by one Configure must not carry over, because later
    // rows state only how they differ from the defaults.
    FormatStyle style;
    if (c.Configure) c.Configure(style);
    std::string_view input = c.Input;
    tooling::ChangedRange range = c.FirstLine == 0
                                      ? wholeFile(input)
                                      : linesRange(input, c.FirstLine,
                                                   c.LastLine);
    // The file name matters: the formatter decides by it whether to touch the text at all, and an
    // include of a header with the same stem is sorted first. A row whose Input includes a "t.h"
    // would meet that second rule.
    std::string out = reformatChangedLines(input, {range}, style, "t.cpp");
    EXPECT_EQ(out, c.Expected) << c.Name;
    // Formatting the result again changes nothing.
    std::string again = reformatChangedLines(out, {wholeFile(out)}, style,
                                             "t.cpp");
    // Only a whole-file row can promise a fixed point here. After a partial run the lines outside
    // the range may still be badly laid out, and the second pass covers the whole file. In the
    // first Indentation row "int y = 2;" stays at column 6 and a whole-file pass would move it to
    // column 2.
    if (c.FirstLine == 0) {
      EXPECT_EQ(again, out) << c.Name << " (again)";
    }
  }
}

// Indentation follows from nesting depth times IndentWidth, not from the columns found in the
// input. The rows with directives check how depth is counted across branches: in "#if X / void f()
// { / #else / void f(int) { / #endif" both branches open a brace, yet body() lands at depth 1 and
// "int after;" at depth 0. Counting both braces would leave the rest of the file one level too
// deep.
TEST(FormatterIndentTest, Indentation) {
  runTable({
      {"IndentWidth 2 on the changed line only", nullptr,
       "void f() {\nint x = 1;\n      int y = 2;\n}\n", 2, 2,
       "void f() {\n  int x = 1;\n      int y = 2;\n}\n"},
      {"IndentWidth 4", [](S& s) { s.IndentWidth = 4; },
       "void f() {\nif (x) {\ny();\n}\n}\n", 0, 0,
       "void f() {\n    if (x) {\n        y();\n    }\n}\n"},
      {"UseTab ForIndentation",
       [](S& s) {
         // With both widths at 4, one level is exactly one tab, so y() at depth 2 needs 8 columns
         // and gets two tabs with no spaces left over.
         s.IndentWidth = 4;
         s.TabWidth = 4;
         s.UseTab = S::UseTabStyle::ForIndentation;
       },
       "void f() {\n  if (x) {\n  y();\n  }\n}\n", 0, 0,
       "void f() {\n\tif (x) {\n\t\ty();\n\t}\n}\n"},
      {"UseTab Always fills with tabs then spaces",
       [](S& s) {
         // The widths differ on purpose, so that a level is not a whole number of tabs. Depth 1 is
         // 6 columns, less than a tab, and is written as six spaces. Depth 2 is 12 columns,
         // written as one tab for the first 8 and four spaces for the rest.
         s.IndentWidth = 6;
         s.TabWidth = 8;
         s.UseTab = S::UseTabStyle::Always;
       },
       "void f() {\nif (x) {\ny();\n}\n}\n", 0, 0,
       "void f() {\n      if (x) {\n\t    y();\n      }\n}\n"},
      {"UseTab Never", [](S& s) { s.TabWidth = 2; },
       "void f() {\n\t\ty();\n}\n", 2, 2, "void f() {\n  y();\n}\n"},
      {"unbraced bodies are indented one level",
       nullptr,
       "int f(int a) {\nif (a)\nreturn 1;\nelse\nreturn 2;\nwhile (a)\n--a;\n"
       "return a;\n}\n",
       0, 0,
       "int f(int a) {\n  if (a)\n    return 1;\n  else\n    return 2;\n"
       "  while (a)\n    --a;\n  return a;\n}\n"},
      {"a body on the head's line stays there", nullptr,
       "void f() {\nif (a)   return;\n}\n", 2, 2,
       "void f() {\n  if (a) return;\n}\n"},
      {"preprocessor lines keep their place", nullptr,
       "void f() {\n#if X\n  #define Y 1  \n#endif\n  g();\n}\n", 0, 0,
       "void f() {\n#if X\n  #define Y 1\n#endif\n  g();\n}\n"},
      {"each preprocessor branch starts from the nesting at #if", nullptr,
       "#if X\nvoid f() {\n#else\nvoid f(int) {\n#endif\nbody();\n}\n"
       "int after;\n",
       0, 0,
       "#if X\nvoid f() {\n#else\nvoid f(int) {\n#endif\n  body();\n}\n"
       "int after;\n"},
      {"an anonymous struct after specifiers is a block", nullptr,
       "static const struct {\nint a;\n} k = {1};\n", 0, 0,
       "static const struct {\n  int a;\n} k = {1};\n"},
      {"a statement cut by a directive keeps its layout", nullptr,
       "void f() {\n  g(a,\n#ifdef X\n      b ,\n#endif\n      c);\n"
       "h( );\n}\n",
       0, 0,
       "void f() {\n  g(a,\n#ifdef X\n      b ,\n#endif\n      c);\n"
       "  h();\n}\n"},
      {"a macro alone on its line stays alone", nullptr,
       "class A {\nQ_OBJECT\nDISALLOW_COPY(A)\nint x;\n};\n", 0, 0,
       "class A {\n  Q_OBJECT\n  DISALLOW_COPY(A)\n  int x;\n};\n"},
      {"a lambda at file scope is not indented from its own '['", nullptr,
       "    auto f = [](int x) {\n  return x;\n};\n", 0, 0,
       "auto f = [](int x) {\n  return x;\n};\n"},
      {"standalone comments take the block's indentation", nullptr,
       "void f() {\n      // why\n  g();\n}\n", 2, 2,
       "void f() {\n  // why\n  g();\n}\n"},
  });
}

// The same 45-column statement is broken under a limit of 30 with two continuation widths, and the
// width changes how many lines are needed, not just where they start.
TEST(FormatterIndentTest, ContinuationIndentWidth) {
  runTable({
      {"continuation after a break at a binary operator",
       [](S& s) {
         // "int x = aaaaaaaaaa +" takes 20 columns, and the next operand would bring it to 31, so
         // the first break falls there. Indented by 4, the remaining two operands end at column 28
         // and share a line.
         s.ColumnLimit = 30;
         s.ContinuationIndentWidth = 4;
         // Without this the operand after the break would line up under the first one, at column 8
         // behind "int x = ", and ContinuationIndentWidth would have no say in the result.
         s.AlignOperands = S::OperandAlignmentStyle::DontAlign;
       },
       "int x = aaaaaaaaaa + bbbbbbbbbb + cccccccccc;\n", 0, 0,
       "int x = aaaaaaaaaa +\n    bbbbbbbbbb + cccccccccc;\n"},
      {"ContinuationIndentWidth 8",
       [](S& s) {
         s.ColumnLimit = 30;
         // Four more columns of indent push the two remaining operands from 28 to 32 columns, past
         // the limit of 30, so a second break is needed and the statement takes three lines.
         s.ContinuationIndentWidth = 8;
         s.AlignOperands = S::OperandAlignmentStyle::DontAlign;
       },
       "int x = aaaaaaaaaa + bbbbbbbbbb + cccccccccc;\n", 0, 0,
       "int x = aaaaaaaaaa +\n        bbbbbbbbbb +\n        cccccccccc;\n"},
  });
}

// The offset is added to the column of the class members, which is 2 with the default IndentWidth.
// So -2 puts the label at column 0, -1 at column 1 and 0 at column 2. With -8 the sum would be -6,
// and the label stops at column 0 instead.
TEST(FormatterIndentTest, AccessModifierOffset) {
  // One label starts at column 0 and the other at column 3. Both must end up in the same column,
  // which shows that the label's old place does not count.
  const char* input = "class A {\npublic:\nint a;\n   private:\nint b;\n};\n";
  runTable({
      {"-2", [](S& s) { s.AccessModifierOffset = -2; }, input, 0, 0,
       "class A {\npublic:\n  int a;\nprivate:\n  int b;\n};\n"},
      {"-1", [](S& s) { s.AccessModifierOffset = -1; }, input, 0, 0,
       "class A {\n public:\n  int a;\n private:\n  int b;\n};\n"},
      {"0", [](S& s) { s.AccessModifierOffset = 0; }, input, 0, 0,
       "class A {\n  public:\n  int a;\n  private:\n  int b;\n};\n"},
      {"never left of column 0",
       [](S& s) { s.AccessModifierOffset = -8; }, input, 0, 0,
       "class A {\npublic:\n  int a;\nprivate:\n  int b;\n};\n"},
  });
}

// The option moves the labels and, with them, the statements below. When false, labels share
// column 2 with the switch and statements sit at 4; when true, they sit at 4 and 6. The brace that
// closes the switch stays at column 2 either way, and the one that closes "case 2: {" follows its
// label.
TEST(FormatterIndentTest, IndentCaseLabels) {
  // Written without any indentation, so every column in the expected text comes from the
  // formatter. The second case has braces of its own, to check that its statements go one level
  // deeper than the label and not two.
  const char* input =
      "void f(int x) {\nswitch (x) {\ncase 1:\ng();\nbreak;\ncase 2: {\n"
      "h();\nbreak;\n}\ndefault:\nreturn;\n}\n}\n";
  runTable({
      {"false", [](S& s) { s.IndentCaseLabels = false; }, input, 0, 0,
       "void f(int x) {\n  switch (x) {\n  case 1:\n    g();\n    break;\n"
       "  case 2: {\n    h();\n    break;\n  }\n  default:\n    return;\n"
       "  }\n}\n"},
      {"true", [](S& s) { s.IndentCaseLabels = true; }, input, 0, 0,
       "void f(int x) {\n  switch (x) {\n    case 1:\n      g();\n"
       "      break;\n    case 2: {\n      h();\n      break;\n    }\n"
       "    default:\n      return;\n  }\n}\n"},
  });
}

// Two nested namespaces tell the three settings apart. "int x;" in the inner one lands at column
// 0, 2 or 4 for None, Inner and All, while "int y;" in the outer one moves only for All, to column
// 2. The closing comment on the outer brace is added by the formatter; the inner namespace, whose
// body is a single line, gets none.
TEST(FormatterIndentTest, NamespaceIndentation) {
  const char* input =
      "namespace a {\nnamespace b {\nint x;\n}\nint y;\n}\n";
  runTable({
      {"None",
       [](S& s) { s.NamespaceIndentation = S::NamespaceIndentationKind::None; },
       input, 0, 0, "namespace a {\nnamespace b {\nint x;\n}\nint y;\n} // namespace a\n"},
      {"Inner",
       [](S& s) {
         s.NamespaceIndentation = S::NamespaceIndentationKind::Inner;
       },
       input, 0, 0, "namespace a {\nnamespace b {\n  int x;\n}\nint y;\n} // namespace a\n"},
      {"All",
       [](S& s) { s.NamespaceIndentation = S::NamespaceIndentationKind::All; },
       input, 0, 0,
       "namespace a {\n  namespace b {\n    int x;\n  }\n  int y;\n} // namespace a\n"},
  });
}

TEST(FormatterWhitespaceTest, TrailingWhitespaceAndEmptyLines) {
  runTable({
      {"trailing blanks go from changed lines only", nullptr,
       "int a;   \nint b; \t\nint c;  \n", 2, 2,
       "int a;   \nint b;\nint c;  \n"},
      {"a removed declaration leaves one empty line", nullptr,
       "int a;\n\n\n\nint c;\n", 3, 3, "int a;\n\nint c;\n"},
      {"MaxEmptyLinesToKeep 0", [](S& s) { s.MaxEmptyLinesToKeep = 0; },
       "int a;\n\n\nint c;\n", 2, 2, "int a;\nint c;\n"},
      {"MaxEmptyLinesToKeep 2", [](S& s) { s.MaxEmptyLinesToKeep = 2; },
       "int a;\n\n\n\n\nint c;\n", 2, 5, "int a;\n\n\nint c;\n"},
      {"blank lines with blanks are emptied", nullptr,
       "int a;\n   \n  \nint c;\n", 2, 3, "int a;\n\nint c;\n"},
      {"unchanged runs stay", nullptr, "int a;\n\n\n\nint c;\n", 1, 1,
       "int a;\n\n\n\nint c;\n"},
      {"empty lines at the end of the file go", nullptr,
       "int a;\n\n\n", 2, 3, "int a;\n"},
      {"a file without a final newline keeps that", nullptr,
       "int a  ;", 1, 1, "int a;"},
  });
}

// The inputs are fragments rather than complete programs, so the formatter has to judge each token
// from its neighbours alone. Several statements on one line are also split: "a+=1;b<<=2;" gives
// two lines, which is why some expected strings contain newlines.
TEST(FormatterSpacingTest, BetweenTokens) {
  // Carries no style and no lines, because these cases run over the whole fragment with the
  // defaults. Changing a default, such as the pointer alignment that gives "const A &o", changes
  // the expected strings here.
  struct Spacing {
    const char* Input;
    const char* Expected;
  };
  // Many entries come in pairs in which one character plays different roles. "a<b ? c : d" is a
  // comparison and gets spaces, "A<B<C<int>>>" is a template list and gets none. "if (x*y)"
  // multiplies, while "if (A* p = get())" declares a pointer. ". . ." must keep its blanks,
  // because joined dots would be read as a single "..." token.
  const Spacing cases[] = {
      {"a=b+c*d-e/f%g;", "a = b + c * d - e / f % g;"},
      {"a+=1;b<<=2;", "a += 1;\nb <<= 2;"},
      {"f(a,b ,c);", "f(a, b, c);"},
      {"for(int i=0;i<n;++i){\n}", "for (int i = 0; i < n; ++i) {\n}"},
      {"for(;;){\n}", "for (;;) {\n}"},
      {"x = -y;z = !w;++i;j--;k = ~m;", "x = -y;\nz = !w;\n++i;\nj--;\nk = ~m;"},
      {"return -1;", "return -1;"},
      {"a . b -> c;", "a.b->c;"},
      {"std :: vector < int > v;", "std::vector<int> v;"},
      {"std::map<int,std::vector<int>> m;",
       "std::map<int, std::vector<int>> m;"},
      {"std::vector<std::vector<int> > m;",
       "std::vector<std::vector<int>> m;"},
      {"x = a<b ? c : d;", "x = a < b ? c : d;"},
      {"x = y<<2;", "x = y << 2;"},
      {"if (a<b && c>d) {\n}", "if (a < b && c > d) {\n}"},
      {"return(x);", "return (x);"},
      {"n = sizeof (int);", "n = sizeof(int);"},
      {"auto f = [&](int x){return x;};", "auto f = [&](int x) { return x; };"},
      {"x = static_cast < int > (y);", "x = static_cast<int>(y);"},
      {"A<B<C<int>>> x;", "A<B<C<int>>> x;"},
      {"x = A<(n>2)>::value;", "x = A<(n > 2)>::value;"},
      {"if ((a<b) && (c>d)) {\n}", "if ((a < b) && (c > d)) {\n}"},
      {"y = a<b<c;", "y = a < b < c;"},
      {"template<typename T> class A;", "template <typename T> class A;"},
      {"x = y ? z : w;", "x = y ? z : w;"},
      {"f( a );", "f(a);"},
      {"x = a [ 1 ];", "x = a[1];"},
      {"int v[] = { 1,2 };", "int v[] = {1, 2};"},
      {"bool operator == (const A & o) const;",
       "bool operator==(const A &o) const;"},
      {"delete [] p;", "delete[] p;"},
      {"a = b&c;", "a = b & c;"},
      {"p = &x;", "p = &x;"},
      {"x = *p * *q;", "x = *p * *q;"},
      {"void f(int&&x, Args&&...args);", "void f(int &&x, Args &&...args);"},
      {"auto g() -> int;", "auto g() -> int;"},
      {"class [[nodiscard]] E;", "class [[nodiscard]] E;"},
      {"x = u8\"a\" \"b\";", "x = u8\"a\" \"b\";"},
      {"if (x) --n;", "if (x) --n;"},
      {"const auto & [a, b] = p;", "const auto &[a, b] = p;"},
      {"void f() {\nagain :\ng();\n}", "void f() {\nagain:\n  g();\n}"},
      {"if (x) *p = 1;", "if (x) *p = 1;"},
      {"if (a&&b) g();", "if (a && b) g();"},
      {"while (a & b) g();", "while (a & b) g();"},
      {"if (x*y) g();", "if (x * y) g();"},
      {"if (A* p = get()) g();", "if (A *p = get()) g();"},
      {"for (auto& x : v) g();", "for (auto &x : v) g();"},
      {"catch (const E& e) {\n}", "catch (const E &e) {\n}"},
      {"x = code[j - 1];", "x = code[j - 1];"},
      {". . .", ". . ."},
  };
  for (const Spacing& c : cases) {
    std::string input = c.Input;
    std::string out =
        reformatChangedLines(input, {wholeFile(input)}, FormatStyle(), "t.cc");
    // The input itself labels a failure, since these cases have no name.
    EXPECT_EQ(out, c.Expected) << c.Input;
  }
}

// Each row sets at most one option, so the rest of its expected text shows the defaults. For
// trailing comments, "  Longer," ends at column 9 and one space puts its comment at column 10, so
// "  A," is padded with six spaces to match. The line "};" carries no comment and ends the group,
// hence "int a; // x" after it is not padded. Lines outside the range are neither moved nor used
// as a guide for the column.
TEST(FormatterSpacingTest, Options) {
  runTable({
      {"PointerAlignment Right", nullptr,
       "int* p = &x;\nvoid f(const A& a, B* b);\n", 0, 0,
       "int *p = &x;\nvoid f(const A &a, B *b);\n"},
      {"PointerAlignment Left",
       [](S& s) { s.PointerAlignment = S::PointerAlignmentStyle::Left; },
       "int *p = &x;\nvoid f(const A &a, B *b);\nint **pp;\n", 0, 0,
       "int* p = &x;\nvoid f(const A& a, B* b);\nint** pp;\n"},
      {"PointerAlignment Middle",
       [](S& s) { s.PointerAlignment = S::PointerAlignmentStyle::Middle; },
       "int *p = &x;\nvoid f(const A& a);\n", 0, 0,
       "int * p = &x;\nvoid f(const A & a);\n"},
      {"SpaceBeforeParens Never",
       [](S& s) { s.SpaceBeforeParens = S::SpaceBeforeParensStyle::Never; },
       "void f() {\nif (x) g(1);\nwhile (y) {\n}\n}\n", 0, 0,
       "void f() {\n  if(x) g(1);\n  while(y) {\n  }\n}\n"},
      {"SpaceBeforeParens ControlStatements", nullptr,
       "void f() {\nif(x) g (1);\n}\n", 0, 0,
       "void f() {\n  if (x) g(1);\n}\n"},
      {"SpaceBeforeParens Always",
       [](S& s) { s.SpaceBeforeParens = S::SpaceBeforeParensStyle::Always; },
       "void f() {\nif(x) g(1);\n}\n", 0, 0,
       "void f () {\n  if (x) g (1);\n}\n"},
      {"SpacesInParentheses", [](S& s) { s.SpacesInParentheses = true; },
       "void f() {\nif (x) g(a, b);\n}\n", 0, 0,
       "void f() {\n  if ( x ) g( a, b );\n}\n"},
      {"SpaceAfterCStyleCast", [](S& s) { s.SpaceAfterCStyleCast = true; },
       "x = (int)y + (char *)p;\n", 0, 0, "x = (int) y + (char *) p;\n"},
      {"no space after a cast by default", nullptr, "x = (int) y;\n", 0, 0,
       "x = (int)y;\n"},
      {"trailing comments on consecutive lines line up", nullptr,
       "enum E {\nA, // one\nLonger,  // two\n};\nint a; // x\n", 0, 0,
       "enum E {\n  A,      // one\n  Longer, // two\n};\nint a; // x\n"},
      {"only formatted lines are aligned", nullptr,
       "int a;  // x\nint bb;   // y\nint c; // z\n", 2, 2,
       "int a;  // x\nint bb; // y\nint c; // z\n"},
      {"SpacesBeforeTrailingComments 2",
       [](S& s) { s.SpacesBeforeTrailingComments = 2; },
       "int a; // one\nint b;       /* two */\n", 0, 0,
       "int a;  // one\nint b;  /* two */\n"},
  });
}

// The styles differ in which kinds of brace move to their own line. Linux moves those of
// namespaces, classes and functions but leaves control statements attached. Stroustrup moves only
// the function's, and also starts "else" on a new line. Allman moves them all and separates "else"
// as well.
TEST(FormatterBraceTest, BreakBeforeBraces) {
  // Holds one brace of each kind the styles treat differently: a namespace, a class, a function,
  // and an if with an else. All rows that share it can then be compared side by side.
  const char* input =
      "namespace n {\nclass A {\nvoid f();\n};\nvoid g(int x) {\nif (x) {\n"
      "h();\n} else {\nk();\n}\n}\n}\n";
  runTable({
      {"Attach", nullptr, input, 0, 0,
       "namespace n {\nclass A {\n  void f();\n};\nvoid g(int x) {\n"
       "  if (x) {\n    h();\n  } else {\n    k();\n  }\n}\n"
       "} // namespace n\n"},
      {"Linux",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Linux; },
       input, 0, 0,
       "namespace n\n{\nclass A\n{\n  void f();\n};\nvoid g(int x)\n{\n"
       "  if (x) {\n    h();\n  } else {\n    k();\n  }\n}\n"
       "} // namespace n\n"},
      {"Stroustrup",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Stroustrup; },
       input, 0, 0,
       "namespace n {\nclass A {\n  void f();\n};\nvoid g(int x)\n{\n"
       "  if (x) {\n    h();\n  }\n  else {\n    k();\n  }\n}\n"
       "} // namespace n\n"},
      {"Allman",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Allman; },
       input, 0, 0,
       "namespace n\n{\nclass A\n{\n  void f();\n};\nvoid g(int x)\n{\n"
       "  if (x)\n  {\n    h();\n  }\n  else\n  {\n    k();\n  }\n}\n"
       "} // namespace n\n"},
      {"Linux keeps struct braces attached",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Linux; },
       "struct P {\nint x;\n};\n", 0, 0, "struct P {\n  int x;\n};\n"},
      {"short function bodies on one line stay", nullptr,
       "class A {\n  int size() const {return n;}\n  A() {}\n};\n", 0, 0,
       "class A {\n  int size() const { return n; }\n  A() {}\n};\n"},
  });
}

TEST(FormatterBraceTest, InsertedBracesAroundOneLineBody) {
  // What a fix that adds braces leaves behind, before formatting: " {"
  // after the condition and "}" right after the statement.
  const char* applied = "void f() {\n  if (x) {\n    g();}\n  h();\n}\n";
  runTable({
      {"Attach", nullptr, applied, 2, 3,
       "void f() {\n  if (x) {\n    g();\n  }\n  h();\n}\n"},
      {"Allman",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Allman; },
       applied, 2, 3,
       "void f() {\n  if (x)\n  {\n    g();\n  }\n  h();\n}\n"},
      {"braces inserted on one line", nullptr,
       "void f() {\n  for (;;) { g(); }\n}\n", 2, 2,
       "void f() {\n  for (;;) {\n    g();\n  }\n}\n"},
  });
}

// Covers where a statement is broken and where its next line starts. With a limit of 40, "
// call(argumentNumberOne," ends at column 25 and the next argument would reach 43, so it moves
// down and lines up behind the bracket at column 7. Rows that set no limit work with the default
// of 80.
TEST(FormatterBreakTest, ColumnLimit) {
  // Some breaks do not depend on width at all. A comma before the closing brace puts each element
  // on its own line even though the list would fit, and a line comment needs a break after it, or
  // the code that follows would become part of the comment. With ColumnLimit 0 the breaks of the
  // input are kept and none is added, but the lines after them are still aligned.
  runTable({
      {"aligned after the opening bracket",
       [](S& s) { s.ColumnLimit = 40; },
       "void f() {\n  call(argumentNumberOne, argumentNumberTwo, three);\n}\n",
       2, 2,
       "void f() {\n  call(argumentNumberOne,\n"
       "       argumentNumberTwo, three);\n}\n"},
      {"continuation indent when not aligning",
       [](S& s) {
         s.ColumnLimit = 40;
         // The argument that wraps now starts at the statement's own column 2 plus the default
         // continuation width of 4, so at column 6 rather than at column 7 behind the bracket.
         s.AlignAfterOpenBracket = false;
       },
       "void f() {\n  call(argumentNumberOne, argumentNumberTwo, three);\n}\n",
       2, 2,
       "void f() {\n  call(argumentNumberOne,\n"
       "      argumentNumberTwo, three);\n}\n"},
      {"a renamed identifier pushes the line over the limit",
       [](S& s) { s.ColumnLimit = 40; },
       "int total = computeTheRenamedValue(a) + b;\n", 1, 1,
       "int total =\n    computeTheRenamedValue(a) + b;\n"},
      {"a statement that fits again is joined", nullptr,
       "int total = compute(a,\n                    b);\n", 0, 0,
       "int total = compute(a, b);\n"},
      {"ColumnLimit 0 keeps the breaks it finds",
       [](S& s) { s.ColumnLimit = 0; },
       "int total = compute(a,\nb) + averyveryveryveryveryveryveryveryverylongname"
       "andmoreandmoreandmoreandmore;\n",
       0, 0,
       "int total = compute(a,\n                    b) + averyveryveryveryvery"
       "veryveryveryverylongnameandmoreandmoreandmoreandmore;\n"},
      {"the constructor initialiser list moves to its own line",
       [](S& s) { s.ColumnLimit = 40; },
       "Widget::Widget(int a, int b) : a_(a), b_(b) {}\n", 0, 0,
       "Widget::Widget(int a, int b)\n    : a_(a), b_(b) {}\n"},
      {"a list ending in a comma holds one element per line", nullptr,
       "void f() {\n  run({{\"a\", 1}, {\"b\", 2},});\n}\n", 0, 0,
       "void f() {\n  run({\n      {\"a\", 1},\n      {\"b\", 2},\n  });\n}\n"},
      {"a lambda body is indented from the line holding its '['",
       [](S& s) { s.ColumnLimit = 40; },
       "void f() {\n  register_handler(first_argument, [](int x) {\n"
       "  use(x);\n  });\n}\n",
       0, 0,
       "void f() {\n  register_handler(first_argument,\n"
       "                   [](int x) {\n                     use(x);\n"
       "                   });\n}\n"},
      {"every break point of a long parameter list is considered", nullptr,
       "std::error_code collectDiagnosticsDocuments(std::string_view "
       "searchRoot, std::vector<DiagnosticsDocument>& documents, "
       "std::vector<std::string>& descriptionFiles, "
       "quarn::DiagnosticsEngine& diagnostics);\n",
       0, 0,
       "std::error_code collectDiagnosticsDocuments(\n"
       "    std::string_view searchRoot, std::vector<DiagnosticsDocument> "
       "&documents,\n"
       "    std::vector<std::string> &descriptionFiles,\n"
       "    quarn::DiagnosticsEngine &diagnostics);\n"},
      {"a long return type puts the function's name on the next line",
       nullptr,
       "static std::map<std::string, std::vector<std::pair<std::string, "
       "std::string>>> groupByFile(const std::vector<std::string>& paths);\n",
       0, 0,
       "static std::map<std::string, std::vector<std::pair<std::string, "
       "std::string>>>\ngroupByFile(const std::vector<std::string> &paths);\n"},
      {"'>>' closes both template argument lists", nullptr,
       "static std::vector<std::pair<std::string, std::string>> "
       "someFunctionNameHere(int a, int b);\n",
       0, 0,
       "static std::vector<std::pair<std::string, std::string>>\n"
       "someFunctionNameHere(int a, int b);\n"},
      {"a lambda stays with its '=', its parameter list broken instead",
       nullptr,
       "void f() {\n  auto compare_the_items = [descending_order](const Item& "
       "first, const Item& second) {\n    return first < second;\n  };\n}\n",
       0, 0,
       "void f() {\n  auto compare_the_items = [descending_order](const Item "
       "&first,\n"
       "                                              const Item &second) {\n"
       "    return first < second;\n  };\n}\n"},
      {"a long return type ending in '&' too", nullptr,
       "class Change {\n  const std::vector<std::string> "
       "&getTheInsertedHeadersOfTheChangeInOrder() const;\n};\n",
       0, 0,
       "class Change {\n  const std::vector<std::string> &\n"
       "  getTheInsertedHeadersOfTheChangeInOrder() const;\n};\n"},
      {"an argument comment goes with its argument", nullptr,
       "void f() {\n  auto content = files.getBufferForFileImpl(path_to_read, "
       "-1, /*requiresNullTerminator=*/true, /*isVolatile=*/false, "
       "/*mayMap=*/true);\n}\n",
       0, 0,
       "void f() {\n  auto content = files.getBufferForFileImpl(\n"
       "      path_to_read, -1, /*requiresNullTerminator=*/true, "
       "/*isVolatile=*/false,\n"
       "      /*mayMap=*/true);\n}\n"},
      {"a comment inside an expression does not stop breaks after it",
       nullptr,
       "int total = first_value_of_the_sum /* before scaling */ + "
       "second_value_of_the_sum * factor;\n",
       0, 0,
       "int total = first_value_of_the_sum /* before scaling */ +\n"
       "            second_value_of_the_sum * factor;\n"},
      {"a lambda whose closing ');' would not fit is expanded, and its head "
       "kept to the left",
       nullptr,
       "void f() {\n  auto after_the_offset = std::partition_point("
       "spans.begin(), spans.end(), [offset](const Span& s) { return s.Begin "
       "< offset_of_the_spans_in_the_file_abc; });\n}\n",
       0, 0,
       "void f() {\n  auto after_the_offset =\n      std::partition_point("
       "spans.begin(), spans.end(), [offset](const Span &s) {\n"
       "        return s.Begin < offset_of_the_spans_in_the_file_abc;\n"
       "      });\n}\n"},
      {"a trailing line comment forces the break after it", nullptr,
       "f(a,  // first\nb);\n", 0, 0, "f(a, // first\n  b);\n"},
  });
}

// Each level of blocks or brackets moves the lines inside it right;
// unbounded, the output grows with the square of the depth. Here the depth
// doubles and the output may only about double, the code stays the same
// apart from whitespace, and the result is a fixed point.
TEST(FormatterBreakTest, DeepNestingStaysLinear) {
  // Describes an input that can be generated at any depth: Head, then Open repeated, Middle, Close
  // repeated as often, and Tail. The test builds it at two depths to compare how the output grows.
  struct Nesting {
    const char* Name;
    // Left empty by the rows that use the default style, as in Case.
    std::function<void(FormatStyle&)> Configure;
    const char* Head;
    const char* Open;  // repeated, then Middle, then Close as often
    const char* Middle;
    const char* Close;
    const char* Tail;
    int Depth;  // the shallower one; deep enough to pass any bound
  };
  // The bracket rows go 1000 levels deep and the block rows 300. The row without a column limit
  // has newlines in its own Open and Close, because with limit 0 the formatter keeps the breaks it
  // finds and adds none. The row of unbraced ifs has an empty Close, since there is nothing to
  // close.
  const Nesting cases[] = {
      {"parentheses", nullptr, "int x = ", "(", "1", ")", ";\n", 1000},
      {"calls aligned after their brackets", nullptr, "int x = ", "f(a, ",
       "1", ")", ";\n", 1000},
      {"braced lists", nullptr, "int x[] = ", "{a, ", "1", "}", ";\n", 1000},
      {"one bracket a line without a column limit",
       [](S& s) { s.ColumnLimit = 0; }, "int x =\n", "(\n", "1", "\n)",
       ";\n", 1000},
      {"blocks", nullptr, "void f() ", "{ ", "g();", " }", "\n", 300},
      {"lambda bodies", nullptr, "void f() {\n", "h([] {\n", "g();\n",
       "});\n", "}\n", 300},
      {"control statements without braces", nullptr, "void f() {\n",
       "if (a)\n", "g();\n", "", "}\n", 300},
  };
  auto format = [](const std::string& code, const FormatStyle& style) {
    return reformatChangedLines(code, {wholeFile(code)}, style, "t.cpp");
  };
  // Takes its argument by value so that it can erase in place and leave the caller's string
  // intact. Dropping spaces and newlines is enough for the comparison, as the generated inputs
  // contain no other whitespace.
  auto withoutWhitespace = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  for (const Nesting& c : cases) {
    FormatStyle style;
    if (c.Configure) c.Configure(style);
    // Captures the current row by reference and is used only within this pass of the loop, so the
    // reference stays valid. Open and Close are repeated the same number of times, which keeps the
    // code balanced at either depth.
    auto nested = [&](int depth) {
      std::string code = c.Head;
      for (int k = 0; k < depth; ++k) code += c.Open;
      code += c.Middle;
      for (int k = 0; k < depth; ++k) code += c.Close;
      return code + c.Tail;
    };
    std::string shallow = nested(c.Depth);
    // Twice the depth means roughly twice the input, which is what gives the size comparison below
    // its meaning.
    std::string deep = nested(2 * c.Depth);
    std::string shallowOut = format(shallow, style);
    std::string deepOut = format(deep, style);
    // Growth in proportion to depth gives a ratio near 2, growth with its square a ratio near 4,
    // and 3 lies between them. For example, two more columns for each of 300 nested lines add up
    // to about 90,000 spaces, but for 600 lines to about 360,000.
    EXPECT_LT(deepOut.size(), 3 * shallowOut.size()) << c.Name;
    // Bounding the indentation must not cost any code: once whitespace is removed, the output has
    // to match the input character for character.
    EXPECT_EQ(withoutWhitespace(deepOut), withoutWhitespace(deep)) << c.Name;
    size_t widestIndent = 0;
    size_t lines = 0;
    // Walks the output line by line to find the widest indentation and to count the lines. The
    // count goes up in the loop header, so a last line without a newline is counted too.
    for (size_t at = 0; at < deepOut.size(); ++lines) {
      // find returns npos when no newline is left, and taking the minimum turns that into the end
      // of the text.
      size_t end = std::min(deepOut.find('\n', at), deepOut.size());
      size_t text = deepOut.find_first_not_of(' ', at);
      // On an empty line the search stops at the newline itself, so the width is 0. If nothing but
      // spaces is left before the end of the text, it returns npos, and the minimum with end
      // limits the width to that line.
      widestIndent = std::max(widestIndent, std::min(text, end) - at);
      // Steps over the newline. After an unended last line this is one past the size, which still
      // ends the loop because the condition compares with "less than".
      at = end + 1;
    }
    // A fixed cap that does not depend on depth. Without a bound, aligning behind each "f(a, "
    // would add 5 columns a level, or 10,000 at depth 2000.
    EXPECT_LE(widestIndent, 250u) << c.Name;
    // Output put on one long line would have no indentation and no growth problem, and would pass
    // the checks above. Asking for more than ten lines rules that out.
    EXPECT_GT(lines, 10u) << c.Name << ": still broken into lines";
    // Run on the deeper output, where the bound on indentation has taken effect. The place where
    // indentation stops growing must come out the same when the formatter reads its own result.
    EXPECT_EQ(format(deepOut, style), deepOut) << c.Name << " (again)";
  }
}

// A one-line body stays on its head's line only while the whole line fits;
// otherwise it is laid out as a block first, and what still does not fit
// is broken.
TEST(FormatterBreakTest, OneLineBodiesThatNoLongerFit) {
  // On one line this takes 99 columns. Once the body has a line of its own, the return statement
  // ends at column 68, so expanding the block is enough and the expression needs no break.
  const char* renamed =
      "int g(int first, int second) { return "
      "first_operand_with_a_much_longer_name_than_before + second; }\n";
  // Two one-line members side by side, of which only area() is too long. The expected text expands
  // that one and keeps size() on its line, so the choice is made for each body and not for the
  // class as a whole.
  const char* member =
      "class Widget {\n public:\n  int area() const { return "
      "width_in_pixels_of_the_widget * height_in_pixels_of_the_widget; }\n"
      "  int size() const { return n; }\n};\n";
  // The limit is exact: the Widget constructor with its "{}" comes to 81 columns and is broken,
  // though only in its parameter list, as an empty body has nothing to expand. "void h() { f(x; }
  // y); }" would fit, but its brackets do not pair up within the body, so it is laid out as a
  // block anyway.
  runTable({
      {"a function body after a rename", nullptr, renamed, 1, 1,
       "int g(int first, int second) {\n"
       "  return first_operand_with_a_much_longer_name_than_before + "
       "second;\n}\n"},
      {"Allman puts the function's brace on its own line",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Allman; },
       renamed, 1, 1,
       "int g(int first, int second)\n{\n"
       "  return first_operand_with_a_much_longer_name_than_before + "
       "second;\n}\n"},
      {"Linux too",
       [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Linux; },
       renamed, 0, 0,
       "int g(int first, int second)\n{\n"
       "  return first_operand_with_a_much_longer_name_than_before + "
       "second;\n}\n"},
      {"a member function; the short one beside it stays", nullptr, member, 0,
       0,
       "class Widget {\npublic:\n  int area() const {\n    return "
       "width_in_pixels_of_the_widget * height_in_pixels_of_the_widget;\n"
       "  }\n  int size() const { return n; }\n};\n"},
      {"a head that still does not fit is broken after expanding", nullptr,
       "int combine_operands(int first_operand_of_combine, int second_operand_of_combine) "
       "{ return first_operand_of_combine; }\n",
       0, 0,
       "int combine_operands(int first_operand_of_combine,\n"
       "                     int second_operand_of_combine) {\n"
       "  return first_operand_of_combine;\n}\n"},
      {"a body whose brackets do not pair up inside it is a block", nullptr,
       "void h() { f(x; } y); }\n", 0, 0,
       "void h() {\n  f(x;\n}\ny);\n}\n"},
      {"an empty body stays with its head", nullptr,
       "Widget::Widget(int first_argument, int second_argument, int "
       "third_argument_xy) {}\n",
       0, 0,
       "Widget::Widget(int first_argument, int second_argument,\n"
       "               int third_argument_xy) {}\n"},
      {"an enum takes one enumerator per line", nullptr,
       "enum Mode { kFirstModeWithLongName, kSecondModeWithLongName, "
       "kThirdModeWithLongName };\n",
       0, 0,
       "enum Mode {\n  kFirstModeWithLongName,\n  kSecondModeWithLongName,\n"
       "  kThirdModeWithLongName\n};\n"},
      {"a lambda stays whole when breaking before it is enough", nullptr,
       "void f() {\n  std::sort(items.begin(), items.end(), [](const Item& a, "
       "const Item& b) { return a.key < b.key; });\n}\n",
       0, 0,
       "void f() {\n  std::sort(items.begin(), items.end(),\n"
       "            [](const Item &a, const Item &b) { return a.key < b.key; "
       "});\n}\n"},
      {"a lambda too long on any line is expanded", nullptr,
       "void f() {\n  auto cb = [&](int value) { return "
       "compute_something_expensive(value, another_argument_here); };\n}\n",
       0, 0,
       "void f() {\n  auto cb = [&](int value) {\n"
       "    return compute_something_expensive(value, another_argument_here);"
       "\n  };\n}\n"},
      {"the bodies of a function's statements are checked in turn", nullptr,
       "int h(int a) { if (a) return 1; return "
       "the_other_value_which_is_rather_long_to_write_out; }\n",
       0, 0,
       "int h(int a) {\n  if (a) return 1;\n"
       "  return the_other_value_which_is_rather_long_to_write_out;\n}\n"},
  });
}

// A body without braces leaves its head's line only when the two together are too wide. The first
// row would need 83 columns, so the return moves down and goes one level deeper than the if. Heads
// are judged one by one: in the third row "if (x) g();" stays whole while the else after it is
// split. With nested heads each takes a line and a level, giving columns 2, 4 and 6.
TEST(FormatterBreakTest, ControlBodiesThatNoLongerFit) {
  runTable({
      {"the body moves to its own line", nullptr,
       "void f() {\n  if (parse_the_configuration(options)) return "
       "report_the_result(the_result_value);\n  g();\n}\n",
       2, 2,
       "void f() {\n  if (parse_the_configuration(options))\n"
       "    return report_the_result(the_result_value);\n  g();\n}\n"},
      {"a body that fits stays", nullptr,
       "void f() {\n  if (x) return result;\n}\n", 0, 0,
       "void f() {\n  if (x) return result;\n}\n"},
      {"else, for and while", nullptr,
       "void f() {\n  if (x) g();\n  else return "
       "compute_something_expensive(value, another_argument_here, more123);\n"
       "  for (int i = 0; i < count_of_all_the_things_in_the_list; ++i) "
       "total += things[i];\n"
       "  while (keep_going_while_the_condition_holds(state_of_machine)) "
       "state = step(state);\n}\n",
       0, 0,
       "void f() {\n  if (x) g();\n  else\n    return "
       "compute_something_expensive(value, another_argument_here, more123);\n"
       "  for (int i = 0; i < count_of_all_the_things_in_the_list; ++i)\n"
       "    total += things[i];\n"
       "  while (keep_going_while_the_condition_holds(state_of_machine))\n"
       "    state = step(state);\n}\n"},
      {"nested heads each take a line", nullptr,
       "void f() {\n  if (a) if (b_is_a_rather_long_condition_name_too) "
       "return some_value_that_is_quite_long;\n}\n",
       0, 0,
       "void f() {\n  if (a)\n    if (b_is_a_rather_long_condition_name_too)"
       "\n      return some_value_that_is_quite_long;\n}\n"},
      {"a body still too long is broken at its own indent", nullptr,
       "void f() {\n  if (x) return compute_something_expensive(value, "
       "another_argument_here, and_yet_more_arguments);\n}\n",
       0, 0,
       "void f() {\n  if (x)\n    return compute_something_expensive(value, "
       "another_argument_here,\n"
       "                                       and_yet_more_arguments);\n}\n"},
  });
}

// A changed line causes its whole block of includes to be sorted, quoted names before those in
// angle brackets, while a block after an empty line keeps its order. Other lines, such as a
// #define, also end a block, as moving an include across them could change what it sees. Repeats
// are dropped only when the lines are identical, so one that carries a comment survives.
TEST(FormatterIncludeTest, SortIncludes) {
  runTable({
      {"the changed block is sorted", nullptr,
       "#include \"b.h\"\n#include <vector>\n#include \"a.h\"\n\n"
       "#include <z.h>\n#include <y.h>\n",
       3, 3,
       "#include \"a.h\"\n#include \"b.h\"\n#include <vector>\n\n"
       "#include <z.h>\n#include <y.h>\n"},
      {"identical includes are kept once", nullptr,
       "#include <map>\n#include <list>\n#include <map>\n", 3, 3,
       "#include <list>\n#include <map>\n"},
      {"an include with a comment of its own is no duplicate", nullptr,
       "#include <map>\n#include <list>\n#include <map>  // for pairs\n", 3, 3,
       "#include <list>\n#include <map>\n#include <map>  // for pairs\n"},
      {"SortIncludes false", [](S& s) { s.SortIncludes = false; },
       "#include <map>\n#include <list>\n", 0, 0,
       "#include <map>\n#include <list>\n"},
      {"blocks separated by other lines stay apart", nullptr,
       "#include <b>\n#define X\n#include <a>\n", 0, 0,
       "#include <b>\n#define X\n#include <a>\n"},
      {"an include with an unterminated quote is left alone", nullptr,
       "#include <b>\n#include <a>\n#include <c> \" \n#include <d>\n", 0, 0,
       "#include <a>\n#include <b>\n#include <c> \" \n#include <d>\n"},
  });
  // The main header of a source file goes first.
  std::string code = "#include <vector>\n#include \"dir/t.h\"\n#include \"a.h\"\n";
  // The main header is found by its stem alone: "dir/t.h" belongs to "src/t.cpp" although the
  // directories differ. By name alone "a.h" would come first among the quoted includes, so the
  // order shows that the rule took effect.
  EXPECT_EQ(reformatChangedLines(code, {wholeFile(code)}, FormatStyle(),
                                 "src/t.cpp"),
            "#include \"dir/t.h\"\n#include \"a.h\"\n#include <vector>\n");
}

// Collects the inputs that come back unchanged, in full or in part, because of the file name, the
// style, an empty list of ranges, or text that cannot be rewritten without changing its meaning.
// Each uses untidy spacing, so any formatting would show.
TEST(FormatterScopeTest, UntouchedInputs) {
  const std::string messy = "int  a ;\n";
  FormatStyle style;
  EXPECT_EQ(reformatChangedLines(messy, {wholeFile(messy)}, style, "t.py"),
            messy);
  // A name without an extension counts as a file that is not formatted.
  EXPECT_EQ(reformatChangedLines(messy, {wholeFile(messy)}, style, "Makefile"),
            messy);
  // The extension is matched regardless of case. This call also proves that the text is one the
  // formatter would change, which gives the unchanged results around it their meaning.
  EXPECT_EQ(reformatChangedLines(messy, {wholeFile(messy)}, style, "t.HPP"),
            "int a;\n");
  FormatStyle disabled;
  disabled.DisableFormat = true;
  // The name has a C++ extension, so it is DisableFormat alone that keeps the text as it is.
  EXPECT_EQ(reformatChangedLines(messy, {wholeFile(messy)}, disabled, "t.cc"),
            messy);
  // No ranges means that no line was changed, and so none is written. It does not stand for the
  // whole file.
  EXPECT_EQ(reformatChangedLines(messy, {}, style, "t.cc"), messy);

  // A line comment continued by a splice at the very end of the file.
  const std::string spliced = "int  a; // x \\\n";
  // The backslash and the newline after it belong to the comment and must both survive, whereas
  // the code in front of the comment is still tidied.
  EXPECT_EQ(reformatChangedLines(spliced, {wholeFile(spliced)}, style, "t.cc"),
            "int a; // x \\\n");

  // A '#' inside a line would start a directive if a break came before it.
  const std::string hash = "int  b; #if X\nint  c ;\nint  d ;\n";
  // Putting "#if X" on a line of its own would turn it into a real directive and change what the
  // code means. So the first two lines come back as written, and formatting resumes with the
  // third.
  EXPECT_EQ(reformatChangedLines(hash, {wholeFile(hash)}, style, "t.cc"),
            "int  b; #if X\nint  c ;\nint d;\n");

  // The raw string is never closed by )x", so the tokens from there on cannot be determined. The
  // whole text is returned, including the first line, which could have been formatted on its own.
  const std::string unlexable = "int  a ;\nconst char* s = R\"x(open;\n";
  EXPECT_EQ(reformatChangedLines(unlexable, {wholeFile(unlexable)}, style,
                                 "t.cc"),
            unlexable);
}

// A backslash at the end of a line comment makes the next line part of that comment. Its blanks
// are then comment text, not trailing whitespace or an empty line at the end of the file, and have
// to be kept byte for byte. The code before and after is formatted as usual.
TEST(FormatterScopeTest, CommentsContinuedBySplicesKeepTheirLines) {
  runTable({
      {"a blank continuation line at the end of the file", nullptr,
       "//\\\n ", 0, 0, "//\\\n "},
      {"a blank continuation line before code", nullptr,
       "int  a; // x \\\n   \nint  b;\n", 0, 0,
       "int a; // x \\\n   \nint b;\n"},
      {"trailing blanks of a continuation line, CRLF", nullptr,
       "int  a; // x \\\r\n  y  \r\nint  b;\r\n", 0, 0,
       "int a; // x \\\r\n  y  \r\nint b;\r\n"},
  });
}

// The markers work in line comments and in block comments. A region that is never closed runs to
// the end of the file, so forgetting the second marker leaves everything below it unformatted.
TEST(FormatterScopeTest, FormatOffRegions) {
  runTable({
      {"lines between off and on are kept", nullptr,
       "int  a ;\n// quarn-format off\nint  b ;\nint  c ;\n"
       "// quarn-format on\nint  d ;\n",
       0, 0,
       "int a;\n// quarn-format off\nint  b ;\nint  c ;\n"
       "// quarn-format on\nint d;\n"},
      {"an open region runs to the end", nullptr,
       "/* quarn-format off */\nint  b ;\n", 0, 0,
       "/* quarn-format off */\nint  b ;\n"},
  });
}

// Breaks that the formatter adds must use the file's own line ending. In the mixed input three
// lines end in CRLF and two in LF, so the rewritten lines end in CRLF, including the break added
// after "int z = aaaaaaaaaa +", which fills the limit of 20 exactly.
TEST(FormatterScopeTest, LineEndings) {
  runTable({
      {"CRLF stays CRLF", nullptr,
       "void f() {\r\nif (x) { g(); }\r\n}\r\n", 0, 0,
       "void f() {\r\n  if (x) {\r\n    g();\r\n  }\r\n}\r\n"},
      {"CRLF blank runs", nullptr, "int a;\r\n\r\n\r\n\r\nint b;\r\n", 3, 3,
       "int a;\r\n\r\nint b;\r\n"},
      {"mixed endings: written lines end as most lines of the file",
       [](S& s) { s.ColumnLimit = 20; },
       "\nint x;\r\nint z = aaaaaaaaaa + bbbbbbbbbb;\nint y = aaaaaaaaaa "
       "+\r\n bbbbbbbbbb;\r\n",
       0, 0,
       "int x;\r\nint z = aaaaaaaaaa +\r\n        bbbbbbbbbb;\r\nint y = "
       "aaaaaaaaaa +\r\n        bbbbbbbbbb;\r\n"},
  });
}

// The unit of change is the logical line. One statement is rewritten as a whole, however many
// physical lines it covers, and its neighbours are left alone even when they are just as untidy.
TEST(FormatterScopeTest, OnlyChangedLogicalLinesChange) {
  // Every statement has stray blanks, so each line that is wrongly touched, or wrongly left alone,
  // shows up in the comparison. h(2) also moves from column 4 to column 2, which is set by its
  // depth and not by the line before it.
  const char* input =
      "int  a = 1 ;\nvoid f( ) {\n  g( 1 ) ;\n    h( 2 ) ;\n}\n"
      "int  z ;\n";
  runTable({
      {"one line", nullptr, input, 4, 4,
       "int  a = 1 ;\nvoid f( ) {\n  g( 1 ) ;\n  h(2);\n}\nint  z ;\n"},
      {"the last line", nullptr, input, 6, 6,
       "int  a = 1 ;\nvoid f( ) {\n  g( 1 ) ;\n    h( 2 ) ;\n}\nint z;\n"},
  });
  // A body's brace on a line of its own changes alone: the head before it
  // is a line no change touched.
  const char* wrapped =
      "P::P(int a, int b) : a_(a),\n    b_(b)\n    {\n  g();\n}\n";
  auto allman = [](S& s) { s.BreakBeforeBraces = S::BraceBreakingStyle::Allman; };
  // The style decides what a marked brace takes along. Under Allman it has its own line and can
  // move alone, leaving the wrapped initialiser list as written. In the default style it belongs
  // at the end of the head, so the head is laid out anew although none of its lines was marked.
  runTable({
      {"the wrapped brace alone", allman, wrapped, 3, 3,
       "P::P(int a, int b) : a_(a),\n    b_(b)\n{\n  g();\n}\n"},
      {"the head and its brace", allman, wrapped, 2, 3,
       "P::P(int a, int b) : a_(a), b_(b)\n{\n  g();\n}\n"},
      {"a brace the style attaches joins the head", nullptr, wrapped, 3, 3,
       "P::P(int a, int b) : a_(a), b_(b) {\n  g();\n}\n"},
  });
  // A statement written over several lines is re-laid out as a whole when
  // one of its lines changes.
  std::string call = "void f() {\n  g(aaa,\n        bbb);\n  h( );\n}\n";
  // Only the second line of the call is marked, yet both of its lines are joined into one. "h( );"
  // lies outside the statement and keeps its blank.
  EXPECT_EQ(reformatChangedLines(call, {linesRange(call, 3, 3)},
                                 FormatStyle(), "t.cc"),
            "void f() {\n  g(aaa, bbb);\n  h( );\n}\n");
  // An insertion: the empty range at the end of "override".
  std::string added = "class A : B {\n  void run()  override ;\n};\n";
  // A byte offset into the text, unlike the line numbers used by the tables.
  unsigned at = static_cast<unsigned>(added.find("override"));
  // A range of length 0 still selects the line that holds its offset. An edit that only inserts or
  // deletes text at a point may leave such an empty range, and its line needs formatting all the
  // same.
  EXPECT_EQ(reformatChangedLines(added, {{at, 0}}, FormatStyle(), "t.cc"),
            "class A : B {\n  void run() override;\n};\n");
}

// Which output lines a partial run wrote. A rewritten line may read exactly
// as a copied neighbour ("    }" twice below); only the flags tell which
// one a second pass may touch, and that pass over them changes nothing, also
// where a written line's place depends on a neighbour left as written.
TEST(FormatterChangedLinesTest, ReportsTheLinesItWroteAndKeepsThem) {
  // Indented by 4 while the default style uses 2, so a rewritten line moves and a copied one does
  // not. The deeper closing brace goes from column 8 to 2 times 2, which is column 4, and then
  // reads just like the copied brace below it.
  const char* nested =
      "void f() {\n"
      "    if (a) {\n"
      "        if (b) {\n"
      "            g();\n"
      "        }\n"
      "    }\n"
      "}\n";
  struct WrittenCase {
    const char* Name;
    std::function<void(FormatStyle&)> Configure;
    std::string Code;
    std::vector<unsigned> Marked;  // 1-based lines, each its own range
    const char* Expected;
    // One flag for each line of the output, not of the input: the blank run shrinks five lines to
    // three, and three flags are expected. A final newline does not begin another line.
    std::vector<bool> Written;
  };
  // In the rows with using declarations, sorting and rewriting are separate things. A line that
  // only changes place keeps its indentation and its line ending and is flagged false. The
  // exception is a line moved to the end of a file without a final newline: it has to give up its
  // newline, so it counts as written.
  const std::vector<WrittenCase> cases = {
      {"a brace re-indented onto its copied neighbour's text", nullptr,
       nested, {5},
       "void f() {\n    if (a) {\n        if (b) {\n            g();\n"
       "    }\n    }\n}\n",
       {false, false, false, false, true, false, false}},
      {"two statements apart", nullptr, nested, {2, 4},
       "void f() {\n  if (a) {\n        if (b) {\n      g();\n        }\n"
       "    }\n}\n",
       {false, true, false, true, false, false, false}},
      {"a blank run the change shrinks", nullptr,
       "int a;\n\n\n\nint b;\n", {3}, "int a;\n\nint b;\n",
       {false, true, false}},
      {"an unended last line", nullptr, "int a;\nint  b;", {2}, "int a;\nint b;",
       {false, true}},
      {"nothing marked", nullptr, "int  a;\n", {}, "int  a;\n", {false}},
      {"a comment before a case label goes to the labels' column, the "
       "label stays",
       nullptr,
       "void f(int x) {\n  switch (x) {\n    case 1:\n      break;\n"
       "    // two\n    case 2:\n      break;\n  }\n}\n",
       {5},
       "void f(int x) {\n  switch (x) {\n    case 1:\n      break;\n"
       "  // two\n    case 2:\n      break;\n  }\n}\n",
       {false, false, false, false, true, false, false, false, false}},
      {"a comment below a trailing one goes to the statements' column",
       [](S& s) { s.IndentWidth = 4; },
       "struct A {\n  int a;  // first\n  // second\n  int b;\n};\n", {3},
       "struct A {\n  int a;  // first\n    // second\n  int b;\n};\n",
       {false, false, true, false, false}},
      {"a using block sorted: the line moved as written is copied", nullptr,
       "void f() {\n    using std::vector;\n    using std::string;\n}\n",
       {2},
       "void f() {\n    using std::string;\n  using std::vector;\n}\n",
       {false, false, true, false}},
      {"a using block sorted: a line moved keeps its ending",
       [](S& s) { s.LineEnding = S::LineEndingStyle::CRLF; },
       "using std::vector;\nusing  std::string;\nint a;\n", {2},
       "using std::string;\r\nusing std::vector;\nint a;\n",
       {true, false, false}},
      {"a using block that ends the file unended: a line moved there is "
       "formatted",
       nullptr, "using std::vector;\nusing  std::string;", {2},
       "using std::string;\nusing std::vector;", {true, true}},
      {"... and one that stays there is copied", nullptr,
       "using  std::string;\nusing std::vector;", {1},
       "using std::string;\nusing std::vector;", {true, false}},
  };
  for (const WrittenCase& c : cases) {
    std::vector<tooling::ChangedRange> ranges;
    for (unsigned line : c.Marked) ranges.push_back(linesRange(c.Code, line, line));
    FormatStyle style;
    if (c.Configure) c.Configure(style);
    std::vector<bool> written;
    // The optional last argument receives the flags; the same call without it is compared further
    // down.
    std::string out =
        reformatChangedLines(c.Code, ranges, style, "t.cc", &written);
    EXPECT_EQ(out, c.Expected) << c.Name;
    // Compared apart from the text, because a wrong flag can go with correct output wherever a
    // rewritten line reads like the copied one next to it.
    EXPECT_EQ(written, c.Written) << c.Name;
    // The flags agree with the plain entry point's result.
    EXPECT_EQ(reformatChangedLines(c.Code, ranges, style, "t.cc"), out)
        << c.Name;
    // Turns the flags into ranges of the output for a second pass. Ranges of the original input
    // would not do, as lines may have moved or disappeared.
    std::vector<tooling::ChangedRange> again;
    for (unsigned k = 0; k < written.size(); ++k) {
      // The flags are indexed from 0 and linesRange counts lines from 1, hence k + 1.
      if (written[k]) again.push_back(linesRange(out, k + 1, k + 1));
    }
    // The second pass is limited to the written lines, since a pass over the whole file would
    // rewrite the copied ones too. It fails if a line's place was worked out in a way that does
    // not hold once its neighbours are read back from the output.
    EXPECT_EQ(reformatChangedLines(out, again, style, "t.cc"), out)
        << c.Name << " (again)";
  }
  // Code that is not formatted is all copied.
  std::vector<bool> written = {true};
  // The range covers text that would be tidied in a C++ file, so it is the ".py" name that keeps
  // it unchanged.
  EXPECT_EQ(reformatChangedLines("x  =  1\ny\n", {{0, 3}}, FormatStyle(),
                                 "t.py", &written),
            "x  =  1\ny\n");
  // The vector held a single true before the call. Two false flags for the two lines show that old
  // contents are replaced, not added to, and that the flags are filled in even when nothing is
  // formatted.
  EXPECT_EQ(written, std::vector<bool>({false, false}));
}

}  // namespace
}  // namespace quarn::format
