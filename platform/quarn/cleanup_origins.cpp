#include "platform/quarn/cleanup_origins.h"

#include <algorithm>
#include <cstdint>

#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling::cleanup {

Origins::Origins(std::string_view original, std::string_view code,
                 const std::vector<AppliedReplacement>& replacements)
    : Original(original), Replacements(replacements) {
  uint64_t newEnd = 0;
  uint64_t originalEnd = 0;
  for (const AppliedReplacement& r : replacements) {
    uint64_t newBegin = r.Range.Offset;
    uint64_t originalBegin = r.OriginalOffset;
    // Between two replacements the contents are the same bytes.
    if (newBegin < newEnd || originalBegin < originalEnd ||
        newBegin - newEnd != originalBegin - originalEnd) {
      Consistent = false;
      return;
    }
    newEnd = newBegin + r.Range.Length;
    originalEnd = originalBegin + r.OriginalLength;
  }
  if (newEnd > code.size() || originalEnd > original.size() ||
      code.size() - newEnd != original.size() - originalEnd)
    Consistent = false;
}

size_t Origins::firstFrom(size_t& hint, uint32_t offset, bool atOffsetToo) const {
  auto before = [offset, atOffsetToo](const AppliedReplacement& r) {
    return r.Range.Offset < offset || (atOffsetToo && r.Range.Offset == offset);
  };
  size_t n = Replacements.size();
  size_t at = std::min(hint, n);
  if (at > 0 && !before(Replacements[at - 1])) {
    // Behind the last answer: searched afresh.
    at = std::partition_point(Replacements.begin(), Replacements.end(), before) -
         Replacements.begin();
  } else {
    // A few steps forward, then a search of the rest.
    size_t steps = 0;
    while (at < n && before(Replacements[at]) && ++steps <= 8) ++at;
    if (steps > 8)
      at = std::partition_point(Replacements.begin() + at, Replacements.end(),
                                before) -
           Replacements.begin();
  }
  hint = at;
  return at;
}

// The original offset after what precedes `left`; inside or at the end of a
// replacement's text, the end of what it replaced.
size_t Origins::originalAfter(uint32_t left) const {
  auto after = Replacements.begin() + firstFrom(AfterHint, left, false);
  if (after == Replacements.begin()) return left;
  const AppliedReplacement& r = *(after - 1);
  size_t originalEnd = size_t{r.OriginalOffset} + r.OriginalLength;
  uint32_t textEnd = r.Range.Offset + r.Range.Length;
  return left <= textEnd ? originalEnd : originalEnd + (left - textEnd);
}

// The original offset before what follows `right`; inside a replacement's
// text, the start of what it replaced.
size_t Origins::originalBefore(uint32_t right) const {
  auto after = Replacements.begin() + firstFrom(BeforeHint, right, true);
  if (after == Replacements.begin()) return right;
  const AppliedReplacement& r = *(after - 1);
  uint32_t textEnd = r.Range.Offset + r.Range.Length;
  if (right < textEnd) return r.OriginalOffset;
  return size_t{r.OriginalOffset} + r.OriginalLength + (right - textEnd);
}

bool Origins::heldToken(uint32_t left, uint32_t right) const {
  if (!Consistent) return false;
  size_t i = originalAfter(left);
  size_t end = std::min(originalBefore(right), Original.size());
  while (i < end) {
    char c = Original[i];
    char next = i + 1 < Original.size() ? Original[i + 1] : '\0';
    if (isSpace(c)) {
      ++i;
    } else if (c == '/' && next == '/') {
      i = skipLineComment(Original, i);
    } else if (c == '/' && next == '*') {
      i = skipBlockComment(Original, i);
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace quarn::tooling::cleanup
