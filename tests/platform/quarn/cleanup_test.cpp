/*
 * Checks the cleanup that takes out commas, constructor colons and namespaces which applied
 * replacements left without content. Most cases are one marked string that unmark() splits into
 * the original text, the changed code and the replacements; clean() then runs the cleanup, and
 * table helpers compare the resulting text and ranges. Other tests compile the results with g++,
 * run a very long list, and feed seeded random edits to the token-origin lookup and the
 * harmless-change test, comparing their answers with a fresh lookup and a full scan.
 */
#include "platform/quarn/cleanup.h"
#include "platform/quarn/cleanup_harmless.h"
#include "platform/quarn/cleanup_namespaces.h"
#include "platform/quarn/cleanup_origins.h"
#include "platform/quarn/cleanup_punctuation.h"
#include "platform/quarn/cleanup_ranges.h"
#include "platform/quarn/cleanup_structure.h"
#include "platform/quarn/cleanup_tokens.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quarn::tooling {
namespace {

// Test inputs mark the replacements in place: '@' deleted a token (the
// original holds "@" there), '~' is an empty replacement that replaced
// nothing, «text» inserted "text", and «old|text» replaced "old" by "text".
struct Marked {
  // Original is the text before the replacements and Code the text after them. Offsets in Ranges
  // refer to Code, while Applied pairs the same ranges, in the same order, with their offset and
  // length in Original.
  std::string Original;
  std::string Code;
  std::vector<ChangedRange> Ranges;
  std::vector<AppliedReplacement> Applied;
};

// Walks the text once, copying plain bytes to both strings and marked ones to the side they belong
// to. For example, "f(a, «b|x»)" gives Original "f(a, b)", Code "f(a, x)" and one range at offset
// 5 of length 1, which replaced 1 byte at original offset 5.
Marked unmark(std::string_view text) {
  Marked marked;
  // Lengths come from how far the strings have grown since the given starts, so this must be
  // called after the marked text is appended. Called earlier, it would record two empty ranges.
  auto add = [&](unsigned begin, unsigned originalBegin) {
    ChangedRange range{begin, static_cast<unsigned>(marked.Code.size()) - begin};
    marked.Ranges.push_back(range);
    marked.Applied.push_back(
        {range, originalBegin,
         static_cast<unsigned>(marked.Original.size()) - originalBegin});
  };
  for (size_t i = 0; i < text.size();) {
    auto here = static_cast<unsigned>(marked.Code.size());
    auto originalHere = static_cast<unsigned>(marked.Original.size());
    if (text[i] == '@') {
      // Only Original grows, so the range is 0 bytes long in Code and 1 byte long in Original. For
      // '~' neither grows and both lengths are 0.
      marked.Original.push_back('@');
      add(here, originalHere);
      ++i;
    } else if (text[i] == '~') {
      add(here, originalHere);
      ++i;
    } else if (text.substr(i, 2) == "«") {
      // The opening and closing marks are two bytes each in UTF-8, hence the steps of 2 here. An
      // opening mark needs its closing mark later in the text.
      size_t close = text.find("»", i);
      std::string_view inside = text.substr(i + 2, close - i - 2);
      size_t bar = inside.find('|');
      // The first bar divides old text from new. Without one the original length stays 0, a pure
      // insertion; with nothing after it, as in «b|», the element is deleted although the mark is
      // a replacement.
      if (bar != std::string_view::npos) {
        marked.Original.append(inside.substr(0, bar));
        inside.remove_prefix(bar + 1);
      }
      marked.Code.append(inside);
      add(here, originalHere);
      i = close + 2;
    } else {
      marked.Code.push_back(text[i]);
      marked.Original.push_back(text[i++]);
    }
  }
  return marked;
}

// Both forms, which must agree: the content as a view, and taken over.
CleanupResult clean(const Marked& input) {
  CleanupResult viewed = cleanupAroundChanges(input.Original, input.Code, input.Applied);
  // Passes a temporary copy, so input.Code stays intact for the callers that compare against it
  // afterwards.
  CleanupResult taken =
      cleanupAroundChanges(input.Original, std::string(input.Code), input.Applied);
  EXPECT_EQ(viewed.Code, taken.Code);
  EXPECT_EQ(viewed.Ranges.size(), taken.Ranges.size());
  // The loop stops at the shorter list because the size check above records a mismatch without
  // ending the test.
  for (size_t i = 0; i < viewed.Ranges.size() && i < taken.Ranges.size(); ++i) {
    EXPECT_EQ(viewed.Ranges[i].Offset, taken.Ranges[i].Offset);
    EXPECT_EQ(viewed.Ranges[i].Length, taken.Ranges[i].Length);
  }
  return viewed;
}

// Ranges must be sorted, must not overlap and must end within the code. Touching is allowed: {3,
// 2} followed by {5, 0} passes, while {3, 2} followed by {4, 1} fails.
void expectWellFormed(const CleanupResult& result) {
  unsigned previousEnd = 0;
  for (const ChangedRange& range : result.Ranges) {
    EXPECT_GE(range.Offset, previousEnd) << "ranges overlap or are unsorted";
    EXPECT_LE(range.Offset + range.Length, result.Code.size());
    previousEnd = range.Offset + range.Length;
  }
}

struct Case {
  const char* Name;
  const char* Input;
  const char* Expected;
};

// Compares the text exactly but the ranges only for good form; their exact places are checked in
// MapIntoTheCleanedCode.
void expectCleaned(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // One test runs a whole table, so the trace is what tells a reader which row failed.
    SCOPED_TRACE(c.Name);
    Marked input = unmark(c.Input);
    CleanupResult result = clean(input);
    EXPECT_EQ(result.Code, c.Expected);
    expectWellFormed(result);
  }
}

