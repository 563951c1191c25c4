#include "platform/quarn/cleanup_punctuation.h"

#include <algorithm>
#include <optional>

#include "platform/quarn/cleanup_structure.h"

namespace quarn::tooling::cleanup {

namespace {

// The first token at or after `from` that ends past `offset`, when none
// before `from` does: found by steps of doubling length from `from`, so that
// a walk over ascending offsets costs what lies between them rather than a
// search of every token each time.
size_t firstEndingAfter(const std::vector<Token>& tokens, size_t from,
                        uint32_t offset) {
  size_t low = from;
  size_t step = 1;
  while (low + step <= tokens.size() && tokens[low + step - 1].End <= offset) {
    low += step;
    step *= 2;
  }
  size_t high = std::min(tokens.size(), low + step - 1);
  return static_cast<size_t>(
      std::partition_point(tokens.begin() + low, tokens.begin() + high,
                           [offset](const Token& t) { return t.End <= offset; }) -
      tokens.begin());
}

// touched[g] says whether a range lies in the gap before token g.
std::vector<uint8_t> touchedGaps(const std::vector<Token>& tokens,
                                 const std::vector<ChangedRange>& ranges) {
  std::vector<uint8_t> touched(tokens.size() + 1, 0);
  size_t from = 0;
  uint32_t lastBegin = 0;
  for (const ChangedRange& range : ranges) {
    uint32_t begin = range.Offset;
    uint32_t end = range.Offset + range.Length;
    // The ranges come sorted; any other order is searched from the start.
    if (begin < lastBegin) from = 0;
    lastBegin = begin;
    size_t gap = from = firstEndingAfter(tokens, from, begin);
    if (range.Length == 0) {
      // A deletion inside a token leaves no gap behind.
      if (gap == tokens.size() || tokens[gap].Begin >= begin) touched[gap] = 1;
      continue;
    }
    // The range lies in the gaps from this one to the first before a token
    // that starts at or past its end. Those between have both their tokens'
    // near ends inside one replacement's text, so the original content
    // between held nothing (Origins::heldToken): only the two outer ones
    // are marked.
    touched[gap] = 1;
    while (gap < tokens.size() && tokens[gap].Begin < end) ++gap;
    touched[gap] = 1;
  }
  return touched;
}

// The list whose empty element lies between tokens i and i + 1, or -1.
int32_t emptyElementList(std::vector<Token>& tokens, size_t i) {
  const Token& left = tokens[i];
  const Token& right = tokens[i + 1];
  int32_t list;
  if (left.Kind == TokenKind::Comma)
    list = resolveList(tokens, left.List);
  else if (opensList(left.Kind))
    list = static_cast<int32_t>(i);
  else
    return -1;
  if (list < 0 || listKindOf(tokens[list].Kind) == ListKind::None) return -1;
  int32_t rightList;
  if (right.Kind == TokenKind::Comma)
    rightList = resolveList(tokens, right.List);
  else if (closesList(right.Kind))
    rightList = right.List;
  else
    return -1;
  return rightList == list ? list : -1;
}

// Whether nothing but whitespace shares the token's line.
bool aloneOnLine(std::string_view code, const Token& token) {
  for (size_t i = token.Begin; i > 0 && code[i - 1] != '\n'; --i)
    if (!isHorizontalSpace(code[i - 1])) return false;
  for (size_t i = token.End; i < code.size() && code[i] != '\n'; ++i)
    if (!isHorizontalSpace(code[i])) return false;
  return true;
}

// Decides what to remove from a run of empty elements: tokens first..last of
// one list, every gap between them empty, `emptiedCount` of them emptied by
// the change. Only an initialiser list, where no empty element is ever
// legal, is mended whole; elsewhere one comma goes for each emptied element,
// so that an empty macro argument that was there before stays.
std::optional<Removal> repairRun(std::string_view code,
                                 const std::vector<Token>& tokens,
                                 int32_t first, int32_t last, int32_t list,
                                 int32_t emptiedCount) {
  ListKind kind = listKindOf(tokens[list].Kind);
  bool leading = tokens[first].Kind != TokenKind::Comma;
  bool trailing = tokens[last].Kind != TokenKind::Comma;
  int32_t firstComma = leading ? first + 1 : first;
  int32_t lastComma = trailing ? last - 1 : last;
  int32_t commas = lastComma - firstComma + 1;
  // Between two elements one comma stays; before the first none; after the
  // last one only in a braced list.
  int32_t kept = 0;
  if (!leading && !trailing) kept = 1;
  if (!leading && trailing && kind == ListKind::Braced) kept = 1;
  int32_t excess = commas - kept;
  int32_t removed =
      kind == ListKind::Initialisers ? excess : std::min(emptiedCount, excess);
  bool dropColon = kind == ListKind::Initialisers && leading && trailing;
  if (removed <= 0 && !dropColon) return std::nullopt;
  Removal removal;
  // Of the commas between two elements the first normally stays; with
  // commas leading their lines ("\n , b(2)") the last does, so that the
  // line the deleted element left is the one that goes.
  bool keepLast = kept == 1 && removed == excess && !trailing &&
                  aloneOnLine(code, tokens[firstComma]) &&
                  !aloneOnLine(code, tokens[lastComma]);
  if (keepLast)
    removal = {firstComma, lastComma - 1};
  else if (kept == 1)
    removal = {firstComma + 1, firstComma + removed};
  else if (!leading && trailing)
    removal = {lastComma - removed + 1, lastComma};
  else
    removal = {firstComma, firstComma + removed - 1};
  if (dropColon) removal.First = first;
  return removal;
}

}  // namespace


std::vector<uint8_t> emptiedGaps(const std::vector<Token>& tokens,
                                 const std::vector<ChangedRange>& ranges,
                                 const Origins& origins) {
  std::vector<uint8_t> gaps = touchedGaps(tokens, ranges);
  gaps.front() = 0;
  gaps.back() = 0;
  for (size_t g = 1; g < tokens.size(); ++g)
    if (gaps[g] && !origins.heldToken(tokens[g - 1].End, tokens[g].Begin))
      gaps[g] = 0;
  return gaps;
}

std::vector<Removal> brokenPunctuation(std::string_view code,
                                       std::vector<Token>& tokens,
                                       const std::vector<uint8_t>& emptied) {
  std::vector<Removal> removals;
  size_t count = tokens.size();
  size_t i = 0;
  while (i + 1 < count) {
    int32_t list = emptyElementList(tokens, i);
    if (list < 0) {
      ++i;
      continue;
    }
    size_t last = i + 1;
    int32_t emptiedCount = emptied[i + 1];
    while (tokens[last].Kind == TokenKind::Comma && last + 1 < count &&
           emptyElementList(tokens, last) == list) {
      emptiedCount += emptied[last + 1];
      ++last;
    }
    if (emptiedCount > 0) {
      if (auto removal =
              repairRun(code, tokens, static_cast<int32_t>(i),
                        static_cast<int32_t>(last), list, emptiedCount))
        removals.push_back(*removal);
    }
    // A closer may open the next list (the body brace does).
    i = last;
  }
  return removals;
}

}  // namespace quarn::tooling::cleanup
