// Conservative cleanup of punctuation that applied replacements left broken.
//
// Given the content after every replacement was applied and the ranges of that
// content the replacements produced (sorted, non-overlapping; an insertion or
// deletion is an empty range at its position), removes only what the changes
// broke next to those ranges: doubled, leading or trailing commas in member
// initialiser lists and other comma lists, an initialiser-list ':' left
// without initialisers, lines the cleanup itself left blank, and namespaces
// whose body the change emptied. Nothing inside comments, strings or
// character literals is touched, nor any preprocessor line. The returned
// ranges are the input ranges mapped into the cleaned content (a range whose
// text was partly removed shrinks; one inside removed text becomes empty
// where that text was) together with an empty range at each place the
// cleanup removed text, sorted and non-overlapping, so that later formatting
// sees every changed line.
#ifndef QUARN_CLEANUP_H
#define QUARN_CLEANUP_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"

namespace quarn::tooling {

struct CleanupResult {
  std::string Code;
  std::vector<ChangedRange> Ranges;
};

CleanupResult cleanupAroundChanges(std::string_view code,
                                   const std::vector<ChangedRange>& ranges);

}  // namespace quarn::tooling

#endif  // QUARN_CLEANUP_H