struct UnchangedCase {
  const char* Name;
  const char* Input;
};

// Stricter than expectCleaned: the ranges have to come back equal as well, so leaving the text
// alone must not shift, merge or add one.
void expectUnchanged(const std::vector<UnchangedCase>& cases) {
  for (const UnchangedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Marked input = unmark(c.Input);
    CleanupResult result = clean(input);
    EXPECT_EQ(result.Code, input.Code);
    EXPECT_EQ(result.Ranges, input.Ranges);
  }
}

TEST(CleanupInitialiserList, MendsWhatTheChangeLeftBroken) {
  // Deleting the middle of "a(1), @, b(2)" leaves two commas with nothing between them, and one
  // goes. At the end of the list the comma before the gap goes, and when no initialiser remains
  // the colon goes as well. A line left with nothing but a removed comma or colon disappears
  // together with its line break, while comments and lines that were already blank stay.
  expectCleaned({
      {"doubled", "A::A() : a(1), @, b(2) {}", "A::A() : a(1), b(2) {}"},
      {"several in a row before the body", "A::A() : a(1), @, @, @, @ {}",
       "A::A() : a(1) {}"},
      {"leading", "A::A() : @, b(2) {}", "A::A() : b(2) {}"},
      {"trailing", "A::A() : a(1), @ {}", "A::A() : a(1) {}"},
      {"colon left without initialiser",
       "struct Stopwatch {\n  Stopwatch() : @ {}\n  long start_;\n};\n",
       "struct Stopwatch {\n  Stopwatch() {}\n  long start_;\n};\n"},
      {"colon and a lone comma", "struct Dyndeps {\n  Dyndeps() : , @{}\n};",
       "struct Dyndeps {\n  Dyndeps() {}\n};"},
      {"colon and commas, each element deleted", "Dyndeps::Dyndeps() : @, @ {}",
       "Dyndeps::Dyndeps() {}"},
      {"doubled across a comment and a line break",
       "Foo::Foo()\n    : x(1),  // why\n      @,\n      z(3) {}\n",
       "Foo::Foo()\n    : x(1),  // why\n      z(3) {}\n"},
      {"trailing across a comment and a line break",
       "Foo::Foo()\n    : x(1),  // why\n      @,\n    @{}\n",
       "Foo::Foo()\n    : x(1)  // why\n    {}\n"},
      {"leading after a comment",
       "Foo::Foo()\n    :  // none left\n      @, b(2) {}\n",
       "Foo::Foo()\n    :  // none left\n      b(2) {}\n"},
      {"colon alone on its line", "Foo::Foo()\n    :\n    @{}\n",
       "Foo::Foo()\n    {}\n"},
      {"several lines left holding a comma",
       "Foo::Foo()\n    : a(1),\n      @,\n      @,\n      d(4) {}\n",
       "Foo::Foo()\n    : a(1),\n      d(4) {}\n"},
      {"commas leading their lines",
       "Foo::Foo()\n    : a(1)\n    , @\n    , c(3)\n{}\n",
       "Foo::Foo()\n    : a(1)\n    , c(3)\n{}\n"},
      {"a line that was blank stays",
       "Foo::Foo()\n    : x(1),\n\n      @,\n      z(3) {}\n",
       "Foo::Foo()\n    : x(1),\n\n      z(3) {}\n"},
      {"CRLF line ends",
       "Foo::Foo()\r\n    : x(1),\r\n      @,\r\n      z(3) {}\r\n",
       "Foo::Foo()\r\n    : x(1),\r\n      z(3) {}\r\n"},
      {"brace-initialised members and a template base",
       "template <class T>\nBox<T>::Box() : Base<T>{}, @, items_{1, 2} {}\n",
       "template <class T>\nBox<T>::Box() : Base<T>{}, items_{1, 2} {}\n"},
      {"template arguments inside an initialiser",
       "A::A() : m_(std::map<int, int>{}), @ {}",
       "A::A() : m_(std::map<int, int>{}) {}"},
      {"noexcept", "A::A() noexcept : @, b(2) {}", "A::A() noexcept : b(2) {}"},
      {"function try block", "A::A() try : a(1), @ {\n} catch (...) {\n}\n",
       "A::A() try : a(1) {\n} catch (...) {\n}\n"},
      {"qualified names", "ns::Foo::Foo() : ::ns::Base(1), @ {}",
       "ns::Foo::Foo() : ::ns::Base(1) {}"},
      {"after a bit-field and an access specifier",
       "struct S {\n  unsigned f : 3;\n public:\n  S() : @, f(1) {}\n};\n",
       "struct S {\n  unsigned f : 3;\n public:\n  S() : f(1) {}\n};\n"},
      {"pack expansion", "A(Ts... ts) : Ts(ts)..., @ {}",
       "A(Ts... ts) : Ts(ts)... {}"},
  });
}

