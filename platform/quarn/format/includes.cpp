/*
 * Sorts one block of #include lines and drops repeated ones, working on views into the caller's
 * text, which must outlive the result. Each line is reduced to its header spelling, which
 * Categories turns into a sort priority and a regroup number using POSIX regular expressions
 * compiled from the style. A quoted header that matches the stem of a source file overrides both
 * numbers so that it comes first. A stable sort then orders the entries, and duplicates are
 * removed only afterwards, so the reported groups stay in step with the lines returned.
 */
#include "platform/quarn/format/includes.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <climits>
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
  // Either slash ends a directory. Only the last extension goes, so "a/b.pb.h" gives "b.pb", and a
  // name whose only dot comes first is kept whole.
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

int compareIgnoringCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The style's include categories, compiled once for a block.
class Categories {
 public:
  explicit Categories(const FormatStyle& style) {
    for (const IncludeCategory& category : style.IncludeCategories) {
      Compiled compiled;
      int flags = REG_EXTENDED | REG_NOSUB |
                  (category.CaseSensitive ? 0 : REG_ICASE);
      // The style checked every pattern; one that fails here matches nothing.
      compiled.Ok =
          regcomp(&compiled.Regex, category.Regex.c_str(), flags) == 0;
      // A SortPriority of 0 counts as not set: with Priority 3 the category then sorts as 3, while
      // a SortPriority of 1 would move it forward and leave its group at 3.
      compiled.SortPriority = category.SortPriority != 0
                                  ? category.SortPriority
                                  : category.Priority;
      compiled.Priority = category.Priority;
      compiled_.push_back(compiled);
    }
    // The parentheses make the anchor cover each alternative of the style's pattern. Nothing
    // anchors the end, so a pattern that must match the whole suffix needs its own "$".
    mainOk_ = regcomp(&main_, ("^(" + style.IncludeIsMainRegex + ")").c_str(),
                      REG_EXTENDED | REG_NOSUB | REG_ICASE) == 0;
  }
  ~Categories() {
    for (Compiled& c : compiled_)
      if (c.Ok) regfree(&c.Regex);
    if (mainOk_) regfree(&main_);
  }
  // The compiled patterns own memory that the destructor frees, so a copy would free it twice.
  Categories(const Categories&) = delete;
  Categories& operator=(const Categories&) = delete;

  // The sort priority of a header: the first category whose pattern it
  // matches; without categories, quoted before angled. A line that is no
  // include sorts last.
  // `group` gets its Priority, by which Regroup separates the lines.
  int of(std::string_view spelling, int* group) {
    if (compiled_.empty()) {
      *group = spelling.empty() ? 2 : spelling[0] == '"' ? 1 : 2;
      return *group;
    }
    // regexec needs a terminated string, which a view into the line is not.
    std::string text(spelling);
    // The first match wins, so a catch-all pattern hides the categories listed after it.
    for (const Compiled& c : compiled_) {
      if (c.Ok && regexec(&c.Regex, text.c_str(), 0, nullptr, 0) == 0) {
        *group = c.Priority;
        return c.SortPriority;
      }
    }
    *group = INT_MAX;
    return INT_MAX;
  }

  // Whether a header of stem `header` is the main one of a file of stem
  // `file`: the file's is the header's followed by an allowed suffix.
  bool isMain(std::string_view header, std::string_view file) {
    if (header.empty() || file.size() < header.size() ||
        compareIgnoringCase(file.substr(0, header.size()), header) != 0)
      return false;
    // For file stem "foo_test" and header stem "foo" the suffix is "_test"; equal stems leave an
    // empty suffix, which the pattern must accept too.
    std::string suffix(file.substr(header.size()));
    return mainOk_ && regexec(&main_, suffix.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  struct Compiled {
    regex_t Regex;
    bool Ok = false;
    int SortPriority = 0;
    int Priority = 0;
  };
  std::vector<Compiled> compiled_;
  regex_t main_;
  bool mainOk_ = false;
};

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
  // The search starts past the opening character, since a quote would otherwise find itself. A
  // header without its closing character, or one named by a macro, yields an empty spelling.
  size_t end = s.find(close, 1);
  if (end == std::string_view::npos) return {};
  return s.substr(0, end + 1);
}

std::vector<std::string_view> sortIncludeBlock(
    const std::vector<std::string_view>& lines, std::string_view fileName,
    const FormatStyle& style, std::vector<int>* groups) {
  struct Entry {
    int Category;
    int Group;
    std::string_view Spelling;
    std::string_view Line;
  };
  // An empty stem turns off the main header test below, as for a header file.
  std::string_view fileStem = isSourceFile(fileName) ? stem(fileName) : "";
  Categories categories(style);
  std::vector<Entry> entries;
  entries.reserve(lines.size());
  for (std::string_view line : lines) {
    std::string_view spelling = includeSpelling(line);
    int group = 0;
    int category = categories.of(spelling, &group);
    // INT_MIN puts the main header ahead of negative priorities too. Several headers can qualify:
    // for "foo_test.cc" both "foo.h" and "foo_test.h" may, and they are then ordered by spelling.
    if (!spelling.empty() && spelling[0] == '"' && !fileStem.empty() &&
        categories.isMain(stem(spelling.substr(1, spelling.size() - 2)),
                          fileStem))
      category = group = INT_MIN;
    entries.push_back({category, group, spelling, line});
  }
  bool ignoreCase = style.SortIncludesCaseInsensitive;
  std::stable_sort(entries.begin(), entries.end(),
                   [ignoreCase](const Entry& a, const Entry& b) {
                     if (a.Category != b.Category) return a.Category < b.Category;
                     if (ignoreCase) {
                       int order = compareIgnoringCase(a.Spelling, b.Spelling);
                       if (order != 0) return order < 0;
                     }
                     // When case is ignored, this still gives "A.h" and "a.h" a fixed order,
                     // whatever their order in the input.
                     return a.Spelling < b.Spelling;
                   });
  std::vector<std::string_view> out;
  out.reserve(entries.size());
  // Only a line identical to one kept goes: one that differs after the
  // header (a comment, say) holds something of its own.
  std::unordered_set<std::string_view> seen;
  for (const Entry& e : entries) {
    // Leading blanks are ignored, so a repeat that differs only in indentation goes as well. Lines
    // without a header spelling are kept even when repeated.
    if (!e.Spelling.empty() && !seen.insert(skipBlanks(e.Line)).second)
      continue;
    out.push_back(e.Line);
    // Appended only for kept lines and never cleared first, so `groups` must arrive empty to match
    // the result index by index.
    if (groups) groups->push_back(e.Group);
  }
  return out;
}

}  // namespace quarn::format
