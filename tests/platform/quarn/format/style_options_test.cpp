// Golden tests of the options that real style files set: per option, inputs
// formatted whole under several of its values, each result also checked for
// idempotence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "platform/quarn/format/style.h"
#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format {
namespace {

using testing::wholeFile;

// Checks the formatter by exact text comparison. A test builds a table of Case rows and hands it
// to runTable, which parses the row's style, runs reformatChangedLines over the whole input and
// compares the result, then feeds that result back in. Inputs used with several option values are
// named constants or locals, so the rows of a table differ in little but the style. Rows share no
// state, since a new FormatStyle is filled for every one. Three tests also call parseConfiguration
// directly, to look at a parsed field or at the wording of an error.
struct Case {
  const char* Style;  // an inline style
  // Style, Input and Expected have the same type and the tables fill them by position, so swapping
  // two of them still compiles and shows up only as a failing comparison.
  const char* Input;
  // The complete output, compared byte for byte, so spaces at line ends and the last newline count
  // too.
  const char* Expected;
  // The name matters where an include may be the main header of the file being formatted. Rows
  // that leave it out get a stem, t, that matches no header in kIncludes; the IncludeIsMainRegex
  // rows pass widget_test.cpp instead.
  const char* FileName = "t.cpp";
};

// Returns void because ASSERT_FALSE leaves the function with a plain return. That return ends the
// table at the first style that fails to parse, so later rows are not run, while the calling test
// carries on after its runTable call.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the style string to any failure reported in this iteration. Without it a failure would
    // point at the same few lines of this loop for every row, with nothing to say which row was
    // meant.
    SCOPED_TRACE(c.Style);
    // Declared inside the loop so that options set by one row cannot carry over into the next. A
    // row therefore shows its own keys on top of the defaults, or on top of the base style it
    // names.
    FormatStyle style;
    voln::Error error = parseConfiguration(c.Style, "<test>", &style);
    // An error is true in a condition when parsing failed. The message operand is evaluated only
    // in that case, so the move does not touch the error of a style that parsed.
    ASSERT_FALSE(error) << voln::toString(std::move(error));
    // The view borrows the literal behind the row, which lives as long as the program, and its
    // length is taken up to the terminating NUL.
    std::string_view input = c.Input;
    std::string out = reformatChangedLines(input, {wholeFile(input)}, style,
                                           c.FileName);
    // EXPECT rather than ASSERT lets the second pass below run even when this comparison fails, so
    // one run can report both a wrong layout and an unstable one.
    EXPECT_EQ(out, c.Expected);
    // The second pass starts from the actual output, not from Expected, and its range is computed
    // again from out because the text may have grown or shrunk. A layout that only settles on the
    // second pass fails here even if the first result was as expected.
    EXPECT_EQ(reformatChangedLines(out, {wholeFile(out)}, style, c.FileName),
              out)
        << "not idempotent";
  }
}

// Four functions cover the two distinctions the option makes: get and reset are members, twice and
// nothing are not; reset and nothing have empty bodies, get and twice do not. Dropping one would
// leave two option values with the same expected text.
constexpr const char* kShortFunctions =
    "struct A {\n"
    "  int get() const { return x; }\n"
    "  void reset() {}\n"
    "  int x;\n"
    "};\n"
    "int twice(int v) { return 2 * v; }\n"
    "void nothing() {}\n";

// None opens all four bodies. InlineOnly keeps the members get and reset, Empty keeps the empty
// reset and nothing, and Inline keeps the union of those, so that only twice opens. InlineOnly and
// Inline thus differ in nothing() alone.
TEST(StyleOptionsTest, AllowShortFunctionsOnASingleLine) {
  // The row with true expects its input back unchanged. In the Microsoft row the opening brace
  // also moves to a line of its own, so even an empty body takes three lines.
  runTable({
      {"{AllowShortFunctionsOnASingleLine: None}", kShortFunctions,
       "struct A {\n"
       "  int get() const {\n"
       "    return x;\n"
       "  }\n"
       "  void reset() {\n"
       "  }\n"
       "  int x;\n"
       "};\n"
       "int twice(int v) {\n"
       "  return 2 * v;\n"
       "}\n"
       "void nothing() {\n"
       "}\n"},
      {"{AllowShortFunctionsOnASingleLine: InlineOnly}", kShortFunctions,
       "struct A {\n"
       "  int get() const { return x; }\n"
       "  void reset() {}\n"
       "  int x;\n"
       "};\n"
       "int twice(int v) {\n"
       "  return 2 * v;\n"
       "}\n"
       "void nothing() {\n"
       "}\n"},
      {"{AllowShortFunctionsOnASingleLine: Empty}", kShortFunctions,
       "struct A {\n"
       "  int get() const {\n"
       "    return x;\n"
       "  }\n"
       "  void reset() {}\n"
       "  int x;\n"
       "};\n"
       "int twice(int v) {\n"
       "  return 2 * v;\n"
       "}\n"
       "void nothing() {}\n"},
      {"{AllowShortFunctionsOnASingleLine: Inline}", kShortFunctions,
       "struct A {\n"
       "  int get() const { return x; }\n"
       "  void reset() {}\n"
       "  int x;\n"
       "};\n"
       "int twice(int v) {\n"
       "  return 2 * v;\n"
       "}\n"
       "void nothing() {}\n"},
      {"{AllowShortFunctionsOnASingleLine: true}", kShortFunctions,
       kShortFunctions},
      // Lambdas are not functions of this option.
      {"{AllowShortFunctionsOnASingleLine: false}",
       "auto f = [](int v) { return v; };\n",
       "auto f = [](int v) { return v; };\n"},
      {"{BasedOnStyle: Microsoft, AllowShortFunctionsOnASingleLine: None}",
       "void nothing() {}\n", "void nothing()\n{\n}\n"},
  });
}

// A pointer or reference votes by the side its sign touches, and the winning side is applied to
// the whole file. In the second row a, name and s vote for Right against at most two for Left, so
// Right wins although PointerAlignment says Left.
TEST(StyleOptionsTest, DerivePointerAlignment) {
  // In the first row the sign in "int  * b" touches neither side and gives no vote, and the
  // multiplication x * y keeps its spaces. In the third row *p and int* q cancel out at one each,
  // which leaves the decision to PointerAlignment. With deriving off and no PointerAlignment
  // given, the default is Right.
  runTable({
      // Two votes for Left against one for Right.
      {"{DerivePointerAlignment: true}",
       "int* a;\nchar* name(const char *s);\nint  * b = x * y;\n",
       "int* a;\nchar* name(const char* s);\nint* b = x * y;\n"},
      {"{DerivePointerAlignment: true, PointerAlignment: Left}",
       "int *a;\nchar *name(const char *s, int& n);\nint*  b;\n",
       "int *a;\nchar *name(const char *s, int &n);\nint *b;\n"},
      // Nothing to go by: PointerAlignment decides.
      {"{DerivePointerAlignment: true, PointerAlignment: Left}",
       "int x = a * b;\nint *p;\nint* q;\n", "int x = a * b;\nint* p;\nint* q;\n"},
      {"{DerivePointerAlignment: false}", "int* a;\nint* b;\n",
       "int *a;\nint *b;\n"},
      {"{DerivePointerBinding: true}", "int* a;\nint *b, *c;\n",
       "int *a;\nint *b, *c;\n"},
  });
}