TEST(CleanupLists, RemovesTheCommaOfADeletedElement) {
  // The same rule in other lists: each deleted element takes one comma with it. "f(a, @)" loses
  // the comma before the gap because a call allows no trailing comma, whereas "{1, 2, @, }" loses
  // one of two and keeps the legal one before the brace. In "FOO(a, , @, b)" the gap that the
  // original already had survives.
  expectCleaned({
      {"argument", "void g() { f(a, @, b); }", "void g() { f(a, b); }"},
      {"parameter", "void f(int a, @, int b);", "void f(int a, int b);"},
      {"first argument", "void g() { f(@, b); }", "void g() { f(b); }"},
      {"last argument", "void g() { f(a, @); }", "void g() { f(a); }"},
      {"template argument", "std::map<int, @, int> m;",
       "std::map<int, int> m;"},
      {"nested template argument", "std::vector<std::pair<int, @>> v;",
       "std::vector<std::pair<int>> v;"},
      {"template parameter", "template <class A, @, class B> struct P;",
       "template <class A, class B> struct P;"},
      {"enumerator", "enum Color { kRed, @, kBlue };",
       "enum Color { kRed, kBlue };"},
      {"braced initialiser", "int v[] = {1, @, 3};", "int v[] = {1, 3};"},
      {"before a legal trailing comma", "int v[] = {1, 2, @, };",
       "int v[] = {1, 2, };"},
      {"lambda capture", "auto l = [a, @, b] {};", "auto l = [a, b] {};"},
      {"comment between the commas", "void g() { f(a, @/* gone */, b); }",
       "void g() { f(a, /* gone */ b); }"},
      {"over a line break", "void g() {\n  f(a,\n    @,\n    c);\n}\n",
       "void g() {\n  f(a,\n    c);\n}\n"},
      {"element replaced by nothing", "void g() { f(a, «b|», c); }",
       "void g() { f(a, c); }"},
      {"after a character literal holding a quote",
       "void g() { f('\"', a, @, b); }", "void g() { f('\"', a, b); }"},
      {"after a digit separator", "int g() { return f(1'000, @, 2); }",
       "int g() { return f(1'000, 2); }"},
      {"after a raw string", "void g() { f(R\"x(a\")x\", @, b); }",
       "void g() { f(R\"x(a\")x\", b); }"},
      {"class member declarators with bit-fields",
       "struct F { unsigned a : 1, @, b : 1; };",
       "struct F { unsigned a : 1, b : 1; };"},
      {"one comma for each deleted element", "void g() { f(a, @, @, b); }",
       "void g() { f(a, b); }"},
      {"an empty macro argument that was there stays", "FOO(a, , @, b);",
       "FOO(a, , b);"},
  });
}

