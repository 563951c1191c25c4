// Turning the cleanup's removals into byte spans of the content. Internal to
// the cleanup.
#ifndef QUARN_CLEANUP_SPANS_H
#define QUARN_CLEANUP_SPANS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quarn/cleanup_punctuation.h"
#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling::cleanup {

// Bytes [Begin, End) of the content, to be removed.
struct Span {
  uint32_t Begin;
  uint32_t End;
};

// Adds [begin, end) to `spans` (sorted, non-overlapping), joining it with the
// spans it touches at the end; an empty span is not added.
void addSpan(std::vector<Span>& spans, uint32_t begin, uint32_t end);

// Removes the tokens of `removal`. When nothing but spaces surrounds them up
// to the neighbouring tokens, those spaces shrink to what the neighbours
// call for (one after a comma, none inside "(x" or "x)", one elsewhere if
// there was any); otherwise each token goes on its own and the comments and
// line breaks around it stay.
void removeTokens(std::string_view code, const std::vector<Token>& tokens,
                  const Removal& removal, std::vector<Span>& spans);

// Widens the spans to whole lines where the removals leave a line holding
// only whitespace. Lines that were blank before are never touched: every
// line considered here lost a token.
std::vector<Span> removeBlankedLines(std::string_view code,
                                     const std::vector<Span>& spans);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_SPANS_H