// Aligned comments start one space past the longest code line of the run. "int long_name = 2;" is
// 18 characters, so the comments begin at offset 19 and "int a = 1;", with 10 characters, is
// followed by nine spaces.
TEST(StyleOptionsTest, AlignTrailingComments) {
  // The third line has three spaces before its comment, so that the rows with alignment off show
  // the written gap being replaced by SpacesBeforeTrailingComments, one by default, and not kept.
  const char* input =
      "int a = 1; // one\nint long_name = 2; // two\nint b = 3;   // three\n";
  runTable({
      {"{AlignTrailingComments: true}", input,
       "int a = 1;         // one\nint long_name = 2; // two\n"
       "int b = 3;         // three\n"},
      {"{AlignTrailingComments: false}", input,
       "int a = 1; // one\nint long_name = 2; // two\nint b = 3; // three\n"},
      {"{AlignTrailingComments: false, SpacesBeforeTrailingComments: 2}",
       input,
       "int a = 1;  // one\nint long_name = 2;  // two\n"
       "int b = 3;  // three\n"},
  });
}

// One input for the options that each switch one kind of space.
constexpr const char* kSpaces =
    "template <typename T> struct Box {\n"
    "  Box() : value(0) {}\n"
    "  std::vector<T> items{1, 2};\n"
    "  T value;\n"
    "};\n"
    "int f(int a, int *p) {\n"
    "  int x = (int)a;\n"
    "  x += p[0];\n"
    "  if (!x) return f();\n"
    "  for (auto y : std::vector<int>{1, 2}) x = y;\n"
    "  for (int i = 0; i < 3; ++i) x = i;\n"
    "  Box<Box<int>> b{};\n"
    "  return x;\n"
    "}\n";

// One row may switch several options because they act on different tokens, so a wrong space still
// points to one option. Lines an option must not touch are part of the check: the less-than in i <
// 3 stays spaced as before while SpacesInAngles pads the template brackets.
TEST(StyleOptionsTest, SpacesOneByOne) {
  // Some limits the rows pin down: SpaceInEmptyParentheses leaves a filled list such as (int a,
  // int *p) alone, the assignment option covers += as well as =, and an empty braced list gains a
  // space before it but none inside. In the last row the = of operator= is part of a name, so it
  // is not spaced as an assignment.
  runTable({
      {"{SpaceAfterTemplateKeyword: false, SpaceBeforeAssignmentOperators: "
       "false, SpaceInEmptyParentheses: true}",
       kSpaces,
       "template<typename T> struct Box {\n"
       "  Box( ) : value(0) {}\n"
       "  std::vector<T> items{1, 2};\n"
       "  T value;\n"
       "};\n"
       "int f(int a, int *p) {\n"
       "  int x= (int)a;\n"
       "  x+= p[0];\n"
       "  if (!x) return f( );\n"
       "  for (auto y : std::vector<int>{1, 2}) x= y;\n"
       "  for (int i= 0; i < 3; ++i) x= i;\n"
       "  Box<Box<int>> b{};\n"
       "  return x;\n"
       "}\n"},
      // ">>" is one token, and tokens are kept: no space goes inside it.
      {"{SpacesInCStyleCastParentheses: true, SpacesInSquareBrackets: true, "
       "SpacesInAngles: Always}",
       kSpaces,
       "template < typename T > struct Box {\n"
       "  Box() : value(0) {}\n"
       "  std::vector< T > items{1, 2};\n"
       "  T value;\n"
       "};\n"
       "int f(int a, int *p) {\n"
       "  int x = ( int )a;\n"
       "  x += p[ 0 ];\n"
       "  if (!x) return f();\n"
       "  for (auto y : std::vector< int >{1, 2}) x = y;\n"
       "  for (int i = 0; i < 3; ++i) x = i;\n"
       "  Box< Box< int >> b{};\n"
       "  return x;\n"
       "}\n"},
      {"{SpaceAfterLogicalNot: true, SpaceBeforeCtorInitializerColon: false, "
       "SpaceBeforeRangeBasedForLoopColon: false}",
       kSpaces,
       "template <typename T> struct Box {\n"
       "  Box(): value(0) {}\n"
       "  std::vector<T> items{1, 2};\n"
       "  T value;\n"
       "};\n"
       "int f(int a, int *p) {\n"
       "  int x = (int)a;\n"
       "  x += p[0];\n"
       "  if (! x) return f();\n"
       "  for (auto y: std::vector<int>{1, 2}) x = y;\n"
       "  for (int i = 0; i < 3; ++i) x = i;\n"
       "  Box<Box<int>> b{};\n"
       "  return x;\n"
       "}\n"},
      {"{SpaceBeforeCpp11BracedList: true, Cpp11BracedListStyle: false}",
       kSpaces,
       "template <typename T> struct Box {\n"
       "  Box() : value(0) {}\n"
       "  std::vector<T> items { 1, 2 };\n"
       "  T value;\n"
       "};\n"
       "int f(int a, int *p) {\n"
       "  int x = (int)a;\n"
       "  x += p[0];\n"
       "  if (!x) return f();\n"
       "  for (auto y : std::vector<int> { 1, 2 }) x = y;\n"
       "  for (int i = 0; i < 3; ++i) x = i;\n"
       "  Box<Box<int>> b {};\n"
       "  return x;\n"
       "}\n"},
      {"{SpacesInAngles: Leave}",
       "std::vector< int> a;\nstd::map<int, long > b;\n",
       "std::vector< int> a;\nstd::map<int, long > b;\n"},
      {"{SpacesInAngles: false, SpaceBeforeAssignmentOperators: false}",
       "std::vector< int > a = {};\nbool operator=(int);\n",
       "std::vector<int> a= {};\nbool operator=(int);\n"},
  });
}

// Both statements are too long for one line, the call with 91 columns and the declaration with 94,
// so a break is forced. One is a call and the other a declaration, which lets a row show that
// arguments and parameters are packed independently.
constexpr const char* kLists =
    "int main() {\n"
    "  configure(compute_the_width(), compute_the_height(), the_window_title, "
    "is_resizable, 24);\n"
    "}\n"
    "void configure(int width, int height, const char *title, bool "
    "resizable, int depth, int more);\n";

// With packing, a line is filled until the next item would not fit: the call's first line ends at
// column 72, and is_resizable with its comma would reach 86. Without packing, a list that does not
// fit gets one item per line, aligned after the opening parenthesis.
TEST(StyleOptionsTest, BinPackingAndTheNextLine) {
  // The last row uses a shorter final parameter than kLists. Its list starts at column 15 after
  // the name and would end at 91, but indented by four on the next line it ends at exactly 80 and
  // fits. With "int more" in place of "int a" that line would be 83 columns long.
  runTable({
      {"{BinPackArguments: true, BinPackParameters: true}", kLists,
       "int main() {\n"
       "  configure(compute_the_width(), compute_the_height(), "
       "the_window_title,\n"
       "            is_resizable, 24);\n"
       "}\n"
       "void configure(int width, int height, const char *title, bool "
       "resizable,\n"
       "               int depth, int more);\n"},
      {"{BinPackArguments: false}", kLists,
       "int main() {\n"
       "  configure(compute_the_width(),\n"
       "            compute_the_height(),\n"
       "            the_window_title,\n"
       "            is_resizable,\n"
       "            24);\n"
       "}\n"
       "void configure(int width, int height, const char *title, bool "
       "resizable,\n"
       "               int depth, int more);\n"},
      {"{BinPackParameters: false, AllowAllParametersOfDeclarationOnNextLine: "
       "false}",
       kLists,
       "int main() {\n"
       "  configure(compute_the_width(), compute_the_height(), "
       "the_window_title,\n"
       "            is_resizable, 24);\n"
       "}\n"
       "void configure(int width,\n"
       "               int height,\n"
       "               const char *title,\n"
       "               bool resizable,\n"
       "               int depth,\n"
       "               int more);\n"},
      // All on the next line is allowed, then (the list is too long to
      // follow the name on a line of its own).
      {"{BinPackParameters: false, AllowAllParametersOfDeclarationOnNextLine: "
       "true}",
       "void configure(int width, int height, const char *title, bool "
       "resizable, int depth, int a);\n",
       "void configure(\n"
       "    int width, int height, const char *title, bool resizable, int "
       "depth, int a);\n"},
  });
}

