// Helpers shared by the formatter tests: changed ranges from line numbers,
// and the preset styles as the tests know them.
#ifndef TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H
#define TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/quarn/range/changed_range.h"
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

// The preset styles, by name.
inline std::vector<std::pair<std::string, FormatStyle>> presetStyles() {
  std::vector<std::pair<std::string, FormatStyle>> out;
  for (const char* name :
       {"VOLN", "Google", "Chromium", "Mozilla", "WebKit", "Microsoft", "GNU"}) {
    FormatStyle style;
    if (getPredefinedStyle(name, &style)) out.push_back({name, style});
  }
  return out;
}

}  // namespace quarn::format::testing

#endif  // TESTS_QUARN_FORMAT_FORMAT_TEST_UTIL_H
