// Golden tables for style options: each case formats an input under an
// inline style and compares the result; whole-file cases are formatted
// again, which must change nothing.
#ifndef TESTS_QUARN_FORMAT_OPTION_TABLE_H
#define TESTS_QUARN_FORMAT_OPTION_TABLE_H

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "platform/quarn/format/style.h"
#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format::testing {

struct OptionCase {
  const char* Style;  // an inline style, such as "{SpacesInAngles: Always}"
  const char* Input;
  const char* Expected;
  // The changed lines, 1-based and inclusive; 0, 0: the whole file.
  unsigned FirstLine = 0;
  unsigned LastLine = 0;
};

inline FormatStyle styleOf(const char* inline_style) {
  FormatStyle style;
  voln::Error error = parseConfiguration(inline_style, "<test>", &style);
  EXPECT_FALSE(error) << voln::toString(std::move(error));
  return style;
}

inline void runOptionTable(const std::vector<OptionCase>& cases) {
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.Style) + " on\n" + c.Input);
    FormatStyle style = styleOf(c.Style);
    std::string_view input = c.Input;
    bool whole = c.FirstLine == 0;
    tooling::ChangedRange range =
        whole ? wholeFile(input) : linesRange(input, c.FirstLine, c.LastLine);
    std::string out = reformatChangedLines(input, {range}, style, "t.cpp");
    EXPECT_EQ(out, c.Expected);
    if (whole) {
      EXPECT_EQ(reformatChangedLines(out, {wholeFile(out)}, style, "t.cpp"),
                out)
          << "not idempotent";
    }
  }
}

}  // namespace quarn::format::testing

#endif  // TESTS_QUARN_FORMAT_OPTION_TABLE_H
