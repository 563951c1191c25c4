// Where the content after the replacements came from: which original bytes
// stood between two places of the new content. The cleanup mends only what
// held something before the change. Internal to the cleanup.
#ifndef QUARN_CLEANUP_ORIGINS_H
#define QUARN_CLEANUP_ORIGINS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quarn/cleanup.h"

namespace quarn::tooling::cleanup {

class Origins {
 public:
  // `replacements` as cleanupAroundChanges takes them. When they do not fit
  // the two contents (unsorted, overlapping, past an end), nothing counts as
  // having held anything, so nothing is mended.
  Origins(std::string_view original, std::string_view code,
          const std::vector<AppliedReplacement>& replacements);

  // Whether the original content between the end of a token ending at
  // `left` and the start of one starting at `right` (offsets of the new
  // content) held a token: anything but whitespace and comments. A token
  // that a replacement wrote counts from the far side of the text that
  // replacement replaced, so an element or body that lies in one
  // replacement's own text never held anything.
  // Calls in ascending order (the cleanup walks its tokens so) cost O(1)
  // each, amortised; others O(log n). One thread at a time.
  bool heldToken(uint32_t left, uint32_t right) const;

 private:
  size_t originalAfter(uint32_t left) const;
  size_t originalBefore(uint32_t right) const;
  // The first replacement whose text does not start before `offset` (with
  // `atOffsetToo`, also not at it), found from the last answer `hint`.
  size_t firstFrom(size_t& hint, uint32_t offset, bool atOffsetToo) const;

  std::string_view Original;
  const std::vector<AppliedReplacement>& Replacements;
  bool Consistent = true;
  mutable size_t AfterHint = 0;
  mutable size_t BeforeHint = 0;
};

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_ORIGINS_H