TEST(CleanupLeavesAlone, WhatNoChangeBroke) {
  // A comma stays when no replacement emptied the gap beside it, when a replacement wrote it, or
  // when the text around it is not recognised as a list. "{1, 2,@}" is left because it is still
  // valid C++. Strings, comments and preprocessor lines are opaque, and "a < b, @}" must not be
  // taken for template arguments, since no '>' closes it.
  expectUnchanged({
      {"legal trailing comma", "int v[] = {1, 2,@};"},
      {"legal trailing comma, range after it", "int v[] = {1, 2, @};"},
      {"legal trailing enumerator comma", "enum E { A, B, @};"},
      {"doubled comma far from any range", "void g() { f(a, , b); h(@x); }"},
      {"empty macro argument next to a range", "FOO(a@, , b);"},
      {"empty macro argument, range after it", "FOO(a, , @b);"},
      {"empty elements in a replacement's text", "int r = «g(1)|M(a,,b)»;"},
      {"empty element that was there, an empty replacement in it",
       "M(a,~,b);"},
      {"a comma a replacement wrote", "void g() { f(a, «, »b); }"},
      {"a comma a replacement wrote in place of what it replaced",
       "void g() { f(a, «x, |, »b); }"},
      {"commas inside a string", "void g() { f(\"a, @, b\"); }"},
      {"commas inside a raw string", "void g() { f(R\"x(a, ), @, b)x\"); }"},
      {"comma in a character literal", "void g() { f(a, @',', b); }"},
      {"commas inside a block comment", "void g() { f(a, @/* , , */ b); }"},
      {"commas inside a line comment", "// f(a, @, b)\nint x;\n"},
      {"preprocessor line", "#define F(a, b) g(a, @, b)\n"},
      {"continued preprocessor line",
       "#define F(a) \\\n  g(a, @, b)\nint x;\n"},
      {"attribute list", "[[nodiscard, @, deprecated]] int f();"},
      {"label after a call",
       "int f(int k) {\n  switch (k) {\n    case K(1): @{\n      return 1;\n"
       "    }\n  }\n  return 0;\n}\n"},
      {"conditional operator", "int f(bool c) { return c ? g(1) : @{}; }"},
      {"conditional operator at file level",
       "int v = c ? f(1) : g(2), @, w;"},
      {"comparison, not a template list", "bool v[] = {a < b, @};"},
      {"comparison at file level", "bool x = a < b, @, c;"},
      {"range-based for", "void g() { for (auto x : f(1)) @{} }"},
      {"base clause", "struct D : Base @{};"},
      {"file-level commas in a data file", "a,@,b\n1,2,3\n"},
      {"prose", "Items (see below): one, @, two.\n"},
      {"prose with an apostrophe", "It's a list: one, @, two.\n"},
      {"script", "def f(a):\n    return a, @, b\n"},
  });
}

// Insertions alone can still leave something to mend, where what they
// inserted, or where, turns code the original held into a comment.
TEST(CleanupInsertions, MendWhatAnInsertionTookAway) {
  expectCleaned({
      {"a line comment inserted", "f(x,«//» y\n, z);", "f(x,// y\nz);"},
      {"a block comment inserted around an element", "f(x, «/*»y«*/», z);",
       "f(x, /*y*/ z);"},
      {"a comment's end split", "f(x, /* a *«x»/ y /* b */, z);",
       "f(x, /* a *x/ y /* b */ z);"},
      {"a comment's line continuation split", "f(x, // c \\«x»\n/* d\ny /* e */, z);",
       "f(x, // c \\x\n/* d\ny /* e */ z);"},
      {"a comment's line continuation split before its line feed",
       "f(x, // c \\\r«x»\n/* d\ny /* e */, z);",
       "f(x, // c \\\rx\n/* d\ny /* e */ z);"},
  });
}

