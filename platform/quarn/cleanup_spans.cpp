/*
 * Turns removed tokens into sorted byte ranges, then widens those ranges over lines left empty.
 * removeTokens measures the gap between the surviving neighbours and trims it as a whole, or hands
 * each token to removeCharacter when the gap holds a line break or a slash; both store their
 * result through addSpan. The span vector is shared state: removeCharacter reads its earlier
 * entries to see the text as it will look, so removals have to go in from left to right.
 * removeBlankedLines takes the finished vector and builds a new one.
 */
#include "platform/quarn/cleanup_spans.h"

#include <algorithm>

namespace quarn::tooling::cleanup {

namespace {

bool isOpenerChar(char c) {
  // ':' counts as well, so in "A() : , b(1)" the comma goes with the space after it, leaving "A()
  // : b(1)".
  return c == '(' || c == '[' || c == '{' || c == '<' || c == ':';
}

bool isCloserChar(char c) {
  return c == ')' || c == ']' || c == '}' || c == '>';
}

// Removes one punctuation character at `pos` together with the spaces on
// one side of it, as seen after the earlier removals: at the start of a line
// or after an opener the spaces after it go, elsewhere the spaces before it.
// Line breaks and comments around it stay.
void removeCharacter(std::string_view code, std::vector<Span>& spans,
                     uint32_t pos) {
  uint32_t from = pos;
  bool spaceBefore = false;
  size_t span = spans.size();
  for (;;) {
    // Steps over ranges already removed, then over one blank, and repeats, because blanks and
    // older ranges can alternate.
    while (span > 0 && spans[span - 1].End >= from) {
      from = std::min(from, spans[span - 1].Begin);
      --span;
    }
    if (from > 0 && (code[from - 1] == ' ' || code[from - 1] == '\t')) {
      --from;
      spaceBefore = true;
      continue;
    }
    break;
  }
  uint32_t after = pos + 1;
  while (after < code.size() && (code[after] == ' ' || code[after] == '\t'))
    ++after;
  bool atLineEnd =
      after == code.size() || code[after] == '\n' || code[after] == '\r';
  char before = from == 0 ? '\n' : code[from - 1];
  if (before == '\n' || isOpenerChar(before)) {
    // Starts at pos, not at from, so indentation stays: "  , b" becomes "  b".
    addSpan(spans, pos, after);
  } else if (atLineEnd || (!spaceBefore && isCloserChar(code[after]))) {
    // In "{a, }" no blank precedes the comma, so the one after it goes too and "{a}" remains; "{ a
    // , }" takes the last branch and becomes "{ a }".
    addSpan(spans, from, after);
  } else {
    addSpan(spans, from, pos + 1);
  }
}

}  // namespace

void addSpan(std::vector<Span>& spans, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  // Joining swallows what lies between the two ranges: adding [3,5) after [10,12) would yield
  // [3,12), hence the left-to-right order.
  while (!spans.empty() && begin <= spans.back().End) {
    begin = std::min(begin, spans.back().Begin);
    end = std::max(end, spans.back().End);
    spans.pop_back();
  }
  spans.push_back({begin, end});
}

void removeTokens(std::string_view code, const std::vector<Token>& tokens,
                  const Removal& removal, std::vector<Span>& spans) {
  int32_t before = removal.First - 1;
  int32_t after = removal.Last + 1;
  bool hasBefore = before >= 0;
  bool hasAfter = after < static_cast<int32_t>(tokens.size());
  uint32_t from = hasBefore ? tokens[before].End : 0;
  uint32_t to = hasAfter ? tokens[after].Begin
                         : static_cast<uint32_t>(code.size());
  // The gap includes the removed tokens themselves, so a '/' in one of them also selects the
  // token-by-token path.
  std::string_view between = code.substr(from, to - from);
  if (between.find_first_of("\n/") != kNone) {
    for (int32_t i = removal.First; i <= removal.Last; ++i)
      removeCharacter(code, spans, tokens[i].Begin);
    return;
  }
  TokenKind left = hasBefore ? tokens[before].Kind : TokenKind::Other;
  TokenKind right = hasAfter ? tokens[after].Kind : TokenKind::Other;
  bool keepSpace;
  if (left == TokenKind::Comma)
    keepSpace = between.find_first_of(" \t") != kNone;
  else if (left == TokenKind::LeftParen || left == TokenKind::LeftBracket ||
           left == TokenKind::AngleOpen ||
           left == TokenKind::AttributeBracket ||
           right == TokenKind::RightParen ||
           right == TokenKind::RightBracket ||
           right == TokenKind::AngleClose || right == TokenKind::Comma ||
           right == TokenKind::Semicolon)
    keepSpace = false;
  else if (left == TokenKind::LeftBrace || left == TokenKind::BodyBrace)
    keepSpace = isHorizontalSpace(code[from]);
  else if (right == TokenKind::RightBrace)
    keepSpace = isHorizontalSpace(code[to - 1]);
  else
    keepSpace = between.find_first_of(" \t") != kNone;
  // The first blank in the gap survives. For the second comma of "a, , b" the gap is [2,5): the
  // first range is empty, [3,5) goes and "a, b" is left.
  size_t space = keepSpace ? between.find_first_of(" \t") : kNone;
  if (space == kNone) {
    addSpan(spans, from, to);
    return;
  }
  addSpan(spans, from, from + static_cast<uint32_t>(space));
  addSpan(spans, from + static_cast<uint32_t>(space) + 1, to);
}

std::vector<Span> removeBlankedLines(std::string_view code,
                                     const std::vector<Span>& spans) {
  std::vector<Span> result;
  result.reserve(spans.size());
  size_t i = 0;
  while (i < spans.size()) {
    size_t lineBegin = spans[i].Begin;
    while (lineBegin > 0 && code[lineBegin - 1] != '\n') --lineBegin;
    auto toLineEnd = [&](size_t pos) {
      size_t newline = code.find('\n', pos);
      return newline == kNone ? code.size() : newline;
    };
    size_t lineEnd = toLineEnd(spans[i].End);
    size_t next = i + 1;
    // A removed range may cross a newline, so the stretch grows to the end of the last line
    // reached and is judged as one line.
    while (next < spans.size() && spans[next].Begin <= lineEnd) {
      if (spans[next].End > lineEnd) lineEnd = toLineEnd(spans[next].End);
      ++next;
    }
    bool blank = true;
    size_t kept = lineBegin;
    for (size_t k = i; k < next && blank; ++k) {
      // Tests the bytes between the ranges; '\r' passes as horizontal space, so a CRLF line can be
      // blank.
      for (size_t c = kept; c < spans[k].Begin && blank; ++c)
        blank = isHorizontalSpace(code[c]);
      kept = spans[k].End;
    }
    for (size_t c = kept; c < lineEnd && blank; ++c)
      blank = isHorizontalSpace(code[c]);
    if (blank) {
      size_t begin = lineBegin;
      size_t end = lineEnd;
      if (end < code.size()) {
        ++end;  // its newline
      } else if (begin > 0) {
        // The last line has no newline of its own: take the one before it.
        --begin;
        if (begin > 0 && code[begin - 1] == '\r') --begin;
      }
      addSpan(result, static_cast<uint32_t>(begin),
              static_cast<uint32_t>(end));
    } else {
      for (size_t k = i; k < next; ++k)
        addSpan(result, spans[k].Begin, spans[k].End);
    }
    i = next;
  }
  return result;
}

}  // namespace quarn::tooling::cleanup
