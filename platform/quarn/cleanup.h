// Conservative cleanup of punctuation that applied replacements left broken.
//
// Given the original content, the content after every replacement was
// applied, and the replacements as applied, removes only what the changes
// broke next to them: doubled, leading or trailing commas in member
// initialiser lists and other comma lists, an initialiser-list ':' left
// without initialisers, lines the cleanup itself left blank, and namespaces
// whose body the change emptied. Only an element or a namespace body that
// held something in the original content is mended: one that was already
// empty, or that lies in a replacement's own text, stays as it is. Nothing
// inside comments, strings or character literals is touched, nor any
// preprocessor line. The returned ranges are the replacements' ranges mapped
// into the cleaned content (a range whose text was partly removed shrinks;
// one inside removed text becomes empty where that text was) together with
// an empty range at each place the cleanup removed text, sorted and
// non-overlapping, so that later formatting sees every changed line.
#ifndef QUARN_CLEANUP_H
#define QUARN_CLEANUP_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"

namespace quarn::tooling {

// One replacement as applied: where its text lies in the new content, and
// which bytes of the original content it replaced. A list of them is sorted
// and non-overlapping in both contents (an insertion or a deletion has an
// empty range or replaces nothing).
struct AppliedReplacement {
  ChangedRange Range;
  unsigned OriginalOffset = 0;
  unsigned OriginalLength = 0;
};

struct CleanupResult {
  std::string Code;
  std::vector<ChangedRange> Ranges;
};

// The second form takes `code` over, and gives it back as the result's when
// nothing is removed, instead of a copy.
CleanupResult cleanupAroundChanges(
    std::string_view original, std::string_view code,
    const std::vector<AppliedReplacement>& replacements);
CleanupResult cleanupAroundChanges(
    std::string_view original, std::string&& code,
    const std::vector<AppliedReplacement>& replacements);

}  // namespace quarn::tooling

#endif  // QUARN_CLEANUP_H
