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

// As above, and sets *written to one flag per line of the result: true for
// the lines the formatter wrote, false for those it copied as they were.
// Reformatting the result over exactly the lines it wrote changes nothing.
std::string reformatChangedLines(
    std::string_view code, const std::vector<tooling::ChangedRange>& ranges,
    const FormatStyle& style, std::string_view fileName,
    std::vector<bool>* written);

// True for the file name extensions the formatter treats as C or C++.
bool isCOrCppFile(std::string_view fileName);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_FORMATTER_H