// Written on one line the constructor takes 93 columns, which forces a break, while the
// initialisers alone on the next line take 68. They fit there together, so packed and one per line
// give different text.
constexpr const char* kInitialisers =
    "Widget::Widget(int w, int h) : width_(w), height_(h), area_(w * h), "
    "ratio_(w / h), name_() {}\n";

// BinPack and NextLine agree here because the whole list fits on the line after the signature.
// Never splits it regardless of length, keeping the colon before the first initialiser and lining
// up the others under its name.
TEST(StyleOptionsTest, PackConstructorInitializers) {
  const char* packed =
      "Widget::Widget(int w, int h)\n"
      "    : width_(w), height_(h), area_(w * h), ratio_(w / h), name_() {}\n";
  const char* onePerLine =
      "Widget::Widget(int w, int h)\n"
      "    : width_(w),\n"
      "      height_(h),\n"
      "      area_(w * h),\n"
      "      ratio_(w / h),\n"
      "      name_() {}\n";
  // The last row gives both a newer and an older key: the older one set to false overrides the
  // Never written before it, and the list comes out packed.
  runTable({
      {"{PackConstructorInitializers: BinPack}", kInitialisers, packed},
      {"{PackConstructorInitializers: NextLine}", kInitialisers, packed},
      {"{PackConstructorInitializers: Never}", kInitialisers, onePerLine},
      // The older spellings.
      {"{ConstructorInitializerAllOnOneLineOrOnePerLine: true}", kInitialisers,
       packed},
      {"{PackConstructorInitializers: Never, "
       "ConstructorInitializerAllOnOneLineOrOnePerLine: false}",
       kInitialisers, packed},
  });
  // The two older keys together stand for a single value of the newer enum. This part reads the
  // parsed field directly and formats nothing.
  FormatStyle style;
  // Stops the test if the style does not parse, so that the field below is not read from a
  // half-filled style.
  ASSERT_FALSE(parseConfiguration(
      "{ConstructorInitializerAllOnOneLineOrOnePerLine: true, "
      "AllowAllConstructorInitializersOnNextLine: false}",
      "<test>", &style));
  EXPECT_EQ(style.PackConstructorInitializers,
            FormatStyle::PackConstructorInitializersStyle::CurrentLine);
}

// The headers are unsorted and mix quotes with angle brackets, a path that fits two of the
// patterns below, and one capital letter, so that priority, match order and case each change the
// result.
constexpr const char* kIncludes =
    "#include <vector>\n"
    "#include \"shuttle/detail/common.h\"\n"
    "#include \"Bolt.h\"\n"
    "#include <shuttle/shuttle.h>\n"
    "#include \"widget.h\"\n"
    "#include \"axle.h\"\n"
    "#include <map>\n";

// A header takes the first category whose pattern matches. "shuttle/detail/common.h" fits both the
// detail pattern and the plain quote pattern, and the earlier one gives it SortPriority 2, ahead
// of the other quoted headers at 3. Listing the broader pattern first would lose that distinction.
TEST(StyleOptionsTest, IncludeCategoriesAndTheMainHeader) {
  // Within one category names sort by character code, which puts quotes before angle brackets and
  // "Bolt.h" before "axle.h". In the second row '^"A' matches "axle.h" without regard to case and
  // lifts it to the front; with CaseSensitive it matches nothing, all headers share Priority 2,
  // and Bolt.h leads again. With '$' as the main pattern, widget_test no longer pairs with
  // widget.h, which sorts in its usual place.
  runTable({
      {"{IncludeCategories: [{Regex: '<shuttle/.*', Priority: -1}, "
       "{Regex: '^\"[a-z]+/detail/', Priority: 1, SortPriority: 2}, "
       "{Regex: '^\"', Priority: 1, SortPriority: 3}, "
       "{Regex: '<[[:lower:]]+>', Priority: 4}, {Regex: '.*', Priority: 5}]}",
       kIncludes,
       "#include <shuttle/shuttle.h>\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include \"Bolt.h\"\n"
       "#include \"axle.h\"\n"
       "#include \"widget.h\"\n"
       "#include <map>\n"
       "#include <vector>\n"},
      // Regular expressions ignore case unless told otherwise.
      {"{IncludeCategories: [{Regex: '^\"A', Priority: 1}, "
       "{Regex: '.*', Priority: 2}]}",
       kIncludes,
       "#include \"axle.h\"\n"
       "#include \"Bolt.h\"\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include \"widget.h\"\n"
       "#include <map>\n"
       "#include <shuttle/shuttle.h>\n"
       "#include <vector>\n"},
      {"{IncludeCategories: [{Regex: '^\"A', Priority: 1, CaseSensitive: "
       "true}, {Regex: '.*', Priority: 2}]}",
       kIncludes,
       "#include \"Bolt.h\"\n"
       "#include \"axle.h\"\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include \"widget.h\"\n"
       "#include <map>\n"
       "#include <shuttle/shuttle.h>\n"
       "#include <vector>\n"},
      {"{SortIncludes: CaseInsensitive}", kIncludes,
       "#include \"axle.h\"\n"
       "#include \"Bolt.h\"\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include \"widget.h\"\n"
       "#include <map>\n"
       "#include <shuttle/shuttle.h>\n"
       "#include <vector>\n"},
      // The main header of widget_test.cpp, with the suffix allowed.
      {"{IncludeIsMainRegex: '(_test)?$'}", kIncludes,
       "#include \"widget.h\"\n"
       "#include \"Bolt.h\"\n"
       "#include \"axle.h\"\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include <map>\n"
       "#include <shuttle/shuttle.h>\n"
       "#include <vector>\n",
       "widget_test.cpp"},
      {"{IncludeIsMainRegex: '$'}", kIncludes,
       "#include \"Bolt.h\"\n"
       "#include \"axle.h\"\n"
       "#include \"shuttle/detail/common.h\"\n"
       "#include \"widget.h\"\n"
       "#include <map>\n"
       "#include <shuttle/shuttle.h>\n"
       "#include <vector>\n",
       "widget_test.cpp"},
  });
  // A pattern that is not a valid regular expression has to be reported while the style is parsed,
  // with the place of the value, and not later when includes are sorted.
  FormatStyle style;
  voln::Error error = parseConfiguration(
      "IncludeCategories:\n  - Regex: '(unclosed'\n    Priority: 1\n", "x",
      &style);
  // The prefix is the name passed as second argument, then line and column, both counted from one.
  // On the second line two spaces, the dash, a space, "Regex:" and another space take 11 columns,
  // so the opening quote is at 12.
  EXPECT_EQ(voln::toString(std::move(error)),
            "x:2:12: invalid value '(unclosed' for IncludeCategories.Regex; "
            "expected a POSIX extended regular expression");
}