TEST(CleanupNamespaces, RemovesANamespaceTheChangeEmptied) {
  // A removed namespace takes its lines and its closing comment with it. Removal works outwards:
  // once the inner namespace is gone, the outer one may be empty too, as in the nested row, where
  // nothing is left.
  expectCleaned({
      {"with its closing comment",
       "int a;\nnamespace detail {\n@\n}  // namespace detail\nint b;\n",
       "int a;\nint b;\n"},
      {"nested, both emptied",
       "namespace outer {\nnamespace inner {\n\n@\n}  // namespace inner\n"
       "}  // namespace outer\n",
       ""},
      {"inner emptied, outer keeps content",
       "namespace o {\nint x;\nnamespace i {\n@\n}  // namespace i\n"
       "}  // namespace o\n",
       "namespace o {\nint x;\n}  // namespace o\n"},
      {"anonymous", "namespace {\n@}\nint x;\n", "int x;\n"},
      {"nested name", "namespace a::b {@}\nint x;", "int x;"},
      {"comment on the opening line",
       "namespace {  // Helpers.\n@\n}  // namespace\nint x;\n", "int x;\n"},
      {"block comment on the closing line",
       "namespace d {\n@\n} /* namespace d */\nint x;\n", "int x;\n"},
      {"emptied by a replacement",
       "namespace d {\n«int x;|»\n}\nint y;\n", "int y;\n"},
  });
  // Emptiness alone is not enough. The namespace must have held something that a replacement took
  // away, and its removal must not lose a comment or directive or break a later use: "using
  // namespace detail;" would not compile if detail were gone.
  expectUnchanged({
      {"comment left in the body",
       "namespace d {\n// Helpers.\n@\n}  // namespace d\n"},
      {"empty but untouched", "namespace d {\n}\nint x = @1;\n"},
      {"empty before, an empty replacement in it",
       "namespace d {\n~\n}\nint x;\n"},
      {"written empty by a replacement", "«namespace d {}\n»int x;\n"},
      {"written empty in place of what it replaced",
       "«int y;|namespace d {}»\nint x;\n"},
      {"not empty", "namespace d {\nint @x;\n}\n"},
      {"name used by a using-directive",
       "namespace detail {\n@\n}  // namespace detail\n"
       "using namespace detail;\n"},
      {"name used in a qualified name",
       "namespace a::b {\n@\n}\nint x = a::c;\n"},
      {"inline namespace", "inline namespace v1 {\n@\n}\n"},
      {"nested inline namespace", "namespace a::inline v1 {\n@\n}\n"},
      {"preprocessor line in the body", "namespace d {\n#if X\n@\n#endif\n}\n"},
  });
}

TEST(CleanupRanges, MapIntoTheCleanedCode) {
  struct MappingCase {
    const char* Name;
    const char* Input;
    // Only Code and Ranges of this string are used once it is unmarked, so an '@' here stands for
    // an empty range in the cleaned code.
    const char* Expected;  // with the expected ranges marked
  };
  // Ranges shrink by what is removed inside them and move left by what is removed before them. In
  // the second row the empty range at 16 and the two-byte range at 16 end up as one empty range at
  // 16. Where text outside any range goes, an empty range is added at that place, so callers can
  // still see that something changed there.
  const MappingCase cases[] = {
      {"range where a comma went", "A::A() : a(1), @, b(2) {}",
       "A::A() : a(1), @b(2) {}"},
      {"range losing part of its text", "void g() { f(a, @«,|, »c); }",
       "void g() { f(a, «»c); }"},
      {"removed line marked, later range shifted",
       "Foo::Foo()\n    : x(1),  // why\n      @,\n      «z»(3) {}\n",
       "Foo::Foo()\n    : x(1),  // why\n@      «z»(3) {}\n"},
      {"removed namespace marked",
       "int a;\nnamespace d {\n@\n}  // namespace d\nint «b»;\n",
       "int a;\n@int «b»;\n"},
      {"removal outside any range marked",
       "Foo::Foo()\n    : «x(1),»\n      @\n      ,\n      «z(3)» {}\n",
       "Foo::Foo()\n    : «x(1),»\n      @\n@      «z(3)» {}\n"},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Marked input = unmark(c.Input);
    Marked expected = unmark(c.Expected);
    CleanupResult result = clean(input);
    EXPECT_EQ(result.Code, expected.Code);
    EXPECT_EQ(result.Ranges, expected.Ranges);
  }
}

