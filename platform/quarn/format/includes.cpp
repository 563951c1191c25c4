#include "platform/quarn/format/includes.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

namespace quarn::format {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view skipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

// "dir/name.ext" -> "name"
std::string_view stem(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path = path.substr(slash + 1);
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return path;
}

bool isSourceFile(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(fileName.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "c" || ext == "cc" || ext == "cpp" || ext == "cxx" ||
         ext == "c++";
}

}  // namespace

std::string_view includeSpelling(std::string_view line) {
  std::string_view s = skipBlanks(line);
  if (s.empty() || s[0] != '#') return {};
  s = skipBlanks(s.substr(1));
  if (s.substr(0, 7) == "include") {
    s = s.substr(7);
  } else if (s.substr(0, 6) == "import") {
    s = s.substr(6);
  } else {
    return {};
  }
  s = skipBlanks(s);
  if (s.empty()) return {};
  char close = s[0] == '"' ? '"' : s[0] == '<' ? '>' : 0;
  if (!close) return {};
  size_t end = s.find(close, 1);
  if (end == std::string_view::npos) return {};
  return s.substr(0, end + 1);
}

std::vector<std::string_view> sortIncludeBlock(
    const std::vector<std::string_view>& lines, std::string_view fileName) {
  struct Entry {
    int Category;
    std::string_view Spelling;
    std::string_view Line;
  };
  std::string_view mainStem = isSourceFile(fileName) ? stem(fileName) : "";
  std::vector<Entry> entries;
  entries.reserve(lines.size());
  for (std::string_view line : lines) {
    std::string_view spelling = includeSpelling(line);
    int category = 2;
    if (!spelling.empty() && spelling[0] == '"') {
      std::string_view path = spelling.substr(1, spelling.size() - 2);
      category = (!mainStem.empty() && stem(path) == mainStem) ? 0 : 1;
    }
    entries.push_back({category, spelling, line});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) {
                     if (a.Category != b.Category) return a.Category < b.Category;
                     return a.Spelling < b.Spelling;
                   });
  std::vector<std::string_view> out;
  out.reserve(entries.size());
  // Only a line identical to one kept goes: one that differs after the
  // header (a comment, say) holds something of its own.
  std::unordered_set<std::string_view> seen;
  for (const Entry& e : entries) {
    if (!e.Spelling.empty() && !seen.insert(skipBlanks(e.Line)).second)
      continue;
    out.push_back(e.Line);
  }
  return out;
}

}  // namespace quarn::format