// Naming a macro makes it a complete statement although no semicolon follows. RbValue_BASE then
// keeps its own line, and h() moves to a new line after Q_UNUSED(x).
TEST(StyleOptionsTest, StatementMacros) {
  // The members are indented by four, so both rows also show the indent being corrected to two.
  // One macro is bare and the other has arguments, which covers both ways to write one.
  const char* input =
      "struct method_entry_RbValue {\n"
      "    RbValue_BASE\n"
      "    method_entry *native_entry;\n"
      "};\n"
      "void f(int x) {\n"
      "  Q_UNUSED(x) h();\n"
      "}\n";
  // Without the names, the text up to the next semicolon is one statement. The two member lines
  // are therefore joined, and the star gets a space on both sides instead of sitting against
  // native_entry. Q_UNUSED(x) h(); stays on its line for the same reason.
  runTable({
      {"{StatementMacros: [RbValue_BASE, Q_UNUSED]}", input,
       "struct method_entry_RbValue {\n"
       "  RbValue_BASE\n"
       "  method_entry *native_entry;\n"
       "};\n"
       "void f(int x) {\n"
       "  Q_UNUSED(x)\n"
       "  h();\n"
       "}\n"},
      // Unnamed, the lower-case macro reads as the start of a declaration.
      {"{StatementMacros: []}", input,
       "struct method_entry_RbValue {\n"
       "  RbValue_BASE method_entry * native_entry;\n"
       "};\n"
       "void f(int x) {\n"
       "  Q_UNUSED(x) h();\n"
       "}\n"},
  });
}

// The option decides whether an empty line after an opening brace survives, not how many do: with
// true, the two empty lines after "if (x) {" still shrink to one.
TEST(StyleOptionsTest, KeepEmptyLinesAtTheStartOfBlocks) {
  // Empty lines follow the brace of a function, of a nested if and of a namespace. The namespace
  // holds a single declaration and gets no closing comment, unlike the longer one in kBraces.
  const char* input =
      "void f() {\n\n  int x;\n  if (x) {\n\n\n    g();\n  }\n}\n"
      "namespace n {\n\nint y;\n}\n";
  runTable({
      {"{KeepEmptyLinesAtTheStartOfBlocks: true}", input,
       "void f() {\n\n  int x;\n  if (x) {\n\n    g();\n  }\n}\n"
       "namespace n {\n\nint y;\n}\n"},
      // A namespace's first empty line is not a block's.
      {"{KeepEmptyLinesAtTheStartOfBlocks: false}", input,
       "void f() {\n  int x;\n  if (x) {\n    g();\n  }\n}\n"
       "namespace n {\n\nint y;\n}\n"},
      {"{BasedOnStyle: Microsoft, KeepEmptyLinesAtTheStartOfBlocks: false}",
       "void f()\n{\n\n    int x;\n}\n", "void f()\n{\n    int x;\n}\n"},
  });
}

// The first template fits on one line and is written that way, the second fits but is written over
// two, and the third takes 107 columns and must break somewhere. These are the cases in which the
// option values part.
constexpr const char* kTemplates =
    "template <typename T> T twice(T v) { return 2 * v; }\n"
    "template <typename T>\n"
    "struct Box;\n"
    "template <typename Key, typename Value> std::map<Key, Value> "
    "build_the_table(const std::vector<Key> &keys);\n";

// Yes breaks after every template header. MultiLine and No join Box with its header, because the
// two fit on one line, and break the long declaration. Leave keeps the author's choice after the
// header: Box stays split, and the long one stays joined to its return type and has to break
// before the function name.
TEST(StyleOptionsTest, AlwaysBreakTemplateDeclarations) {
  // Expected when a break follows every header, whatever the length.
  const char* always =
      "template <typename T>\n"
      "T twice(T v) { return 2 * v; }\n"
      "template <typename T>\n"
      "struct Box;\n"
      "template <typename Key, typename Value>\n"
      "std::map<Key, Value> build_the_table(const std::vector<Key> &keys);\n";
  // Expected when only a declaration that does not fit is broken. After the break the long one's
  // second line is 67 columns, so one break is enough.
  const char* whenLong =
      "template <typename T> T twice(T v) { return 2 * v; }\n"
      "template <typename T> struct Box;\n"
      "template <typename Key, typename Value>\n"
      "std::map<Key, Value> build_the_table(const std::vector<Key> &keys);\n";
  runTable({
      {"{AlwaysBreakTemplateDeclarations: Yes}", kTemplates, always},
      {"{AlwaysBreakTemplateDeclarations: true}", kTemplates, always},
      {"{AlwaysBreakTemplateDeclarations: MultiLine}", kTemplates, whenLong},
      {"{AlwaysBreakTemplateDeclarations: false}", kTemplates, whenLong},
      // The cheapest break of the long one is after its header too.
      {"{AlwaysBreakTemplateDeclarations: No}", kTemplates, whenLong},
      {"{BreakTemplateDeclarations: Leave}", kTemplates,
       "template <typename T> T twice(T v) { return 2 * v; }\n"
       "template <typename T>\n"
       "struct Box;\n"
       "template <typename Key, typename Value> std::map<Key, Value>\n"
       "build_the_table(const std::vector<Key> &keys);\n"},
  });
}

// Every opening brace is attached and else, while and catch follow their closing brace, so any
// brace on a line of its own in an expected text was put there by the style. The namespace has no
// closing comment here, and all the rows expect one to be added.
constexpr const char* kBraces =
    "namespace n {\n"
    "struct S {\n"
    "  int a;\n"
    "};\n"
    "enum E {\n"
    "  kOne,\n"
    "  kTwo\n"
    "};\n"
    "void f(int x) {\n"
    "  if (x) {\n"
    "    g();\n"
    "  } else {\n"
    "    h();\n"
    "  }\n"
    "  do {\n"
    "    --x;\n"
    "  } while (x);\n"
    "  try {\n"
    "    g();\n"
    "  } catch (...) {\n"
    "    h();\n"
    "  }\n"
    "  switch (x) {\n"
    "  case 1: {\n"
    "    g();\n"
    "    break;\n"
    "  }\n"
    "  }\n"
    "}\n"
    "}\n";

