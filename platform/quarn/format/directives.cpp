/*
 * Computes how deep each preprocessor line lies in conditionals and rewrites such lines with
 * matching indentation and placed backslashes. The depths come from one pass over the tokens with
 * a running counter, followed by a correction that takes an include guard's level out again. The
 * two append functions keep no state and add to the caller's string. For a continued directive the
 * indentation has to come first, because it changes the line widths that the backslash columns are
 * measured from.
 */
#include "platform/quarn/format/directives.h"

#include <algorithm>

namespace quarn::format {

namespace {

std::string_view tokenText(std::string_view code, const Token& t) {
  return code.substr(t.Offset, t.Length);
}

// The directive's name after the '#' at `hash` (empty for a bare '#').
std::string_view nameAfter(std::string_view code,
                           const std::vector<Token>& tokens, size_t hash) {
  // After a bare '#' the next token may be the '#' of the following directive; DirectiveStart
  // tells it from a name.
  if (hash + 1 >= tokens.size() || !tokens[hash + 1].InDirective ||
      tokens[hash + 1].DirectiveStart)
    return {};
  return tokenText(code, tokens[hash + 1]);
}

// The name of the macro that the directive at `hash` names (#ifndef X,
// #define X), or empty.
std::string_view subject(std::string_view code,
                         const std::vector<Token>& tokens, size_t hash) {
  if (hash + 2 >= tokens.size() || !tokens[hash + 2].InDirective ||
      tokens[hash + 2].DirectiveStart)
    return {};
  return tokenText(code, tokens[hash + 2]);
}

}  // namespace

std::vector<int32_t> directiveDepths(std::string_view code,
                                     const std::vector<Token>& tokens) {
  std::vector<int32_t> depths(tokens.size(), -1);
  std::vector<size_t> hashes;
  int32_t depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].DirectiveStart) continue;
    hashes.push_back(i);
    std::string_view name = nameAfter(code, tokens, i);
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      // The #if takes the outer depth and what follows lies one deeper: #if, #define, #endif give
      // 0, 1, 0.
      depths[i] = depth++;
    } else if (name == "else" || name == "elif" || name == "elifdef" ||
               name == "elifndef") {
      depths[i] = std::max(depth - 1, 0);
    } else if (name == "endif") {
      depth = std::max(depth - 1, 0);
      depths[i] = depth;
    } else {
      depths[i] = depth;
    }
  }
  // An include guard: the first code is "#ifndef X", the next directive
  // "#define X", and the matching "#endif" the last code.
  size_t firstCode = 0;
  while (firstCode < tokens.size() && isComment(tokens[firstCode])) ++firstCode;
  size_t lastCode = tokens.size();
  while (lastCode > 0 && isComment(tokens[lastCode - 1])) --lastCode;
  if (hashes.size() >= 3 && hashes.front() == firstCode &&
      nameAfter(code, tokens, hashes[0]) == "ifndef" &&
      nameAfter(code, tokens, hashes[1]) == "define" &&
      subject(code, tokens, hashes[0]) == subject(code, tokens, hashes[1]) &&
      nameAfter(code, tokens, hashes.back()) == "endif" &&
      depths[hashes.back()] == 0) {
    // Nothing after the closing #endif but the directive's own tokens.
    bool endsFile = true;
    for (size_t k = hashes.back() + 1; k < lastCode; ++k)
      endsFile = endsFile && tokens[k].InDirective && !tokens[k].DirectiveStart;
    // A middle directive at depth 0 means the first #ifndef does not enclose everything: #ifndef
    // A, #define A, #endif, #ifdef B, #endif gives 0, 1, 0, 0, 0. The check also keeps the
    // decrement below from producing -1, the mark of a token that starts no directive.
    bool closesFirst = true;
    for (size_t h = 1; h + 1 < hashes.size(); ++h)
      closesFirst = closesFirst && depths[hashes[h]] >= 1;
    if (endsFile && closesFirst) {
      for (size_t h = 1; h + 1 < hashes.size(); ++h) --depths[hashes[h]];
    }
  }
  return depths;
}

