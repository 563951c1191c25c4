// Helpers shared by the formatter tests: changed ranges from line numbers,
// and the preset styles as the tests know them.
#ifndef TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H
#define TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/quarn/changed_range.h"
#include "platform/quarn/format/style.h"

namespace quarn::format::testing {

// One range covering lines [first, last] (1-based) of `code`.
inline tooling::ChangedRange linesRange(std::string_view code, unsigned first,
                                        unsigned last) {
  unsigned line = 1;
  size_t begin = std::string_view::npos;
  size_t end = code.size();
  for (size_t i = 0; i <= code.size(); ++i) {
    if (line == first && begin == std::string_view::npos) begin = i;
    if (i == code.size()) break;
    if (code[i] == '\n') {
      if (line == last) {
        end = i;
        break;
      }
      ++line;
    }
  }
  if (begin == std::string_view::npos) begin = code.size();
  return {static_cast<unsigned>(begin), static_cast<unsigned>(end - begin)};
}

inline tooling::ChangedRange wholeFile(std::string_view code) {
  return {0, static_cast<unsigned>(code.size())};
}

// The preset styles, built by hand with the values these tests were written
// against.
inline std::vector<std::pair<std::string, FormatStyle>> presetStyles() {
  using S = FormatStyle;
  std::vector<std::pair<std::string, FormatStyle>> out;
  S voln;
  out.push_back({"VOLN", voln});

  S google;
  google.BasedOnStyle = "Google";
  google.AccessModifierOffset = -1;
  google.IndentCaseLabels = true;
  google.PointerAlignment = S::PointerAlignmentStyle::Left;
  google.SpacesBeforeTrailingComments = 2;
  out.push_back({"Google", google});

  S chromium = google;
  chromium.BasedOnStyle = "Chromium";
  out.push_back({"Chromium", chromium});

  S mozilla;
  mozilla.BasedOnStyle = "Mozilla";
  mozilla.PointerAlignment = S::PointerAlignmentStyle::Left;
  mozilla.BreakBeforeBraces = S::BraceBreakingStyle::Linux;
  mozilla.IndentCaseLabels = true;
  out.push_back({"Mozilla", mozilla});

  S webkit;
  webkit.BasedOnStyle = "WebKit";
  webkit.IndentWidth = 4;
  webkit.AccessModifierOffset = -4;
  webkit.ColumnLimit = 0;
  webkit.PointerAlignment = S::PointerAlignmentStyle::Left;
  webkit.NamespaceIndentation = S::NamespaceIndentationKind::Inner;
  webkit.BreakBeforeBraces = S::BraceBreakingStyle::Stroustrup;
  webkit.AlignAfterOpenBracket = false;
  out.push_back({"WebKit", webkit});

  S microsoft;
  microsoft.BasedOnStyle = "Microsoft";
  microsoft.IndentWidth = 4;
  microsoft.AccessModifierOffset = -4;
  microsoft.ColumnLimit = 120;
  microsoft.BreakBeforeBraces = S::BraceBreakingStyle::Allman;
  out.push_back({"Microsoft", microsoft});

  S gnu;
  gnu.BasedOnStyle = "GNU";
  gnu.ColumnLimit = 79;
  gnu.SpaceBeforeParens = S::SpaceBeforeParensStyle::Always;
  gnu.BreakBeforeBraces = S::BraceBreakingStyle::Allman;
  out.push_back({"GNU", gnu});
  return out;
}

}  // namespace quarn::format::testing

#endif  // TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H