// The presets differ in what they wrap: Mozilla wraps struct, enum and function, WebKit the
// function alone, and Allman all of these as well as namespaces, control statements and case
// blocks. Under none of the three does the while of a do loop leave its closing brace.
TEST(StyleOptionsTest, BreakBeforeBracesAndBraceWrapping) {
  // In the Custom rows a flag that is not given leaves its brace attached. The first sets
  // AfterControlStatement but not BeforeCatch, so catch stays behind the closing brace while its
  // own opening brace wraps; do, try and switch count as control statements. BraceWrapping takes
  // effect with Custom only: in the Allman row the function's brace is wrapped in spite of
  // AfterFunction: false.
  runTable({
      {"{BreakBeforeBraces: Mozilla}", kBraces,
       "namespace n {\n"
       "struct S\n"
       "{\n"
       "  int a;\n"
       "};\n"
       "enum E\n"
       "{\n"
       "  kOne,\n"
       "  kTwo\n"
       "};\n"
       "void f(int x)\n"
       "{\n"
       "  if (x) {\n"
       "    g();\n"
       "  } else {\n"
       "    h();\n"
       "  }\n"
       "  do {\n"
       "    --x;\n"
       "  } while (x);\n"
       "  try {\n"
       "    g();\n"
       "  } catch (...) {\n"
       "    h();\n"
       "  }\n"
       "  switch (x) {\n"
       "  case 1: {\n"
       "    g();\n"
       "    break;\n"
       "  }\n"
       "  }\n"
       "}\n"
       "} // namespace n\n"},
      {"{BreakBeforeBraces: WebKit}", kBraces,
       "namespace n {\n"
       "struct S {\n"
       "  int a;\n"
       "};\n"
       "enum E {\n"
       "  kOne,\n"
       "  kTwo\n"
       "};\n"
       "void f(int x)\n"
       "{\n"
       "  if (x) {\n"
       "    g();\n"
       "  } else {\n"
       "    h();\n"
       "  }\n"
       "  do {\n"
       "    --x;\n"
       "  } while (x);\n"
       "  try {\n"
       "    g();\n"
       "  } catch (...) {\n"
       "    h();\n"
       "  }\n"
       "  switch (x) {\n"
       "  case 1: {\n"
       "    g();\n"
       "    break;\n"
       "  }\n"
       "  }\n"
       "}\n"
       "} // namespace n\n"},
      {"{BreakBeforeBraces: Custom, BraceWrapping: {AfterStruct: true, AfterControlStatement: Always, BeforeElse: true, BeforeWhile: true, AfterCaseLabel: true}}", kBraces,
       "namespace n {\n"
       "struct S\n"
       "{\n"
       "  int a;\n"
       "};\n"
       "enum E {\n"
       "  kOne,\n"
       "  kTwo\n"
       "};\n"
       "void f(int x) {\n"
       "  if (x)\n"
       "  {\n"
       "    g();\n"
       "  }\n"
       "  else\n"
       "  {\n"
       "    h();\n"
       "  }\n"
       "  do\n"
       "  {\n"
       "    --x;\n"
       "  }\n"
       "  while (x);\n"
       "  try\n"
       "  {\n"
       "    g();\n"
       "  } catch (...)\n"
       "  {\n"
       "    h();\n"
       "  }\n"
       "  switch (x)\n"
       "  {\n"
       "  case 1:\n"
       "  {\n"
       "    g();\n"
       "    break;\n"
       "  }\n"
       "  }\n"
       "}\n"
       "} // namespace n\n"},
      {"{BreakBeforeBraces: Custom, BraceWrapping: {AfterNamespace: true, AfterEnum: true, AfterFunction: true, BeforeCatch: true}}", kBraces,
       "namespace n\n"
       "{\n"
       "struct S {\n"
       "  int a;\n"
       "};\n"
       "enum E\n"
       "{\n"
       "  kOne,\n"
       "  kTwo\n"
       "};\n"
       "void f(int x)\n"
       "{\n"
       "  if (x) {\n"
       "    g();\n"
       "  } else {\n"
       "    h();\n"
       "  }\n"
       "  do {\n"
       "    --x;\n"
       "  } while (x);\n"
       "  try {\n"
       "    g();\n"
       "  }\n"
       "  catch (...) {\n"
       "    h();\n"
       "  }\n"
       "  switch (x) {\n"
       "  case 1: {\n"
       "    g();\n"
       "    break;\n"
       "  }\n"
       "  }\n"
       "}\n"
       "} // namespace n\n"},
      {"{BreakBeforeBraces: Allman, BraceWrapping: {AfterFunction: false}}", kBraces,
       "namespace n\n"
       "{\n"
       "struct S\n"
       "{\n"
       "  int a;\n"
       "};\n"
       "enum E\n"
       "{\n"
       "  kOne,\n"
       "  kTwo\n"
       "};\n"
       "void f(int x)\n"
       "{\n"
       "  if (x)\n"
       "  {\n"
       "    g();\n"
       "  }\n"
       "  else\n"
       "  {\n"
       "    h();\n"
       "  }\n"
       "  do\n"
       "  {\n"
       "    --x;\n"
       "  } while (x);\n"
       "  try\n"
       "  {\n"
       "    g();\n"
       "  }\n"
       "  catch (...)\n"
       "  {\n"
       "    h();\n"
       "  }\n"
       "  switch (x)\n"
       "  {\n"
       "  case 1:\n"
       "  {\n"
       "    g();\n"
       "    break;\n"
       "  }\n"
       "  }\n"
       "}\n"
       "} // namespace n\n"},
  });
}

// An include guard around a conditional that holds another one. Two of the defines carry stray
// spaces, one after the hash and one before it, to show which option values normalise them.
constexpr const char* kDirectives =
    "#ifndef A_H\n"
    "#define A_H\n"
    "#if X\n"
    "#include <a.h>\n"
    "#   define Y 1\n"
    "#else\n"
    "  #define Y 2\n"
    "#if Z\n"
    "#error no\n"
    "#endif\n"
    "#endif\n"
    "#endif\n";

// None returns the text untouched, stray spaces included. Otherwise a directive is indented by the
// number of open conditionals around it, the guard aside, and #else and #endif line up with their
// #if. With AfterHash "error no" is two levels deep, so four spaces follow its hash, which itself
// stays in the first column.
TEST(StyleOptionsTest, IndentPPDirectives) {
  // PPIndentWidth sets the step for directives. Where it is not given the step follows
  // IndentWidth, so the last row uses four spaces for a level and eight for the define inside two
  // conditionals. There the return is indented by its function alone, not by the #if D around it.
  runTable({
      {"{IndentPPDirectives: None}", kDirectives, kDirectives},
      // The include guard adds no level.
      {"{IndentPPDirectives: AfterHash}", kDirectives,
       "#ifndef A_H\n"
       "#define A_H\n"
       "#if X\n"
       "#  include <a.h>\n"
       "#  define Y 1\n"
       "#else\n"
       "#  define Y 2\n"
       "#  if Z\n"
       "#    error no\n"
       "#  endif\n"
       "#endif\n"
       "#endif\n"},
      {"{IndentPPDirectives: BeforeHash, PPIndentWidth: 1}", kDirectives,
       "#ifndef A_H\n"
       "#define A_H\n"
       "#if X\n"
       " #include <a.h>\n"
       " #define Y 1\n"
       "#else\n"
       " #define Y 2\n"
       " #if Z\n"
       "  #error no\n"
       " #endif\n"
       "#endif\n"
       "#endif\n"},
      // Without a guard every conditional counts; code keeps its indent.
      {"{IndentPPDirectives: AfterHash, IndentWidth: 4}",
       "#if A\n#ifdef B\n#define C\n#endif\n#endif\nint f() {\n#if D\n"
       "return 1;\n#endif\n}\n",
       "#if A\n#    ifdef B\n#        define C\n#    endif\n#endif\n"
       "int f() {\n#if D\n    return 1;\n#endif\n}\n"},
  });
}

// Three shapes of if that the values treat differently: one without else, one with its else on the
// same line, and a chain over several lines. The two loops have a separate option.
constexpr const char* kShortBodies =
    "int f(int x) {\n"
    "  if (x > 1) return 1;\n"
    "  if (x > 2) return 2; else return 3;\n"
    "  if (x) return 4;\n"
    "  else if (x < 0) return 5;\n"
    "  else return 6;\n"
    "  for (;;) x++;\n"
    "  while (x) --x;\n"
    "  return 0;\n"
    "}\n";