void appendIndentedDirective(std::string_view code,
                             const std::vector<Token>& tokens, uint32_t hash,
                             uint32_t end, int32_t depth,
                             const FormatStyle& style, std::string* out) {
  int width = style.PPIndentWidth < 0 ? static_cast<int>(style.IndentWidth)
                                      : style.PPIndentWidth;
  // Depth 2 at width 2 gives 4 columns; clamping before the cast keeps a negative value from
  // becoming a huge count.
  size_t columns = static_cast<size_t>(std::max(depth, 0)) *
                   static_cast<size_t>(std::max(width, 0));
  bool hasName = !nameAfter(code, tokens, hash).empty();
  // Starting at the name drops the blanks written after '#', so they do not add to the new
  // indentation. `end` must not lie before this offset, or the unsigned difference below wraps.
  uint32_t rest =
      hasName ? tokens[hash + 1].Offset : tokens[hash].Offset + 1;
  if (style.IndentPPDirectives ==
      FormatStyle::PPDirectiveIndentStyle::BeforeHash) {
    out->append(columns, ' ');
    out->push_back('#');
  } else {
    out->push_back('#');
    if (hasName) out->append(columns, ' ');
  }
  out->append(code.substr(rest, end - rest));
}

// Works in two passes, since Left needs the longest line before the first can be written. Nothing
// reaches `out` during the first pass, so a newline that is no continuation can still fall back to
// copying the directive whole. `directive` must not view `out`, which may reallocate as it grows.
void appendAlignedEscapes(std::string_view directive, const FormatStyle& style,
                          std::string* out) {
  // Each continued line: its text up to the blanks before the backslash,
  // and what follows the backslash (blanks, the line ending).
  struct Piece {
    std::string_view Text;
    std::string_view After;
  };
  std::vector<Piece> pieces;
  size_t start = 0;
  for (size_t nl = directive.find('\n'); nl != std::string_view::npos;
       nl = directive.find('\n', start)) {
    size_t slash = nl;
    while (slash > start && (directive[slash - 1] == ' ' ||
                             directive[slash - 1] == '\t' ||
                             directive[slash - 1] == '\r'))
      --slash;
    if (slash == start || directive[slash - 1] != '\\') {
      // Not a continuation (a block comment's newline, say): leave it all.
      out->append(directive);
      return;
    }
    size_t text = slash - 1;
    while (text > start &&
           (directive[text - 1] == ' ' || directive[text - 1] == '\t'))
      --text;
    pieces.push_back({directive.substr(start, text - start),
                      directive.substr(slash, nl + 1 - slash)});
    start = nl + 1;
  }
  if (pieces.empty()) {
    out->append(directive);
    return;
  }
  // The final line has no backslash, so its length does not count.
  size_t widest = 0;
  for (const Piece& p : pieces) widest = std::max(widest, p.Text.size());
  using Escaped = FormatStyle::EscapedNewlineStyle;
  for (const Piece& p : pieces) {
    // Columns count from 0. For texts of 10 and 14 characters and a limit of 80, DontAlign gives
    // 11 and 15, Left 15 for both, Right 79 for both.
    size_t column = p.Text.size() + 1;  // where the backslash goes
    if (style.AlignEscapedNewlines == Escaped::Left) column = widest + 1;
    if (style.AlignEscapedNewlines == Escaped::Right && style.ColumnLimit > 0)
      column = std::max<size_t>(column, style.ColumnLimit - 1);
    out->append(p.Text);
    // A line without text gets its backslash at the very start, whatever the style.
    out->append(p.Text.empty() ? 0 : column - p.Text.size(), ' ');
    out->push_back('\\');
    out->append(p.After);
  }
  out->append(directive.substr(start));
}

}  // namespace quarn::format
