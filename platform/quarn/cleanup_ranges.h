// The changed ranges on their way into and out of the cleanup. Internal to
// the cleanup.
#ifndef QUARN_CLEANUP_RANGES_H
#define QUARN_CLEANUP_RANGES_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"
#include "platform/quarn/cleanup_spans.h"

namespace quarn::tooling::cleanup {

// Clamped to the code, sorted, overlapping ones joined.
std::vector<ChangedRange> normaliseRanges(
    const std::vector<ChangedRange>& ranges, size_t size);

// The input ranges carried over into the code without `spans` (`cleaned`),
// and an empty range where each removal was, so that lines the cleanup
// changed count as changed; sorted, and with empty ranges that another range
// already covers (on its lines) left out.
std::vector<ChangedRange> mapRanges(std::string_view cleaned,
                                    const std::vector<ChangedRange>& ranges,
                                    const std::vector<Span>& spans);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_RANGES_H
