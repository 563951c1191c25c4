// Finding the punctuation a change broke: empty elements of comma lists and
// initialiser lists that a changed range lies in. Internal to the cleanup.
#ifndef QUARN_CLEANUP_PUNCTUATION_H
#define QUARN_CLEANUP_PUNCTUATION_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"
#include "platform/quarn/cleanup_origins.h"
#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling::cleanup {

// emptied[g] says whether the gap before token g (g equal to the token
// count: the gap after the last token) is one the change emptied: a range
// lies in it, and the original content between its two tokens held a token.
// A non-empty range lies in every gap it overlaps, including the gaps at its
// two ends.
std::vector<uint8_t> emptiedGaps(const std::vector<Token>& tokens,
                                 const std::vector<ChangedRange>& ranges,
                                 const Origins& origins);

// Tokens First..Last (consecutive) are to be removed.
struct Removal {
  int32_t First;
  int32_t Last;
};

// The tokens to remove so that no emptied gap is left an empty element, in
// order; `tokens` have been through linkStructure.
std::vector<Removal> brokenPunctuation(std::string_view code,
                                       std::vector<Token>& tokens,
                                       const std::vector<uint8_t>& emptied);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_PUNCTUATION_H