TEST(CleanupRanges, ManyRangesInOneList) {
  // Every other element of a long initialiser deleted, one range each.
  std::string original = "int v[] = {";
  std::string code = original;
  std::string expected = code;
  std::vector<AppliedReplacement> applied;
  // The count is odd, so the last index, 200000, is even and kept. Were the last element deleted,
  // its comma would be a legal trailing one and would stay, and expected would not match.
  const int kElements = 200001;
  for (int i = 0; i < kElements; ++i) {
    if (i > 0) {
      // The separator goes into both texts even when its element is deleted, which produces the ",
      // , " to be mended. The expected text gets a separator only along with a kept element.
      code += ", ";
      original += ", ";
    }
    std::string element = std::to_string(i);
    if (i % 2 == 1) {
      // The original offset is read before the element is appended, so it points at the element's
      // first byte.
      applied.push_back({{static_cast<unsigned>(code.size()), 0},
                         static_cast<unsigned>(original.size()),
                         static_cast<unsigned>(element.size())});
      original += element;
      continue;
    }
    if (i > 0) expected += ", ";
    code += element;
    original += element;
    expected += element;
  }
  code += "};\n";
  original += "};\n";
  expected += "};\n";
  CleanupResult result = cleanupAroundChanges(original, code, applied);
  EXPECT_EQ(result.Code, expected);
  // A kept element stands between any two deletions, so no two of the 100000 ranges should merge.
  EXPECT_EQ(result.Ranges.size(), applied.size());
  expectWellFormed(result);
}

// Owns a fresh temporary directory and deletes it with its contents on leaving scope. An empty
// Path means creation failed.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cleanup_test.XXXXXX")
            .string();
    // mkdtemp overwrites the X characters in place, so pattern holds the real name only after it
    // succeeds.
    if (mkdtemp(pattern.data())) Path = pattern;
  }
  ~ScratchDirectory() {
    // The overload taking an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::filesystem::path Path;
};

