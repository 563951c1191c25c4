// The structure the cleanup reads into its tokens: brackets linked to each
// other, commas to their list, and the roles of initialiser-list colons,
// body braces, template angles and attribute brackets. Internal to the
// cleanup.
#ifndef QUARN_CLEANUP_STRUCTURE_H
#define QUARN_CLEANUP_STRUCTURE_H

#include <cstdint>
#include <vector>

#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling::cleanup {

// Links openers and closers, gives commas their list and marks initialiser
// lists and template lists. Guesses that do not hold up (a '<' that never
// closes, a ':' followed by a ';') are taken back.
void linkStructure(std::vector<Token>& tokens);

enum class ListKind : uint8_t {
  None,
  Parenthesised,  // (...) and [...]
  Angled,
  Braced,
  Initialisers,
};

// The kind of list a token of that kind opens (None: it opens none).
ListKind listKindOf(TokenKind opener);
bool opensList(TokenKind kind);
bool closesList(TokenKind kind);

// Follows given-up openers to the list that really holds a comma.
int32_t resolveList(std::vector<Token>& tokens, int32_t list);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_STRUCTURE_H
