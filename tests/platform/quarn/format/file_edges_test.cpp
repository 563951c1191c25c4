// InsertNewlineAtEOF and KeepEmptyLines: the edges of a file.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;

TEST(FileEdgesTest, InsertNewlineAtEOF) {
  runOptionTable({
      {"{InsertNewlineAtEOF: true}", "int  a;\nint  b;", "int a;\nint b;\n"},
      {"{InsertNewlineAtEOF: true, LineEnding: CRLF}", "int  a;",
       "int a;\r\n"},
      {"{InsertNewlineAtEOF: false}", "int  a;\nint  b;", "int a;\nint b;"},
      // Only a changed last line gains it.
      {"{InsertNewlineAtEOF: true}", "int  a;\nint  b;", "int a;\nint  b;", 1,
       1},
  });
}

TEST(FileEdgesTest, KeepEmptyLines) {
  // Three blank lines at the top, two in the middle and two at the end. By default the edges go
  // and the middle shrinks to one.
  constexpr const char* kEdges = "\n\n\nint a;\n\n\nint b;\n\n\n";
  runOptionTable({
      {"{}", kEdges, "int a;\n\nint b;\n"},
      {"{KeepEmptyLines: {AtStartOfFile: true}}", kEdges,
       "\nint a;\n\nint b;\n"},
      {"{KeepEmptyLines: {AtEndOfFile: true}, MaxEmptyLinesToKeep: 2}",
       kEdges, "int a;\n\n\nint b;\n\n\n"},
      {"{KeepEmptyLines: {AtStartOfBlock: false}}",
       "void f() {\n\n  g();\n}\n", "void f() {\n  g();\n}\n"},
  });
  // The nested keys fill three separate fields, and AtStartOfFile, left out here, reads as false.
  FormatStyle style =
      styleOf("{KeepEmptyLines: {AtStartOfBlock: false, AtEndOfFile: true}}");
  EXPECT_FALSE(style.KeepEmptyLinesAtTheStartOfBlocks);
  EXPECT_TRUE(style.KeepEmptyLinesAtEndOfFile);
  EXPECT_FALSE(style.KeepEmptyLinesAtStartOfFile);
}

}  // namespace
}  // namespace quarn::format