// True when g++ accepts the code as a C++20 unit. Each call overwrites the same source and log
// files, so calls sharing a directory must not overlap.
bool compiles(const std::filesystem::path& directory, std::string_view code) {
  std::filesystem::path source = directory / "unit.cpp";
  {
    // The inner block closes the stream, which flushes the source to disk before the compiler
    // reads it. Binary mode keeps line ends as they are in the code.
    std::ofstream out(source, std::ios::binary);
    out << code;
  }
  std::string command = "g++ -std=c++20 -fsyntax-only -x c++ '" +
                        source.string() + "' > '" +
                        (directory / "log").string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(CleanupCompiles, ConstructorsLeftBrokenCompileAfterCleanup) {
  if (std::system("g++ --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "g++ is not available";
  ScratchDirectory scratch;
  // Stops here on failure, because an empty path would put unit.cpp into the current directory.
  ASSERT_FALSE(scratch.Path.empty());
  const char* snippets[] = {
      "struct Stopwatch {\n"
      "  Stopwatch() : @ {}\n"
      "  long start_ = 0;\n"
      "};\n",

      "class Dyndeps {\n"
      " public:\n"
      "  Dyndeps() : @, @ {}\n"
      " private:\n"
      "  int a_ = 0;\n"
      "  int b_ = 0;\n"
      "};\n",

      "struct Point {\n"
      "  Point(int x, int y)\n"
      "      : x_(x),  // horizontal\n"
      "        @,\n"
      "        y_(y) {}\n"
      "  int x_;\n"
      "  int z_ = 0;\n"
      "  int y_;\n"
      "};\n",

      "struct Counter {\n"
      "  explicit Counter(int start) noexcept\n"
      "      : @,\n"
      "        count_(start) {}\n"
      "  int count_;\n"
      "  int step_ = 1;\n"
      "};\n",

      "template <class T>\n"
      "struct Box {\n"
      "  Box();\n"
      "  T a;\n"
      "  T b = T();\n"
      "  T c = T();\n"
      "};\n"
      "template <class T>\n"
      "Box<T>::Box() : a(), @, @, @ {}\n"
      "template struct Box<int>;\n",

      "namespace detail {\n"
      "@\n"
      "}  // namespace detail\n"
      "int sum(int a, @, int b) { return a + b; }\n"
      "enum class Mode { kFast, @, kSlow, };\n"
      "int use() {\n"
      "  int v[] = {1, @, 3,};\n"
      "  return sum(v[0], @, v[1]);\n"
      "}\n",
  };
  for (const char* snippet : snippets) {
    Marked input = unmark(snippet);
    SCOPED_TRACE(input.Code);
    // The uncleaned code has to fail first; otherwise compiling after cleanup would prove nothing.
    EXPECT_FALSE(compiles(scratch.Path, input.Code));
    CleanupResult result = clean(input);
    EXPECT_TRUE(compiles(scratch.Path, result.Code)) << result.Code;
  }
}

}  // namespace
}  // namespace quarn::tooling

// Origins answers from where its last answer was found; in any order of
// questions, its answers are those of one that was asked nothing before.
namespace quarn::tooling::cleanup {
namespace {

TEST(CleanupOrigins, AnswersAlikeInAnyOrderOfQuestions) {
  // A fixed seed makes every run build the same edits and questions, so a failure can be repeated.
  std::mt19937 random(5);
  std::string original, code;
  std::vector<AppliedReplacement> replacements;
  const char* pieces[] = {"a", " ", "/*c*/", ",", "\n", "// x\n", "b(1)"};
  for (int i = 0; i < 400; ++i) {
    std::string piece = pieces[random() % 7];
    // On average a quarter of the pieces are replaced or deleted, a quarter get an insertion
    // before them, and the other half are copied unchanged.
    switch (random() % 4) {
      case 0: {  // replaced by another piece, or deleted
        std::string text = random() % 2 ? pieces[random() % 7] : "";
        replacements.push_back(
            {{static_cast<unsigned>(code.size()), static_cast<unsigned>(text.size())},
             static_cast<unsigned>(original.size()),
             static_cast<unsigned>(piece.size())});
        code += text;
        break;
      }
      case 1: {  // inserted before it
        std::string text = pieces[random() % 7];
        replacements.push_back(
            {{static_cast<unsigned>(code.size()), static_cast<unsigned>(text.size())},
             static_cast<unsigned>(original.size()), 0});
        code += text + piece;
        break;
      }
      default:
        code += piece;
    }
    // Done after the switch in every case, because the cases above take original.size() as the
    // place where this piece starts.
    original += piece;
  }
  std::vector<std::pair<uint32_t, uint32_t>> questions;
  for (int i = 0; i < 3000; ++i) {
    // Spans may start at the very end of the code and may be empty. The right edge is at most 39
    // bytes further on and is then cut back to the end.
    uint32_t left = random() % (code.size() + 1);
    uint32_t right = left + random() % 40;
    questions.emplace_back(left, std::min<uint32_t>(right, code.size()));
  }
  std::vector<std::pair<uint32_t, uint32_t>> ascending = questions;
  std::sort(ascending.begin(), ascending.end());
  std::vector<std::pair<uint32_t, uint32_t>> descending(ascending.rbegin(),
                                                         ascending.rend());
  int held = 0;
  // Ascending questions move the lookup forward, descending ones move it backward, and the
  // unsorted ones jump both ways.
  for (const auto* order : {&ascending, &descending, &questions}) {
    // This object lives through a whole order and carries its position from one question to the
    // next, while the one inside the loop is built anew for each question and has no past to rely
    // on.
    Origins asked(original, code, replacements);
    for (auto [left, right] : *order) {
      Origins fresh(original, code, replacements);
      bool expected = fresh.heldToken(left, right);
      ASSERT_EQ(asked.heldToken(left, right), expected) << left << " " << right;
      held += expected;
    }
  }
  // Both answers occur, so the comparison says something.
  EXPECT_GT(held, 0);
  // Three orders of 3000 questions make 9000 answers, so staying below that means at least one was
  // false.
  EXPECT_LT(held, 3 * 3000);
}

}  // namespace
}  // namespace quarn::tooling::cleanup

// Where onlyHarmlessChanges says so, the scan finds nothing to mend: random
// insertions and replacements (of identifiers and of anything), harmless
// or not, in code of every kind the scanner tells apart.
namespace quarn::tooling::cleanup {
namespace {

TEST(CleanupHarmlessChanges, LeaveNothingToMend) {
  const char* snippets[] = {
      "struct A : B {\n  A(int a, int b) : x(a), y(b, 2), z{a} {}\n  int x, y, z;\n};\n",
      "namespace n {\nnamespace m {\nint v = f(1, 2);\n}  // namespace m\n}\n",
      "int a[] = {1'000, 0x1p-3, .5e+2, 'c', '\\'', \"s, \\\" t\"};\n",
      "// a note \\\ncontinued, here\nint f(int, int);\r\nint g(x, y);\r\n",
      "/* a, b */ f(a, /* , */ b); g<T, U<V>>(c, d);\n",
      "#define M(a, b) \\\n  g(a, b)\n  #if X\nint k = M(1, 2);\n#endif\n",
      "auto s = u8\"x, y\"; auto r = R\"d(a, \"b)\" c)d\"; h(s, r);\n",
      "template <typename T, int N> void f(T (&)[N], T*, const T&);\n",
  };
  // Many of these can change how the text after them is read: a quote opens a literal, "/" or "*"
  // may complete a comment mark, a backslash before a line feed joins lines, and "#" may start a
  // directive.
  const char* texts[] = {"a",  " ",  ",",  "(",  ")", "{",  "}",  "<",    ">",  ":",
                         ";",  "/",  "*",  "\"", "'", "\\", "#",  "\n",  "\r", "= 1",
                         "x ", "[[nodiscard]] ", "namespace q { ", "1'"};
  // Several are more than plain names: R, u8 and L become literal prefixes in front of a quote, e
  // and _9 can extend a neighbouring number or name, and namespace and inline are keywords.
  const char* identifiers[] = {"x", "renamed", "R", "u8", "L", "namespace", "inline",
                               "_9", "e"};
  std::mt19937 random(11);
  int harmless = 0;
  const int kCases = 4000;
  for (int n = 0; n < kCases; ++n) {
    std::string original = snippets[random() % std::size(snippets)];
    std::vector<unsigned> at;
    // Picks one to three positions, possibly equal and possibly at the very end. They are sorted
    // next, so the changed code can be built in a single copy from left to right.
    for (int k = 1 + random() % 3; k > 0; --k) at.push_back(random() % (original.size() + 1));
    std::sort(at.begin(), at.end());
    std::string code;
    std::vector<AppliedReplacement> applied;
    std::vector<ChangedRange> ranges;
    size_t copied = 0;
    for (size_t k = 0; k < at.size(); ++k) {
      unsigned offset = at[k];
      if (offset < copied) continue;  // inside the last replaced range
      code.append(original, copied, offset - copied);
      copied = offset;
      // Replaced: part of the identifier (or of anything) that starts here.
      unsigned length = 0;
      if (random() % 2) {
        // A replaced range stops at the next position at the latest, so ranges cannot overlap. Two
        // equal positions leave the first with length 0, which makes it an insertion.
        unsigned limit = k + 1 < at.size() ? at[k + 1] : original.size();
        // Takes up to 4 bytes. Identifier characters are accepted outright and another byte with a
        // chance of one in eight, so most ranges stay inside a name and some cut across
        // punctuation.
        while (offset + length < limit && length < 4 &&
               (std::isalnum(static_cast<unsigned char>(original[offset + length])) ||
                original[offset + length] == '_' || random() % 8 == 0))
          ++length;
      }
      // Three in four real replacements get an identifier, so a fair share should count as
      // harmless. Insertions always draw from the disruptive texts.
      std::string text = length != 0 && random() % 4 != 0
                             ? identifiers[random() % std::size(identifiers)]
                             : texts[random() % std::size(texts)];
      // Measured before the text is appended, so the offset is where the text will begin in the
      // changed code.
      ChangedRange range{static_cast<unsigned>(code.size()),
                         static_cast<unsigned>(text.size())};
      applied.push_back({range, offset, length});
      ranges.push_back(range);
      code += text;
      copied += length;
    }
    code.append(original, copied);
    // Only a yes is put to the test. A no for a change that needed no mending passes unnoticed
    // here, apart from its effect on the count checked at the end.
    if (!onlyHarmlessChanges(original, code, applied)) continue;
    ++harmless;
    SCOPED_TRACE(code);
    std::vector<ChangedRange> sorted = normaliseRanges(ranges, code.size());
    Origins origins(original, code, applied);
    // The steps are run one by one, so the verdict is checked against a real scan whether or not
    // cleanupAroundChanges itself takes a shortcut.
    std::vector<Token> tokens = scanTokens(code);
    linkStructure(tokens);
    std::vector<uint8_t> emptied = emptiedGaps(tokens, sorted, origins);
    // A value of 1 marks a gap that the change emptied, so a count of 0 means there is no comma to
    // remove.
    ASSERT_EQ(std::count(emptied.begin(), emptied.end(), 1), 0);
    ASSERT_TRUE(emptiedNamespaces(code, tokens, sorted, origins).empty());
    CleanupResult cleaned = cleanupAroundChanges(original, code, applied);
    EXPECT_EQ(cleaned.Code, code);
    // With nothing removed, the ranges should come back just as normaliseRanges leaves them, not
    // as they were first recorded.
    EXPECT_EQ(cleaned.Ranges, sorted);
  }
  // Both answers occur often, so the check says something.
  EXPECT_GT(harmless, kCases / 10);
  // Of 4000 cases, more than 400 and fewer than 3600 must be judged harmless.
  EXPECT_LT(harmless, kCases * 9 / 10);
}

}  // namespace
}  // namespace quarn::tooling::cleanup