// The formatter never joins lines: these options only move bodies off their
// head's line.
TEST(StyleOptionsTest, AllowShortIfStatementsAndLoopsOnASingleLine) {
  // WithoutElse keeps only the if that has no else. OnlyFirstIf also keeps the first branch of a
  // chain but moves the bodies of else if and else, and AllIfsAndElse keeps them all. Even then an
  // else written behind a statement starts a new line. The rows that do not mention loops leave
  // both loops as written.
  runTable({
      {"{AllowShortIfStatementsOnASingleLine: Never, AllowShortLoopsOnASingleLine: false}", kShortBodies,
       "int f(int x) {\n"
       "  if (x > 1)\n"
       "    return 1;\n"
       "  if (x > 2)\n"
       "    return 2;\n"
       "  else\n"
       "    return 3;\n"
       "  if (x)\n"
       "    return 4;\n"
       "  else if (x < 0)\n"
       "    return 5;\n"
       "  else\n"
       "    return 6;\n"
       "  for (;;)\n"
       "    x++;\n"
       "  while (x)\n"
       "    --x;\n"
       "  return 0;\n"
       "}\n"},
      {"{AllowShortIfStatementsOnASingleLine: WithoutElse}", kShortBodies,
       "int f(int x) {\n"
       "  if (x > 1) return 1;\n"
       "  if (x > 2)\n"
       "    return 2;\n"
       "  else\n"
       "    return 3;\n"
       "  if (x)\n"
       "    return 4;\n"
       "  else if (x < 0)\n"
       "    return 5;\n"
       "  else\n"
       "    return 6;\n"
       "  for (;;) x++;\n"
       "  while (x) --x;\n"
       "  return 0;\n"
       "}\n"},
      {"{AllowShortIfStatementsOnASingleLine: OnlyFirstIf, AllowShortLoopsOnASingleLine: true}", kShortBodies,
       "int f(int x) {\n"
       "  if (x > 1) return 1;\n"
       "  if (x > 2) return 2;\n"
       "  else\n"
       "    return 3;\n"
       "  if (x) return 4;\n"
       "  else if (x < 0)\n"
       "    return 5;\n"
       "  else\n"
       "    return 6;\n"
       "  for (;;) x++;\n"
       "  while (x) --x;\n"
       "  return 0;\n"
       "}\n"},
      {"{AllowShortIfStatementsOnASingleLine: AllIfsAndElse}", kShortBodies,
       "int f(int x) {\n"
       "  if (x > 1) return 1;\n"
       "  if (x > 2) return 2;\n"
       "  else return 3;\n"
       "  if (x) return 4;\n"
       "  else if (x < 0) return 5;\n"
       "  else return 6;\n"
       "  for (;;) x++;\n"
       "  while (x) --x;\n"
       "  return 0;\n"
       "}\n"},
  });
}

// With false every body moves below its label. With true the first statement may stay, so case 3
// keeps its assignment and only the break moves down. The block of case 4 opens in both rows, with
// its brace still beside the label.
TEST(StyleOptionsTest, AllowShortCaseLabelsOnASingleLine) {
  // Case 3 contains a conditional expression, whose colon must not be taken for the end of a
  // label. Case 2 is already split, which shows that true does not pull a body back up.
  const char* input =
      "int f(int x) {\n"
      "  switch (x) {\n"
      "  case 1: return 1;\n"
      "  case 2:\n"
      "    return 2;\n"
      "  case 3: x = x > 0 ? 1 : 2; break;\n"
      "  case 4: { return 4; }\n"
      "  default: break;\n"
      "  }\n"
      "}\n";
  runTable({
      {"{AllowShortCaseLabelsOnASingleLine: false}", input,
       "int f(int x) {\n"
       "  switch (x) {\n"
       "  case 1:\n"
       "    return 1;\n"
       "  case 2:\n"
       "    return 2;\n"
       "  case 3:\n"
       "    x = x > 0 ? 1 : 2;\n"
       "    break;\n"
       "  case 4: {\n"
       "    return 4;\n"
       "  }\n"
       "  default:\n"
       "    break;\n"
       "  }\n"
       "}\n"},
      // One statement stays with its label; a block or a second statement
      // does not, and lines are never joined.
      {"{AllowShortCaseLabelsOnASingleLine: true}", input,
       "int f(int x) {\n"
       "  switch (x) {\n"
       "  case 1: return 1;\n"
       "  case 2:\n"
       "    return 2;\n"
       "  case 3: x = x > 0 ? 1 : 2;\n"
       "    break;\n"
       "  case 4: {\n"
       "    return 4;\n"
       "  }\n"
       "  default: break;\n"
       "  }\n"
       "}\n"},
  });
}

// Preserve sorts inside each block and keeps the empty line between them. Merge makes one sorted
// block of all includes. Regroup merges as well, then puts an empty line where the category
// priority changes, here between quoted and angled headers.
TEST(StyleOptionsTest, IncludeBlocks) {
  // Each block is in order by itself, so Preserve changes nothing, but the two are out of order
  // with each other: a.h comes after b.h. That makes any merging visible.
  const char* input =
      "#include \"b.h\"\n#include <vector>\n\n#include \"a.h\"\n"
      "#include <map>\n\nint x;\n";
  // In the last row both categories have Priority 1, so Regroup sees one group and adds no empty
  // line. SortPriority still counts for the order and puts <vector> last.
  runTable({
      {"{IncludeBlocks: Preserve}", input,
       "#include \"b.h\"\n#include <vector>\n\n#include \"a.h\"\n"
       "#include <map>\n\nint x;\n"},
      {"{IncludeBlocks: Merge}", input,
       "#include \"a.h\"\n#include \"b.h\"\n#include <map>\n#include <vector>\n"
       "\nint x;\n"},
      {"{IncludeBlocks: Regroup}", input,
       "#include \"a.h\"\n#include \"b.h\"\n\n#include <map>\n"
       "#include <vector>\n\nint x;\n"},
      // The groups are the categories' Priority, not their SortPriority.
      {"{IncludeBlocks: Regroup, IncludeCategories: [{Regex: 'vector', "
       "Priority: 1, SortPriority: 3}, {Regex: '.*', Priority: 1}]}",
       input,
       "#include \"a.h\"\n#include \"b.h\"\n#include <map>\n#include <vector>\n"
       "\nint x;\n"},
  });
}

// Never opens every block, even the empty one, whose closing brace goes to the next line. Empty
// spares just the body without statements. With true the if and else blocks stay on one line as
// well.
TEST(StyleOptionsTest, AllowShortBlocksOnASingleLine) {
  // The blocks are an empty one, one with a single statement, an if and else pair on one line, and
  // a loop already written over three lines.
  const char* input =
      "void f(int x) {\n"
      "  while (next()) {}\n"
      "  if (x) { return; }\n"
      "  if (x) { a(); } else { b(); }\n"
      "  for (;;) {\n"
      "    g();\n"
      "  }\n"
      "}\n";
  runTable({
      {"{AllowShortBlocksOnASingleLine: Never}", input,
       "void f(int x) {\n"
       "  while (next()) {\n"
       "  }\n"
       "  if (x) {\n"
       "    return;\n"
       "  }\n"
       "  if (x) {\n"
       "    a();\n"
       "  } else {\n"
       "    b();\n"
       "  }\n"
       "  for (;;) {\n"
       "    g();\n"
       "  }\n"
       "}\n"},
      {"{AllowShortBlocksOnASingleLine: Empty}", input,
       "void f(int x) {\n"
       "  while (next()) {}\n"
       "  if (x) {\n"
       "    return;\n"
       "  }\n"
       "  if (x) {\n"
       "    a();\n"
       "  } else {\n"
       "    b();\n"
       "  }\n"
       "  for (;;) {\n"
       "    g();\n"
       "  }\n"
       "}\n"},
      // Lines are never joined: a block written over lines keeps them.
      {"{AllowShortBlocksOnASingleLine: true}", input,
       "void f(int x) {\n"
       "  while (next()) {}\n"
       "  if (x) { return; }\n"
       "  if (x) { a(); } else { b(); }\n"
       "  for (;;) {\n"
       "    g();\n"
       "  }\n"
       "}\n"},
  });
}

