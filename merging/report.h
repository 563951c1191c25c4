// Wording shared by the reports of conflicts and of skipped fixes: who
// supplied a fix, and the source line a replacement changes.
#ifndef PATCHFOLD_MERGING_REPORT_H
#define PATCHFOLD_MERGING_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "merging/gather.h"

namespace patchfold {

// "DESC (CHECK)" for a diagnostic's fix ("DESC (diagnostic N)" when the
// diagnostic has no name), "DESC (replacement N)" for one replacement of a
// replacements document; N counts from 1 within the document.
std::string describeFixOrigin(const FixOrigin& origin);

// The line of `content` that holds byte `offset`, with the `length` bytes
// from there marked as compilers mark a range, two lines each ending in
// "\n":
//      12 |   int bar = 1;
//         |       ^~~
// Tabs are expanded, control bytes and bytes that are not UTF-8 are shown
// as <XX>, wide characters (CJK, emoji) count two columns, and a line wider
// than 100 columns is cut around the range ("..."). Only bytes near the
// range are examined, however long the line. Empty when `offset` lies past
// the end of `content`.
//
// `line` is the number of the line that holds `offset`. Without it, it is
// counted in one pass over the bytes before the line; a caller that shows
// many ranges of one file passes it from a line index instead.
std::string sourceExcerpt(std::string_view content, uint32_t offset,
                          uint32_t length, size_t line);
std::string sourceExcerpt(std::string_view content, uint32_t offset,
                          uint32_t length);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_REPORT_H
