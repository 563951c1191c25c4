#include "platform/quarn/cleanup_namespaces.h"

#include <algorithm>
#include <unordered_map>

namespace quarn::tooling::cleanup {

namespace {

// The first token of "[export] namespace a::b {" whose brace is at `brace`,
// or -1. Inline namespaces are never removed: an empty one may be the
// declaration that makes later ones inline.
int32_t namespaceHead(const std::vector<Token>& tokens, int32_t brace) {
  int32_t i = brace - 1;
  while (i >= 0 && ((tokens[i].Kind == TokenKind::Identifier &&
                     tokens[i].Word == Keyword::None) ||
                    tokens[i].Kind == TokenKind::ColonColon))
    --i;
  if (i < 0 || tokens[i].Kind != TokenKind::Identifier ||
      tokens[i].Word != Keyword::Namespace)
    return -1;
  if (i > 0 && tokens[i - 1].Kind == TokenKind::Identifier) {
    if (tokens[i - 1].Word == Keyword::Inline) return -1;
    if (tokens[i - 1].Word == Keyword::Export) --i;
  }
  return i;
}

// Past a comment that follows a brace ending at `pos` on the same line
// ("} // namespace x"), or `pos` when there is none.
size_t braceCommentEnd(std::string_view code, size_t pos) {
  size_t i = pos;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
  if (i + 1 >= code.size() || code[i] != '/') return pos;
  if (code[i + 1] == '/') {
    size_t end = skipLineComment(code, i);
    if (end > i && code[end - 1] == '\r') --end;
    return end;
  }
  if (code[i + 1] == '*') {
    size_t end = skipBlockComment(code, i);
    if (code.substr(i, end - i).find('\n') == kNone) return end;
  }
  return pos;
}

bool onlySpace(std::string_view code, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i)
    if (!isSpace(code[i])) return false;
  return true;
}

// Whether the namespace body between the braces `open` and `close` holds
// only whitespace and namespaces already found removable. The comments on
// the brace lines go with the braces.
bool holdsNothing(std::string_view code, const std::vector<Token>& tokens,
                  int32_t open, int32_t close) {
  size_t from = braceCommentEnd(code, tokens[open].End);
  for (int32_t i = open + 1; i < close;) {
    int32_t innerClose = tokens[i].Match;
    bool removableNamespace =
        tokens[i].Kind == TokenKind::Identifier && innerClose > i;
    if (!removableNamespace || !onlySpace(code, from, tokens[i].Begin))
      return false;
    from = braceCommentEnd(code, tokens[innerClose].End);
    i = innerClose + 1;
  }
  return onlySpace(code, from, tokens[close].Begin);
}

// Counts of the identifiers of the code, built when first asked for: only
// a file with an emptied namespace needs them.
class IdentifierCounts {
 public:
  IdentifierCounts(std::string_view code, const std::vector<Token>& tokens)
      : Code(code), Tokens(tokens) {}

  uint32_t count(const Token& token) {
    if (!Built) {
      Counts.reserve(Tokens.size() / 4);
      for (const Token& t : Tokens)
        if (t.Kind == TokenKind::Identifier) ++Counts[text(t)];
      Built = true;
    }
    return Counts[text(token)];
  }

 private:
  std::string_view text(const Token& t) const {
    return Code.substr(t.Begin, t.End - t.Begin);
  }

  std::string_view Code;
  const std::vector<Token>& Tokens;
  std::unordered_map<std::string_view, uint32_t> Counts;
  bool Built = false;
};

}  // namespace

std::vector<Span> emptiedNamespaces(std::string_view code,
                                    std::vector<Token>& tokens,
                                    const std::vector<ChangedRange>& ranges,
                                    const Origins& origins) {
  std::vector<Span> spans;
  IdentifierCounts identifiers(code, tokens);
  for (int32_t close = 0; close < static_cast<int32_t>(tokens.size());
       ++close) {
    if (tokens[close].Kind != TokenKind::RightBrace) continue;
    int32_t open = tokens[close].List;
    if (open < 0 || tokens[open].Kind != TokenKind::LeftBrace) continue;
    int32_t head = namespaceHead(tokens, open);
    if (head < 0 || !holdsNothing(code, tokens, open, close)) continue;

    uint32_t bodyBegin = tokens[open].End;
    uint32_t bodyEnd = tokens[close].Begin;
    auto range = std::partition_point(
        ranges.begin(), ranges.end(), [bodyBegin](const ChangedRange& r) {
          return r.Offset + r.Length < bodyBegin;
        });
    if (range == ranges.end() || range->Offset > bodyEnd) continue;
    if (!origins.heldToken(bodyBegin, bodyEnd)) continue;

    bool nameUsedElsewhere = false;
    for (int32_t i = head; i < open && !nameUsedElsewhere; ++i)
      nameUsedElsewhere = tokens[i].Kind == TokenKind::Identifier &&
                          tokens[i].Word == Keyword::None &&
                          identifiers.count(tokens[i]) > 1;
    if (nameUsedElsewhere) continue;

    tokens[head].Match = close;
    Span span{tokens[head].Begin,
              static_cast<uint32_t>(braceCommentEnd(code, tokens[close].End))};
    while (!spans.empty() && spans.back().Begin >= span.Begin)
      spans.pop_back();
    spans.push_back(span);
  }
  return spans;
}

}  // namespace quarn::tooling::cleanup
