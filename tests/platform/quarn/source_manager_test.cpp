/*
 * Checks the translation of byte offsets into lines and columns that both start at 1. A small
 * table fixes the rules for the counting function, which then serves as the reference for the
 * source manager's indexed lookup over real files in a temporary directory. The last test covers a
 * file that can no longer be read.
 */
#include "platform/quarn/source_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::TempDir;

TEST(LineColumnTest, CountsLinesBeforeTheOffsetAndBytesWithinItsLine) {
  struct Case {
    const char* content;
    uint32_t offset;
    uint32_t line, column;
  };
  const Case cases[] = {
      {"", 0, 1, 1},        {"ab\ncd", 2, 1, 3},   {"ab\ncd", 3, 2, 1},
      {"ab\ncd", 5, 2, 3},  {"ab\ncd", 9, 2, 3},   {"\n\n", 2, 3, 1},
      {"x\r\ny", 2, 1, 3},  {"x\r\ny", 3, 2, 1},
  };
  for (const Case& c : cases) {
    quarn::LineColumn at = quarn::lineColumnOf(c.content, c.offset);
    EXPECT_EQ(at.Line, c.line) << c.content << " @" << c.offset;
    EXPECT_EQ(at.Column, c.column) << c.content << " @" << c.offset;
  }
}

// The source manager's line index gives what counting gives, at every
// offset (past the end too), asked in any order, for several files.
TEST(LineColumnTest, TheSourceManagersIndexAgreesWithCounting) {
  TempDir dir;
  const std::string contents[] = {"", "one line", "a\nb\n", "\n\n\nx", "x\r\ny\r\n",
                                  "int a;\n\nint bb;\n  last"};
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::DiagnosticsEngine diagnostics(nullptr, nullptr);
  quarn::SourceManager sources(diagnostics, files);
  for (size_t i = 0; i < std::size(contents); ++i) {
    const std::string& content = contents[i];
    std::string name = std::string("f").append(std::to_string(i));
    dir.write(name, content);
    auto file = files.getFile(dir.file(name));
    ASSERT_TRUE(static_cast<bool>(file));
    // Runs from one past the end down to 0; testing before the decrement lets the unsigned counter
    // stop there.
    for (uint32_t k = content.size() + 2; k-- > 0;) {
      quarn::LineColumn indexed = sources.getLineColumn(*file, k);
      quarn::LineColumn counted = quarn::lineColumnOf(content, k);
      EXPECT_EQ(indexed.Line, counted.Line) << name << " @" << k;
      EXPECT_EQ(indexed.Column, counted.Column) << name << " @" << k;
    }
  }
}

TEST(LineColumnTest, AnUnreadableFileIsAtItsStart) {
  TempDir dir;
  dir.write("gone.cpp", "a\nb\n");
  quarn::FileManager files{quarn::FileSystemOptions()};
  auto file = files.getFile(dir.file("gone.cpp"));
  ASSERT_TRUE(static_cast<bool>(file));
  ASSERT_EQ(::unlink(dir.file("gone.cpp").c_str()), 0);
  quarn::DiagnosticsEngine diagnostics(nullptr, nullptr);
  quarn::SourceManager sources(diagnostics, files);
  quarn::LineColumn at = sources.getLineColumn(*file, 3);
  EXPECT_EQ(at.Line, 1u);
  EXPECT_EQ(at.Column, 1u);
}

}  // namespace