// One lambda is assigned to a variable, one is empty and one is passed as an argument, which are
// the distinctions the option draws.
constexpr const char* kLambdas =
    "void f(std::vector<int> &v) {\n"
    "  auto twice = [](int x) { return 2 * x; };\n"
    "  auto none = [] {};\n"
    "  std::sort(v.begin(), v.end(), [](int a, int b) { return a > b; });\n"
    "}\n";

// Inline keeps the lambda passed to std::sort and the empty one, but opens the one assigned to
// twice; Empty keeps only the empty one. When the argument lambda opens, its body is indented from
// the start of the statement and the closing brace shares a line with the call's parenthesis.
TEST(StyleOptionsTest, AllowShortLambdasOnASingleLine) {
  runTable({
      {"{AllowShortLambdasOnASingleLine: None}", kLambdas,
       "void f(std::vector<int> &v) {\n"
       "  auto twice = [](int x) {\n"
       "    return 2 * x;\n"
       "  };\n"
       "  auto none = [] {\n"
       "  };\n"
       "  std::sort(v.begin(), v.end(), [](int a, int b) {\n"
       "    return a > b;\n"
       "  });\n"
       "}\n"},
      {"{AllowShortLambdasOnASingleLine: Empty}", kLambdas,
       "void f(std::vector<int> &v) {\n"
       "  auto twice = [](int x) {\n"
       "    return 2 * x;\n"
       "  };\n"
       "  auto none = [] {};\n"
       "  std::sort(v.begin(), v.end(), [](int a, int b) {\n"
       "    return a > b;\n"
       "  });\n"
       "}\n"},
      {"{AllowShortLambdasOnASingleLine: Inline}", kLambdas,
       "void f(std::vector<int> &v) {\n"
       "  auto twice = [](int x) {\n"
       "    return 2 * x;\n"
       "  };\n"
       "  auto none = [] {};\n"
       "  std::sort(v.begin(), v.end(), [](int a, int b) { return a > b; });\n"
       "}\n"},
      {"{AllowShortLambdasOnASingleLine: true}", kLambdas, kLambdas},
  });
}

// A macro whose name matches MacroBlockBegin acts like an opening brace and one that matches
// MacroBlockEnd like a closing one. The lines between get one more level of indent, as CASE_TAG
// does, and the end macro returns to the level of its partner.
TEST(StyleOptionsTest, MacroBlockBeginAndEnd) {
  // Two pairs of macros: the one in the class has nothing between its ends and so looks the same
  // in both rows, while the one in f encloses a line that can move. None of them ends in a
  // semicolon, yet they keep their own lines.
  const char* input =
      "class ParserSuite {\n"
      "  BEGIN_SUITE(ParserSuite)\n"
      "  END_SUITE()\n"
      "  void f() {\n"
      "    BEGIN_CASE_TAGS(Sorting)\n"
      "    CASE_TAG(owner, \"storage-team\")\n"
      "    END_CASE_TAGS()\n"
      "    g();\n"
      "  }\n"
      "};\n";
  runTable({
      {"{MacroBlockBegin: \"^BEGIN_\", MacroBlockEnd: \"^END_\"}", input,
       "class ParserSuite {\n"
       "  BEGIN_SUITE(ParserSuite)\n"
       "  END_SUITE()\n"
       "  void f() {\n"
       "    BEGIN_CASE_TAGS(Sorting)\n"
       "      CASE_TAG(owner, \"storage-team\")\n"
       "    END_CASE_TAGS()\n"
       "    g();\n"
       "  }\n"
       "};\n"},
      {"{MacroBlockBegin: '', MacroBlockEnd: ''}", input, input},
  });
  FormatStyle style;
  // As with the include patterns, a malformed expression is refused during parsing. The column is
  // that of the value's opening quote: "MacroBlockBegin:" and a space take 17 columns, so it is
  // 18.
  EXPECT_EQ(voln::toString(parseConfiguration("MacroBlockBegin: '(x'", "x",
                                              &style)),
            "x:1:18: invalid value '(x' for MacroBlockBegin; expected a POSIX "
            "extended regular expression");
}

// Left puts the backslashes one space past the longest line of the macro. That is "(a) = (b); (b)
// = t;" with its indent, 23 characters, so they stand at offset 24. Right puts them in the last
// column the limit allows, which is the thirtieth here.
TEST(StyleOptionsTest, AlignEscapedNewlines) {
  // The gaps before the backslashes are uneven, so DontAlign has something to reduce to one space.
  // The fourth line holds two statements and no row splits it: the breaks inside a macro stay
  // where they were written.
  const char* input =
      "#define SWAP(a, b) \\\n"
      "  do { \\\n"
      "    auto t = (a);   \\\n"
      "    (a) = (b); (b) = t; \\\n"
      "  } while (0)\n"
      "int x;\n";
  runTable({
      {"{AlignEscapedNewlines: DontAlign}", input,
       "#define SWAP(a, b) \\\n"
       "  do { \\\n"
       "    auto t = (a); \\\n"
       "    (a) = (b); (b) = t; \\\n"
       "  } while (0)\n"
       "int x;\n"},
      {"{AlignEscapedNewlines: Left}", input,
       "#define SWAP(a, b)      \\\n"
       "  do {                  \\\n"
       "    auto t = (a);       \\\n"
       "    (a) = (b); (b) = t; \\\n"
       "  } while (0)\n"
       "int x;\n"},
      {"{AlignEscapedNewlines: Right, ColumnLimit: 30}", input,
       "#define SWAP(a, b)           \\\n"
       "  do {                       \\\n"
       "    auto t = (a);            \\\n"
       "    (a) = (b); (b) = t;      \\\n"
       "  } while (0)\n"
       "int x;\n"},
      {"{AlignEscapedNewlinesLeft: true}", input,
       "#define SWAP(a, b)      \\\n"
       "  do {                  \\\n"
       "    auto t = (a);       \\\n"
       "    (a) = (b); (b) = t; \\\n"
       "  } while (0)\n"
       "int x;\n"},
  });
}

// Values start one space past the longest name in the run. "#define LONG_NAME" is 17 characters,
// so they begin at offset 18. The parameter list of F(x) counts as part of the name.
TEST(StyleOptionsTest, AlignConsecutiveMacros) {
  // An empty line separates B from the others and B has extra spaces before its value. If the line
  // ends the run, B is a run of its own and the gap shrinks to one space; if runs may cross it,
  // the value moves to offset 18 with the rest.
  const char* input =
      "#define A 1\n#define LONG_NAME 2\n#define F(x) ((x) + 1)\n\n"
      "#define B   3\nint x; // c\nint yy = 2; // d\n";
  // The option can be written as a word, as true, or as a map with Enabled; true equals
  // Consecutive, and the map with AcrossEmptyLines equals the word of that name. The two variables
  // at the end are no macros, and their trailing comments are aligned in every row.
  runTable({
      // Off, preprocessor lines stay as written.
      {"{AlignConsecutiveMacros: None}", input,
       "#define A 1\n#define LONG_NAME 2\n#define F(x) ((x) + 1)\n\n"
       "#define B   3\nint x;      // c\nint yy = 2; // d\n"},
      {"{AlignConsecutiveMacros: Consecutive}", input,
       "#define A         1\n#define LONG_NAME 2\n#define F(x)      ((x) + 1)\n"
       "\n#define B 3\nint x;      // c\nint yy = 2; // d\n"},
      {"{AlignConsecutiveMacros: true}", input,
       "#define A         1\n#define LONG_NAME 2\n#define F(x)      ((x) + 1)\n"
       "\n#define B 3\nint x;      // c\nint yy = 2; // d\n"},
      {"{AlignConsecutiveMacros: AcrossEmptyLines}", input,
       "#define A         1\n#define LONG_NAME 2\n#define F(x)      ((x) + 1)\n"
       "\n#define B         3\nint x;      // c\nint yy = 2; // d\n"},
      {"{AlignConsecutiveMacros: {Enabled: true, AcrossEmptyLines: true}}",
       input,
       "#define A         1\n#define LONG_NAME 2\n#define F(x)      ((x) + 1)\n"
       "\n#define B         3\nint x;      // c\nint yy = 2; // d\n"},
  });
}

