// LineEnding and its older spellings UseCRLF and DeriveLineEnding: how the
// lines that the formatter writes end.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;
using LE = FormatStyle::LineEndingStyle;

// Two CRLF lines and one LF line; the long one is broken in two.
constexpr const char* kMostlyCRLF =
    "int a;\r\nint z = aaaaaaaaaa + bbbbbbbbbb;\nint b;\r\n";
constexpr const char* kMostlyLF =
    "int a;\nint z = aaaaaaaaaa + bbbbbbbbbb;\r\nint b;\n";

TEST(LineEndingTest, LinesTheFormatterWritesTakeTheStylesEnding) {
  runOptionTable({
      {"{ColumnLimit: 20}", kMostlyCRLF,
       "int a;\r\nint z = aaaaaaaaaa +\r\n        bbbbbbbbbb;\r\nint b;\r\n"},
      {"{ColumnLimit: 20, LineEnding: DeriveLF}", kMostlyLF,
       "int a;\nint z = aaaaaaaaaa +\n        bbbbbbbbbb;\nint b;\n"},
      {"{ColumnLimit: 20, LineEnding: DeriveCRLF}", kMostlyLF,
       "int a;\nint z = aaaaaaaaaa +\n        bbbbbbbbbb;\nint b;\n"},
      {"{ColumnLimit: 20, LineEnding: LF}", kMostlyCRLF,
       "int a;\nint z = aaaaaaaaaa +\n        bbbbbbbbbb;\nint b;\n"},
      {"{ColumnLimit: 20, LineEnding: CRLF}", kMostlyLF,
       "int a;\r\nint z = aaaaaaaaaa +\r\n        bbbbbbbbbb;\r\nint b;\r\n"},
      // A tie: the derived ending falls back to the one the value names.
      {"{LineEnding: DeriveLF}", "int  a;\r\nint  b;\n",
       "int a;\nint b;\n"},
      {"{LineEnding: DeriveCRLF}", "int  a;\r\nint  b;\n",
       "int a;\r\nint b;\r\n"},
      // The last line keeps its lack of an ending.
      {"{LineEnding: CRLF}", "int  a;\nint  b;", "int a;\r\nint b;"},
      // Blank lines kept in a changed run take the ending too.
      {"{LineEnding: CRLF, MaxEmptyLinesToKeep: 1}", "int a;\n\n\n\nint b;\n",
       "int a;\r\n\r\nint b;\r\n"},
      // A sorted include block.
      {"{LineEnding: CRLF}", "#include <b>\n#include <a>\n",
       "#include <a>\r\n#include <b>\r\n"},
  });
}

// A replacement's own lines take the file's ending; lines it did not touch
// keep theirs, even where the style names another.
TEST(LineEndingTest, OnlyChangedLinesChange) {
  runOptionTable({
      {"{}", "int a;\r\nvoid f() {\r\n  g();\n  h();\n}\r\nint b;\r\n",
       "int a;\r\nvoid f() {\r\n  g();\r\n  h();\n}\r\nint b;\r\n", 3, 3},
      {"{LineEnding: LF}", "int a;\r\nint  b;\r\nint c;\r\n",
       "int a;\r\nint b;\nint c;\r\n", 2, 2},
  });
}

TEST(LineEndingTest, OlderSpellingsSetEachHalf) {
  struct Case {
    const char* Style;
    LE Expected;
  };
  const Case cases[] = {
      {"{}", LE::DeriveLF},
      {"{UseCRLF: true}", LE::DeriveCRLF},
      {"{DeriveLineEnding: false}", LE::LF},
      {"{DeriveLineEnding: false, UseCRLF: true}", LE::CRLF},
      {"{UseCRLF: true, DeriveLineEnding: false}", LE::CRLF},
      {"{UseCRLF: false, DeriveLineEnding: true}", LE::DeriveLF},
      {"{LineEnding: CRLF, DeriveLineEnding: true}", LE::DeriveCRLF},
      {"{LineEnding: DeriveCRLF, UseCRLF: false}", LE::DeriveLF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(styleOf(c.Style).LineEnding, c.Expected) << c.Style;

  FormatStyle style;
  voln::Error error = parseConfiguration("{LineEnding: Native}", "<t>", &style);
  ASSERT_TRUE(static_cast<bool>(error));
  EXPECT_EQ(voln::toString(std::move(error)),
            "<t>:1:14: invalid value 'Native' for LineEnding; allowed values: "
            "LF, CRLF, DeriveLF, DeriveCRLF");
}

}  // namespace
}  // namespace quarn::format
