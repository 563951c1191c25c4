// FixNamespaceComments and ShortNamespaceLines: the comment that closes a
// namespace on a changed closing brace.
#include <gtest/gtest.h>

#include "platform/quarn/format/namespace_comments.h"
#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// Each namespace is a different case: a nested name with two lines, an unnamed one with a single
// line, d closed by a comment with the wrong name, c closed by a comment that is free text, and an
// inline one that ends in "};".
constexpr const char* kNamespaces =
    "namespace a::b {\n"
    "int x;\n"
    "int y;\n"
    "}\n"
    "namespace {\n"
    "int z;\n"
    "}\n"
    "namespace c {\n"
    "namespace d {\n"
    "int w;\n"
    "int v;\n"
    "} // namespace e\n"
    "}  // the end of c\n"
    "inline namespace v1 {\n"
    "int q;\n"
    "int r;\n"
    "};\n";

// By default a one-line namespace counts as short and gets no comment, while two lines are enough
// for one. With ShortNamespaceLines at 2 the two-line ones are short too, and then even the wrong
// name after d is left alone. At 0 the one-line namespace gets its comment but the empty one still
// does not. After "};" the comment follows the semicolon. In the aligned row "int b;" puts its
// comment at column 7, so the brace is followed by six spaces.
TEST(NamespaceCommentTest, FixNamespaceComments) {
  runOptionTable({
      {"{FixNamespaceComments: true}", kNamespaces,
       "namespace a::b {\n"
       "int x;\n"
       "int y;\n"
       "} // namespace a::b\n"
       "namespace {\n"
       "int z;\n"
       "}\n"
       "namespace c {\n"
       "namespace d {\n"
       "int w;\n"
       "int v;\n"
       "} // namespace d\n"
       "} // the end of c\n"
       "inline namespace v1 {\n"
       "int q;\n"
       "int r;\n"
       "}; // namespace v1\n"},
      {"{FixNamespaceComments: false}", kNamespaces,
       "namespace a::b {\n"
       "int x;\n"
       "int y;\n"
       "}\n"
       "namespace {\n"
       "int z;\n"
       "}\n"
       "namespace c {\n"
       "namespace d {\n"
       "int w;\n"
       "int v;\n"
       "} // namespace e\n"
       "} // the end of c\n"
       "inline namespace v1 {\n"
       "int q;\n"
       "int r;\n"
       "};\n"},
      // Short namespaces too; the comment takes the trailing comments'
      // spacing.
      {"{ShortNamespaceLines: 0, SpacesBeforeTrailingComments: 2}",
       "namespace {\nint z;\n}\nnamespace n {\n}\n",
       "namespace {\nint z;\n}  // namespace\nnamespace n {\n}\n"},
      {"{ShortNamespaceLines: 2}", kNamespaces,
       "namespace a::b {\n"
       "int x;\n"
       "int y;\n"
       "}\n"
       "namespace {\n"
       "int z;\n"
       "}\n"
       "namespace c {\n"
       "namespace d {\n"
       "int w;\n"
       "int v;\n"
       "} // namespace e\n"
       "} // the end of c\n"
       "inline namespace v1 {\n"
       "int q;\n"
       "int r;\n"
       "};\n"},
      // Aligned with the trailing comments next to it.
      {"{}", "namespace n {\nint a;\nint b; // b\n}\n",
       "namespace n {\nint a;\nint b; // b\n}      // namespace n\n"},
      {"{AlignTrailingComments: false}",
       "namespace n {\nint a;\nint b; // b\n}\n",
       "namespace n {\nint a;\nint b; // b\n} // namespace n\n"},
      {"{BasedOnStyle: Google}", "namespace n {\nint a;\nint b;\n}\n",
       "namespace n {\nint a;\nint b;\n}  // namespace n\n"},
      {"{BasedOnStyle: Mozilla}", "namespace n {\nint a;\nint b;\n}\n",
       "namespace n {\nint a;\nint b;\n}\n"},
  });
}

// Only a changed closing brace gets its comment.
TEST(NamespaceCommentTest, OnChangedLinesOnly) {
  constexpr const char* kTwo =
      "namespace a {\nint x;\nint  y;\n}\nnamespace b {\nint x;\nint y;\n}\n";
  runOptionTable({
      {"{}", kTwo,
       "namespace a {\nint x;\nint y;\n}\nnamespace b {\nint x;\nint y;\n}\n",
       3, 3},
      {"{}", kTwo,
       "namespace a {\nint x;\nint  y;\n}\nnamespace b {\nint x;\nint y;\n"
       "} // namespace b\n",
       8, 8},
  });
}

// A comment that CommentPragmas matches is never changed.
TEST(NamespaceCommentTest, CommentPragmas) {
  // The "(old)" after the name keeps this from reading as a closing comment, so the wrong name
  // stays.
  constexpr const char* kWrong =
      "namespace n {\nint a;\nint b;\n} // namespace keep (old)\n";
  // The pattern is matched against the text inside the comment marks, blanks included: '^
  // namespace m $' needs the blank before the closing mark. Without a matching pattern, a block
  // comment with the wrong name is replaced by a line comment. A match protects the comment's
  // text, but the space before it is still adjusted.
  runOptionTable({
      {"{CommentPragmas: '^ namespace keep'}",
       "namespace n {\nint a;\nint b;\n} // namespace keep\n",
       "namespace n {\nint a;\nint b;\n} // namespace keep\n"},
      {"{CommentPragmas: ''}",
       "namespace n {\nint a;\nint b;\n} // namespace keep\n",
       "namespace n {\nint a;\nint b;\n} // namespace n\n"},
      {"{}", "namespace n {\nint a;\nint b;\n}  /* namespace m */\n",
       "namespace n {\nint a;\nint b;\n} // namespace n\n"},
      {"{CommentPragmas: '^ namespace m $'}",
       "namespace n {\nint a;\nint b;\n}  /* namespace m */\n",
       "namespace n {\nint a;\nint b;\n} /* namespace m */\n"},
      // Not a closing comment: kept whatever the pragmas.
      {"{}", kWrong, kWrong},
  });
  // A pattern with an unclosed group is rejected when the style is read, before any code is
  // formatted, and the message has to name the option.
  FormatStyle style;
  voln::Error error =
      parseConfiguration("{CommentPragmas: '(unclosed'}", "<t>", &style);
  ASSERT_TRUE(static_cast<bool>(error));
  EXPECT_NE(voln::toString(std::move(error)).find("CommentPragmas"),
            std::string::npos);
}

// The function sees only the comment's text, so it judges the form and not whether the name is the
// right one. Accepted are a missing name, as for an unnamed namespace, a leading "end" or "end
// of", a final dot and uneven blanks.
TEST(NamespaceCommentTest, WhatReadsAsAClosingComment) {
  for (const char* text :
       {"// namespace", "// namespace a", "//namespace a::b",
        "/* namespace a */", "// end namespace a", "// end of namespace a.",
        "//   namespace   a  "})
    EXPECT_TRUE(readsAsNamespaceEndComment(text)) << text;
  // Rejected are other words before the keyword, a longer word such as "namespaces", and anything
  // further after the name. Taking these for closing comments would let the fixer overwrite what
  // somebody wrote.
  for (const char* text :
       {"// the end", "// namespaces", "// namespace a (see b)",
        "/* end */", "// TODO namespace a", "// namespace: a"})
    EXPECT_FALSE(readsAsNamespaceEndComment(text)) << text;
}

}  // namespace
}  // namespace quarn::format
