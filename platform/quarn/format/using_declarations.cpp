/*
 * Recognises using-declarations among logical lines and works out their sorted order. The name
 * taken from a line is a view into the code; sorting splits such names into parts, compares the
 * parts and returns positions, so neither the tokens nor the names are changed.
 */
#include "platform/quarn/format/using_declarations.h"

#include <algorithm>
#include <numeric>

namespace quarn::format {

std::string_view usingDeclarationName(std::string_view code,
                                      const std::vector<Token>& tokens,
                                      const LogicalLine& line) {
  if (line.Directive || line.Frozen) return {};
  uint32_t k = line.First;
  if (tokens[k].S != Sym::KwUsing) return {};
  ++k;
  if (k < line.Last && tokens[k].S == Sym::KwTypename) ++k;
  uint32_t first = k;
  // A qualified name, then ';', then at most a comment.
  while (k < line.Last && (tokens[k].S == Sym::ColonColon ||
                           (tokens[k].Kind == TokenKind::Identifier &&
                            (tokens[k].S == Sym::None ||
                             tokens[k].S == Sym::KwSizeT))))
    ++k;
  // A using-directive or an alias such as "using A = B;" fails here, because the token scan stops
  // before reaching a semicolon.
  if (k == first || k >= line.Last || tokens[k].S != Sym::Semi) return {};
  uint32_t semi = k++;
  if (k < line.Last && isComment(tokens[k])) ++k;
  if (k != line.Last) return {};
  const Token& last = tokens[semi - 1];
  // The slice starts after any "typename" and ends with the token before the semicolon, so spacing
  // inside the name is kept as written.
  return code.substr(tokens[first].Offset,
                     last.Offset + last.Length - tokens[first].Offset);
}

namespace {

// The parts of a name between "::", without the empty one of a leading
// "::".
std::vector<std::string_view> partsOf(std::string_view name) {
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    size_t cut = name.find("::");
    std::string_view part = name.substr(0, cut);
    // "::std::string" first yields an empty part, which is dropped, so it gives the same parts as
    // "std::string".
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 2);
  }
  return parts;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    char x = lower(a[i]);
    char y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int compareNames(const std::vector<std::string_view>& a,
                 const std::vector<std::string_view>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    bool lastOfA = i + 1 == a.size();
    bool lastOfB = i + 1 == b.size();
    // This test precedes the text comparison, so "std::string" sorts before "std::chrono::seconds"
    // although "chrono" is less than "string".
    if (lastOfA != lastOfB) return lastOfA ? -1 : 1;
    if (int c = compareIgnoringCase(a[i], b[i])) return c;
  }
  // Sizes can differ here only when one list is empty; otherwise the loop has already returned at
  // the shorter list's last part.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Names that differ only in case: by their bytes.
  for (size_t i = 0; i < n; ++i)
    if (int c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
  return 0;
}

}  // namespace

std::vector<size_t> usingDeclarationOrder(
    const std::vector<std::string_view>& names) {
  std::vector<std::vector<std::string_view>> parts;
  parts.reserve(names.size());
  for (std::string_view name : names) parts.push_back(partsOf(name));
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting indexes keeps the link to the caller's declarations: "std::vector", "std::string"
  // gives 1, 0. Stability matters for names with identical parts, such as those differing by a
  // leading "::".
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return compareNames(parts[x], parts[y]) < 0;
  });
  return order;
}

}  // namespace quarn::format
