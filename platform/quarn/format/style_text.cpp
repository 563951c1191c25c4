/*
 * Compares, trims and quotes text and formats node positions for messages; the functions keep no
 * state, and trimming yields a view while quoting builds a new string.
 */
#include "platform/quarn/format/style_text.h"

namespace quarn::format {

using voln::yaml::Node;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      // Only A to Z are folded, whatever the locale; other bytes must match exactly.
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  // For "  a b\n", begin is 2 and end is 4, so the length is 3. The view lives only as long as the
  // caller's characters.
  return text.substr(begin, end - begin + 1);
}

// A value as it appears in a message: quoted, on one line.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  out += '\'';
  return out;
}

std::string at(std::string_view source, const Node& node) {
  std::string where(source);
  where += ':';
  where += std::to_string(node.Line);
  where += ':';
  where += std::to_string(node.Column);
  return where;
}

}  // namespace quarn::format
