// Cleanup of the punctuation that deletions leave broken in C and C++ files,
// and where it must keep away.
#include <gtest/gtest.h>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

struct Change {
  const char* find;  // occurs exactly once in the file
  const char* with;
};

struct CleanupCase {
  const char* file;
  const char* before;
  std::vector<Change> changes;
  const char* after;
};

const CleanupCase kCases[] = {
    // Member initialiser lists.
    {"trailing.cpp", "A() : a(1), b(2) {}\n", {{"b(2)", ""}}, "A() : a(1) {}\n"},
    {"doubled.cpp", "A() : a(1), b(2), c(3) {}\n", {{"b(2)", ""}},
     "A() : a(1), c(3) {}\n"},
    {"several.cc", "A() : a(1), b(2), c(3), d(4) {}\n",
     {{"b(2)", ""}, {"c(3)", ""}, {"d(4)", ""}}, "A() : a(1) {}\n"},
    {"leading.h", "A() : a(1), b(2) {}\n", {{"a(1)", ""}}, "A() : b(2) {}\n"},
    {"colon.cpp", "Stopwatch() : started_(0) {}\n", {{"started_(0)", ""}},
     "Stopwatch() {}\n"},
    {"colon-comma.cpp", "Dyndeps() : a_(1), b_(2) {}\n",
     {{"a_(1)", ""}, {"b_(2)", ""}}, "Dyndeps() {}\n"},
    {"one-per-line.cpp",
     "Plan::Plan()\n"
     "    : a_(1),\n"
     "      b_(2),\n"
     "      c_(3) {}\n",
     {{"b_(2)", ""}},
     "Plan::Plan()\n"
     "    : a_(1),\n"
     "      c_(3) {}\n"},
    {"after-comment.cpp",
     "Plan::Plan()\n"
     "    : x_(1),  // why\n"
     "      y_(2),\n"
     "      z_(3) {}\n",
     {{"y_(2)", ""}},
     "Plan::Plan()\n"
     "    : x_(1),  // why\n"
     "      z_(3) {}\n"},
    {"trailing-before-comment.cpp",
     "Plan::Plan()\n"
     "    : x_(1),  // why\n"
     "      y_(2) {}\n",
     {{"y_(2)", ""}},
     "Plan::Plan()\n"
     "    : x_(1)  // why\n"
     "       {}\n"},
    {"leading-after-comment.cpp",
     "A::A()\n"
     "    : // first\n"
     "      a_(1),\n"
     "      b_(2) {}\n",
     {{"a_(1)", ""}},
     "A::A()\n"
     "    : // first\n"
     "      b_(2) {}\n"},
    // Other comma lists: only a doubled comma goes.
    {"arguments.c", "int r = f(1, 2, 3);\n", {{"2", ""}}, "int r = f(1, 3);\n"},
    {"parameters.hpp", "void g(int a, int b, int c);\n", {{"int b", ""}},
     "void g(int a, int c);\n"},
    {"template.cpp", "std::map<int, long, Less> m;\n", {{"long", ""}},
     "std::map<int, Less> m;\n"},
    {"enumerators.cpp", "enum E { A, B, C };\n", {{"B", ""}}, "enum E { A, C };\n"},
    {"braced.cpp", "int v[] = {1, 2, 3};\n", {{"2", ""}}, "int v[] = {1, 3};\n"},
    {"legal-trailing.cpp",
     "enum E {\n"
     "  A,\n"
     "  B,\n"
     "};\n",
     {{"B", ""}},
     "enum E {\n"
     "  A,\n"
     "};\n"},
    // A namespace the change emptied.
    {"namespace.cpp",
     "namespace detail {\n"
     "int helper();\n"
     "}  // namespace detail\n"
     "int main();\n",
     {{"int helper();\n", ""}},
     "int main();\n"},
    // Literals next to the change are not punctuation.
    {"char-literals.cpp", "f(',', x, ',');\n", {{"x", ""}}, "f(',', ',');\n"},
    // Nothing inside strings and comments, nothing that no change touches,
    // nothing that is not broken, no line the change itself emptied.
    {"in-string.cpp", "const char* s = \"a, b, c\";\n", {{"b", ""}},
     "const char* s = \"a, , c\";\n"},
    {"in-comment.cpp", "int a;  // one, two, three\n", {{"two", ""}},
     "int a;  // one, , three\n"},
    {"far-away.cpp", "f(1,, 2);\nint x = 1;\n", {{"1;", "2;"}},
     "f(1,, 2);\nint x = 2;\n"},
    {"replaced.cpp", "enum E { A, B, };\nA() : a(1), b(2) {}\n",
     {{"B", "C"}, {"b(2)", "c(3)"}}, "enum E { A, C, };\nA() : a(1), c(3) {}\n"},
    {"blank-line.cpp", "void f() {\n  int x;\n  int y;\n}\n", {{"int x;", ""}},
     "void f() {\n  \n  int y;\n}\n"},
    // Not C or C++: left as the change made it.
    {"init.txt", "A() : a(1), b(2) {}\n", {{"b(2)", ""}}, "A() : a(1),  {}\n"},
    {"list.py", "f(1, 2, 3)\n", {{"2", ""}}, "f(1, , 3)\n"},
};

TEST(CleanupTest, BrokenPunctuationNextToChangesIsMended) {
  Tree tree;
  std::vector<Edit> edits;
  for (const CleanupCase& c : kCases) {
    std::string path = tree.write(c.file, c.before);
    std::string_view before = c.before;
    for (const Change& change : c.changes) {
      size_t at = before.find(change.find);
      ASSERT_NE(at, std::string_view::npos) << c.file << ": " << change.find;
      ASSERT_EQ(before.find(change.find, at + 1), std::string_view::npos)
          << c.file << ": " << change.find << " is not unique";
      edits.push_back({path, static_cast<unsigned>(at),
                       static_cast<unsigned>(std::string_view(change.find).size()),
                       change.with});
    }
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const CleanupCase& c : kCases) EXPECT_EQ(tree.read(c.file), c.after) << c.file;
}

// Only what the change emptied is mended: never an empty element or
// namespace that was there before, nor one that a replacement wrote.
TEST(CleanupTest, WhatTheChangeDidNotEmptyIsLeftAlone) {
  struct Case {
    const char* file;
    const char* before;
    Edit edit;  // FilePath filled in below
    const char* after;
  };
  const Case cases[] = {
      {"inserted.cpp", "int r = g(1);\n", {"", 8, 4, "M(a,,b)"},
       "int r = M(a,,b);\n"},
      {"empty-argument.cpp", "M(a,,b);\n", {"", 4, 0, ""}, "M(a,,b);\n"},
      {"empty-namespace.cpp", "namespace d {\n}\nint x;\n", {"", 14, 0, ""},
       "namespace d {\n}\nint x;\n"},
      {"inserted-namespace.cpp", "int x;\n", {"", 0, 0, "namespace d {}\n"},
       "namespace d {}\nint x;\n"},
      // Beside them, what the change did empty is still mended.
      {"emptied-argument.cpp", "M(a,,b, c);\n", {"", 7, 2, ""},
       "M(a,,b);\n"},
  };
  Tree tree;
  std::vector<Edit> edits;
  for (const Case& c : cases) {
    Edit edit = c.edit;
    edit.FilePath = tree.write(c.file, c.before);
    edits.push_back(edit);
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));
  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const Case& c : cases) EXPECT_EQ(tree.read(c.file), c.after) << c.file;
}

}  // namespace
}  // namespace patchfold::testing
