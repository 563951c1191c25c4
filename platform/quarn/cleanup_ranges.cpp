/*
 * Brings ranges into a sorted form without overlaps, then carries them through the removal of
 * spans. The second step relies on the first: mapRanges walks ranges and spans side by side in one
 * pass, so both must ascend. Offsets are translated by a binary search over the spans plus running
 * totals of the bytes removed.
 */
#include "platform/quarn/cleanup_ranges.h"

#include <algorithm>
#include <cstdint>

namespace quarn::tooling::cleanup {

namespace {

// Maps offsets of the code to offsets of the code without `spans`; an
// offset inside a removed span maps to where the span was.
class OffsetMap {
 public:
  // The spans must be sorted and disjoint, and must outlive the map, which keeps a reference. Each
  // total excludes its own span.
  explicit OffsetMap(const std::vector<Span>& spans) : Spans(spans) {
    RemovedBefore.reserve(spans.size());
    uint32_t total = 0;
    for (const Span& span : spans) {
      RemovedBefore.push_back(total);
      total += span.End - span.Begin;
    }
  }

  // With spans 4..7 and 10..12, offset 11 gives 11 - 3 - 1 = 7, the second span's site, and offset
  // 15 gives 15 - 3 - 2 = 10.
  uint32_t map(uint32_t offset) const {
    auto after = std::partition_point(
        Spans.begin(), Spans.end(),
        [offset](const Span& s) { return s.Begin < offset; });
    if (after == Spans.begin()) return offset;
    size_t k = static_cast<size_t>(after - Spans.begin()) - 1;
    return offset - RemovedBefore[k] -
           (std::min(offset, Spans[k].End) - Spans[k].Begin);
  }

  // Where span k was, in the cleaned code.
  uint32_t site(size_t k) const { return Spans[k].Begin - RemovedBefore[k]; }

 private:
  const std::vector<Span>& Spans;
  std::vector<uint32_t> RemovedBefore;
};

}  // namespace

std::vector<ChangedRange> normaliseRanges(
    const std::vector<ChangedRange>& ranges, size_t size) {
  std::vector<ChangedRange> clamped;
  clamped.reserve(ranges.size());
  for (const ChangedRange& range : ranges) {
    // Added in 64 bits, so that an offset plus length past the 32-bit limit is clamped rather than
    // wrapped.
    uint64_t begin = std::min<uint64_t>(range.Offset, size);
    uint64_t end =
        std::min<uint64_t>(uint64_t{range.Offset} + range.Length, size);
    clamped.push_back({static_cast<unsigned>(begin),
                       static_cast<unsigned>(end - begin)});
  }
  auto byOffset = [](const ChangedRange& a, const ChangedRange& b) {
    return a.Offset < b.Offset;
  };
  if (!std::is_sorted(clamped.begin(), clamped.end(), byOffset))
    std::stable_sort(clamped.begin(), clamped.end(), byOffset);
  std::vector<ChangedRange> result;
  result.reserve(clamped.size());
  for (const ChangedRange& range : clamped) {
    // Offset 2 length 3, then offset 4 length 4, become offset 2 length 6. Ranges that merely
    // touch stay separate.
    if (!result.empty() && result.back().Length > 0 &&
        range.Offset < result.back().Offset + result.back().Length) {
      ChangedRange& last = result.back();
      last.Length = std::max(last.Offset + last.Length,
                             range.Offset + range.Length) -
                    last.Offset;
      continue;
    }
    result.push_back(range);
  }
  return result;
}

std::vector<ChangedRange> mapRanges(std::string_view cleaned,
                                    const std::vector<ChangedRange>& ranges,
                                    const std::vector<Span>& spans) {
  OffsetMap offsets(spans);
  std::vector<ChangedRange> result;
  result.reserve(ranges.size() + spans.size());
  // Has no lower bound check, since offsets arrive in ascending order. The end itself counts
  // unless a line break precedes it, which would put it on the next line.
  auto covers = [cleaned](const ChangedRange& range, uint32_t offset) {
    uint32_t end = range.Offset + range.Length;
    if (range.Length == 0) return offset == range.Offset;
    return offset < end || (offset == end && cleaned[end - 1] != '\n');
  };
  auto add = [&](ChangedRange range) {
    if (!result.empty()) {
      ChangedRange& last = result.back();
      if (range.Length == 0 && covers(last, range.Offset)) return;
      // A non-empty range replaces an empty one at its start.
      if (last.Length == 0 && range.Offset == last.Offset) {
        last = range;
        return;
      }
    }
    result.push_back(range);
  };
  size_t s = 0;
  for (const ChangedRange& range : ranges) {
    uint32_t begin = offsets.map(range.Offset);
    uint32_t end = offsets.map(range.Offset + range.Length);
    // Strictly less: a site at the range's own start comes after it, where add can drop it as
    // covered.
    while (s < spans.size() && offsets.site(s) < begin)
      add({offsets.site(s++), 0});
    add({begin, end - begin});
  }
  while (s < spans.size()) add({offsets.site(s++), 0});
  return result;
}

}  // namespace quarn::tooling::cleanup
