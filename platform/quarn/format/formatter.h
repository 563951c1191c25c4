// Reformats the lines of C and C++ code that changes touched.
//
// Every line that intersects one of `ranges` (byte ranges of `code`, sorted,
// non-overlapping; an empty range marks the line it lies on) is reformatted in
// `style`; every other line stays byte-identical. Files that are not C or C++
// by the extension of `fileName`, styles with DisableFormat, and code that
// cannot be lexed are returned unchanged. Never fails.
#ifndef QUARN_FORMAT_FORMATTER_H
#define QUARN_FORMAT_FORMATTER_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

std::string reformatChangedLines(
    std::string_view code, const std::vector<tooling::ChangedRange>& ranges,
    const FormatStyle& style, std::string_view fileName);

// True for the file name extensions the formatter treats as C or C++.
bool isCOrCppFile(std::string_view fileName);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_FORMATTER_H