// Operators move to one space past the longest left side of the run. With Consecutive the run is
// int a and long_name, which puts = at offset 12. With compound operators and empty lines
// included, the vector is the longest and the offset is 21, where += starts as well.
TEST(StyleOptionsTest, AlignConsecutiveAssignments) {
  // The last two statements hold an assignment that does not stand at the top of its statement,
  // one behind an if and one inside a call. They keep single spaces in every row.
  const char* input =
      "void f() {\n"
      "  int a = 1; // one\n"
      "  long_name = 2;\n"
      "  x += 3;\n"
      "  std::vector<int> v = {1, 2};\n"
      "\n"
      "  b = 4;\n"
      "  if (x) y = 5;\n"
      "  g(a = 1);\n"
      "}\n";
  // The final row has an operator at offset 23 and a second line whose text from = onwards is 25
  // characters. Aligned it would end at 48, past the limit of 30, so the whole run is left alone
  // and not just that line.
  runTable({
      {"{AlignConsecutiveAssignments: None}", input, input},
      // A compound assignment parts the run unless AlignCompound.
      {"{AlignConsecutiveAssignments: Consecutive}", input,
       "void f() {\n"
       "  int a     = 1; // one\n"
       "  long_name = 2;\n"
       "  x += 3;\n"
       "  std::vector<int> v = {1, 2};\n"
       "\n"
       "  b = 4;\n"
       "  if (x) y = 5;\n"
       "  g(a = 1);\n"
       "}\n"},
      {"{AlignConsecutiveAssignments: {Enabled: true, AcrossEmptyLines: "
       "true, AlignCompound: true}}",
       input,
       "void f() {\n"
       "  int a              = 1; // one\n"
       "  long_name          = 2;\n"
       "  x                  += 3;\n"
       "  std::vector<int> v = {1, 2};\n"
       "\n"
       "  b                  = 4;\n"
       "  if (x) y = 5;\n"
       "  g(a = 1);\n"
       "}\n"},
      // Aligned, the second line would pass the limit: the run stays.
      {"{AlignConsecutiveAssignments: Consecutive, ColumnLimit: 30}",
       "int a_rather_long_name = 1;\nb = compute(1, 2, 3, 4, 5);\n",
       "int a_rather_long_name = 1;\nb = compute(1, 2, 3, 4, 5);\n"},
  });
}

// It is the names that line up, not the * or & before them. In the first run std::string puts them
// at offset 14, so p stands there and its star at 13. When the run goes on past the comment,
// unsigned long &r moves the names to 17.
TEST(StyleOptionsTest, AlignConsecutiveDeclarations) {
  // The run is interrupted in turn by a comment line, an empty line and a plain assignment. Foo
  // bar comes after the assignment, which no option value crosses, so it stays as written in every
  // row.
  const char* input =
      "void f() {\n"
      "  int a = 1; // one\n"
      "  std::string name = \"x\";\n"
      "  const char *p = nullptr;\n"
      "  // note\n"
      "  unsigned long &r = a;\n"
      "\n"
      "  double d;\n"
      "  x = 2;\n"
      "  Foo bar;\n"
      "  return a;\n"
      "}\n";
  // With both alignments on, the = column is measured from the names after they have moved. In the
  // struct the names start at 22 because of the map reference, label is the longest name that has
  // an initialiser, and so both = stand at 28. In the last row the name would move to 18 and its
  // line would end at 42, past the limit of 30.
  runTable({
      {"{AlignConsecutiveDeclarations: None}", input, input},
      {"{AlignConsecutiveDeclarations: false}", input, input},
      // The '*' stays against the name; a comment line, an empty line and
      // a statement that declares nothing each part the run.
      {"{AlignConsecutiveDeclarations: Consecutive}", input,
       "void f() {\n"
       "  int         a = 1; // one\n"
       "  std::string name = \"x\";\n"
       "  const char *p = nullptr;\n"
       "  // note\n"
       "  unsigned long &r = a;\n"
       "\n"
       "  double d;\n"
       "  x = 2;\n"
       "  Foo bar;\n"
       "  return a;\n"
       "}\n"},
      {"{AlignConsecutiveDeclarations: true}", "int a;\nlong b;\n",
       "int  a;\nlong b;\n"},
      {"{AlignConsecutiveDeclarations: AcrossComments}", input,
       "void f() {\n"
       "  int            a = 1; // one\n"
       "  std::string    name = \"x\";\n"
       "  const char    *p = nullptr;\n"
       "  // note\n"
       "  unsigned long &r = a;\n"
       "\n"
       "  double d;\n"
       "  x = 2;\n"
       "  Foo bar;\n"
       "  return a;\n"
       "}\n"},
      {"{AlignConsecutiveDeclarations: {Enabled: true, AcrossEmptyLines: "
       "true, AcrossComments: true}}",
       input,
       "void f() {\n"
       "  int            a = 1; // one\n"
       "  std::string    name = \"x\";\n"
       "  const char    *p = nullptr;\n"
       "  // note\n"
       "  unsigned long &r = a;\n"
       "\n"
       "  double         d;\n"
       "  x = 2;\n"
       "  Foo bar;\n"
       "  return a;\n"
       "}\n"},
      {"{AlignConsecutiveDeclarations: AcrossEmptyLines}",
       "int a;\n\nstd::string s;\n// c\nchar c;\n",
       "int         a;\n\nstd::string s;\n// c\nchar c;\n"},
      // With the assignments aligned too, the '=' line up past the names.
      {"{AlignConsecutiveDeclarations: Consecutive, PointerAlignment: Left, "
       "AlignConsecutiveAssignments: Consecutive}",
       "int a = 1;\nstd::string name = \"x\";\nchar* p = nullptr;\n",
       "int         a    = 1;\nstd::string name = \"x\";\n"
       "char*       p    = nullptr;\n"},
      // The '=' line up in the columns the aligned names leave.
      {"{AlignConsecutiveDeclarations: Consecutive, "
       "AlignConsecutiveAssignments: Consecutive}",
       "struct S {\n  int n = 0; // count\n  const char *label = \"s\";\n"
       "  std::map<int, int> &m;\n};\n",
       "struct S {\n  int                 n     = 0; // count\n"
       "  const char         *label = \"s\";\n"
       "  std::map<int, int> &m;\n};\n"},
      // Aligned, the second line would pass the limit: the run stays.
      {"{AlignConsecutiveDeclarations: Consecutive, ColumnLimit: 30}",
       "std::vector<long> values;\nint b = compute(1, 2, 3, 4);\n",
       "std::vector<long> values;\nint b = compute(1, 2, 3, 4);\n"},
  });
}

}  // namespace
}  // namespace quarn::format
