/*
 * Works out the comment a namespace's closing line should carry, and recognises text that already
 * serves as one. namespaceEndComment follows the braces that start the line through Match to their
 * openers, then reads the names from the tokens before those. It relies on a Structure already
 * filled for the same tokens, whereas readsAsNamespaceEndComment judges the comment's text alone.
 */
#include "platform/quarn/format/namespace_comments.h"

#include <algorithm>

namespace quarn::format {

namespace {

std::string_view textOf(std::string_view code, const Token& t) {
  return code.substr(t.Offset, t.Length);
}

// The index of the logical line holding token `token`.
size_t lineOfToken(const Structure& structure, uint32_t token) {
  // Finds the first line that starts after the token and steps back one: with lines starting at 0,
  // 5 and 9, token 7 gives 2 - 1 = 1. Lines must be in token order and the first must not start
  // after `token`, or the subtraction wraps.
  auto it = std::upper_bound(
      structure.Lines.begin(), structure.Lines.end(), token,
      [](uint32_t t, const LogicalLine& l) { return t < l.First; });
  return static_cast<size_t>(it - structure.Lines.begin()) - 1;
}

// "a::b" for "namespace a::b {", "v1" for "inline namespace v1 {", empty
// for an anonymous namespace; attributes are passed over.
std::string namespaceName(std::string_view code,
                          const std::vector<Token>& tokens, uint32_t open) {
  uint32_t k = open;
  while (k > 0 && tokens[k - 1].S != Sym::KwNamespace) --k;
  std::string name;
  for (; k < open; ++k) {
    const Token& t = tokens[k];
    if (isComment(t)) continue;
    // Names inside an attribute are identifiers too, so without this skip "[[deprecated]] a" would
    // read as "deprecateda".
    if (t.S == Sym::LSquare) {
      while (k < open && tokens[k].S != Sym::RSquare) ++k;
      if (k + 1 < open && tokens[k + 1].S == Sym::RSquare) ++k;
      continue;
    }
    if (t.S == Sym::ColonColon || (t.Kind == TokenKind::Identifier &&
                                   t.S != Sym::KwInline))
      name += textOf(code, t);
  }
  return name;
}

}  // namespace

std::string namespaceEndComment(std::string_view code,
                                const std::vector<Token>& tokens,
                                const Structure& structure, uint32_t line,
                                const FormatStyle& style, int64_t* comment) {
  *comment = -1;
  const LogicalLine& l = structure.Lines[line];
  // Compacted namespaces close together: "}}", the outermost last.
  std::vector<uint32_t> opens;
  uint32_t k = l.First;
  for (; k < l.Last && structure.Info[k].R == Role::BlockClose; ++k) {
    int32_t open = structure.Match[k];
    // One brace that closes anything but a namespace rules out the whole line.
    if (open < 0 || structure.Info[open].R != Role::BlockOpen ||
        structure.Info[open].Block != BlockKind::Namespace)
      return {};
    opens.push_back(static_cast<uint32_t>(open));
  }
  if (opens.empty()) return {};
  if (k < l.Last && tokens[k].S == Sym::Semi) ++k;
  if (k < l.Last && isComment(tokens[k]) && k + 1 == l.Last) {
    *comment = k;
    ++k;
  }
  if (k != l.Last) return {};
  size_t openLine = lineOfToken(structure, opens.back());
  // Counts the lines strictly between opener and closer: 3 and 10 give 6, which gets no comment
  // when the limit is 6 or more.
  if (line - openLine - 1 <= style.ShortNamespaceLines) return {};
  std::string name;
  // Closers come innermost first, so `opens` is read backwards to get "a::b"; an anonymous part
  // adds neither a name nor a "::".
  for (size_t j = opens.size(); j-- > 0;) {
    std::string part = namespaceName(code, tokens, opens[j]);
    if (part.empty()) continue;
    if (!name.empty()) name += "::";
    name += part;
  }
  return name.empty() ? "// namespace" : "// namespace " + name;
}

bool readsAsNamespaceEndComment(std::string_view comment) {
  bool block = comment.substr(0, 2) == "/*";
  // The text must still have its two-character comment opener, as remove_prefix needs at least
  // that many characters.
  comment.remove_prefix(2);
  if (block) comment.remove_suffix(std::min<size_t>(2, comment.size()));
  auto skipBlanks = [&comment] {
    while (!comment.empty() && (comment.front() == ' ' || comment.front() == '\t'))
      comment.remove_prefix(1);
  };
  auto take = [&comment](std::string_view word) {
    if (comment.substr(0, word.size()) != word) return false;
    comment.remove_prefix(word.size());
    return true;
  };
  skipBlanks();
  if (take("end")) {
    skipBlanks();
    if (take("of")) skipBlanks();
  }
  if (!take("namespace")) return false;
  // Nothing but a name may follow, and blanks or a period after it.
  for (char c : comment) {
    bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == ':' ||
                    c == ' ' || c == '\t' || c == '.';
    if (!nameChar) return false;
  }
  // Rejects a longer word such as "namespaces", whose last letter passes the loop above.
  return comment.empty() || comment.front() == ' ' || comment.front() == '\t';
}

}  // namespace quarn::format
