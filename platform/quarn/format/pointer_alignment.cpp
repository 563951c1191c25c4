/*
 * Counts how '*', '&' and '&&' are spaced in one pass over the tokens, looking only at each one's
 * direct neighbours, and lets the majority decide.
 */
#include "platform/quarn/format/pointer_alignment.h"

#include <cstddef>

namespace quarn::format {

namespace {

// A name a declarator may follow: a type's name, a type keyword, or the
// end of template arguments.
bool endsType(const Token& t) {
  if (t.Kind == TokenKind::Identifier)
    return t.S == Sym::None || isTypeKeyword(t.S);
  return t.S == Sym::Greater;
}

}  // namespace

FormatStyle::PointerAlignmentStyle derivePointerAlignment(
    const std::vector<Token>& tokens,
    FormatStyle::PointerAlignmentStyle fallback) {
  size_t left = 0;
  size_t right = 0;
  // Both ends are left out so that each candidate has a neighbour on either side; an empty list
  // never enters the loop.
  for (size_t i = 1; i + 1 < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.S != Sym::Star && t.S != Sym::Amp && t.S != Sym::AmpAmp) continue;
    const Token& before = tokens[i - 1];
    const Token& after = tokens[i + 1];
    if (t.InDirective || t.NewlinesBefore > 0 || after.NewlinesBefore > 0 ||
        !endsType(before) || after.Kind != TokenKind::Identifier ||
        (after.S != Sym::None && after.S != Sym::KwConst))
      continue;
    // Spacing that is the same on both sides, as in "a * b" or "int*p", counts for neither.
    if (!t.SpaceBefore && after.SpaceBefore) ++left;
    if (t.SpaceBefore && !after.SpaceBefore) ++right;
  }
  if (left > right) return FormatStyle::PointerAlignmentStyle::Left;
  if (right > left) return FormatStyle::PointerAlignmentStyle::Right;
  return fallback;
}

}  // namespace quarn::format
