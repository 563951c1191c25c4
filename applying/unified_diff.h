// A unified diff of one file's old and new content, as `git apply` and
// `patch -p1` take it.
#ifndef PATCHFOLD_APPLYING_UNIFIED_DIFF_H
#define PATCHFOLD_APPLYING_UNIFIED_DIFF_H

#include <string>
#include <string_view>

namespace patchfold {

// The diff from `before` to `after` of the file `path` ("--- a/PATH",
// "+++ b/PATH", hunks with 3 lines of context, "\ No newline at end of
// file" after a last line without one); empty when the two are equal.
// Lines are compared as bytes, line ends (CR included) and all. A path with
// control bytes, quotes, backslashes or bytes from 0x80 on is C-quoted, as
// git quotes it.
//
// Cost: the common head and tail are passed over in linear time; the lines
// between are matched on the lines that occur once on each side (in order),
// and each stretch between two such matches by a shortest edit script of at
// most 1,000 edits, past which the stretch is shown as replaced whole. So
// typical edits cost time linear in the file, and no input costs more than
// about 1,000 steps a line.
std::string unifiedDiff(std::string_view path, std::string_view before,
                        std::string_view after);

// `path` as the diff names it: relative to the current directory when the
// file (its links resolved) lies below it, absolute otherwise.
std::string diffPathOf(const std::string& path);

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_UNIFIED_DIFF_H
