#include "applying/unified_diff.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace patchfold {

namespace {

constexpr size_t kContext = 3;
constexpr size_t kMaxEdits = 1000;

using Lines = std::vector<std::string_view>;

// The lines of `text`, each with its line end; the last may have none.
Lines linesOf(std::string_view text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A stretch of old lines [A0, A1) replaced by new lines [B0, B1); the lines
// between two stretches are equal.
struct Change {
  size_t A0, A1, B0, B1;
};

class Differ {
 public:
  Differ(const Lines& a, const Lines& b) : a_(a), b_(b) {}

  std::vector<Change> run() {
    size_t a0 = 0, b0 = 0, a1 = a_.size(), b1 = b_.size();
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    while (a1 > a0 && b1 > b0 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
    matchUnique(a0, a1, b0, b1);
    return std::move(changes_);
  }

 private:
  void add(size_t a0, size_t a1, size_t b0, size_t b1) {
    if (a0 == a1 && b0 == b1) return;
    if (!changes_.empty() && changes_.back().A1 == a0 && changes_.back().B1 == b0) {
      changes_.back().A1 = a1;
      changes_.back().B1 = b1;
      return;
    }
    changes_.push_back({a0, a1, b0, b1});
  }

  // Anchors on the lines that occur exactly once in each range, the longest
  // run of them in the same order on both sides; the stretches between are
  // diffed on their own.
  void matchUnique(size_t a0, size_t a1, size_t b0, size_t b1) {
    struct Count {
      uint32_t InA = 0, InB = 0;
      size_t AtA = 0, AtB = 0;
    };
    std::unordered_map<std::string_view, Count> counts;
    counts.reserve((a1 - a0) + (b1 - b0));
    for (size_t i = a0; i < a1; ++i) {
      Count& c = counts[a_[i]];
      ++c.InA;
      c.AtA = i;
    }
    for (size_t j = b0; j < b1; ++j) {
      auto it = counts.find(b_[j]);
      if (it == counts.end()) continue;
      ++it->second.InB;
      it->second.AtB = j;
    }
    std::vector<std::pair<size_t, size_t>> pairs;  // in old order
    for (size_t i = a0; i < a1; ++i) {
      const Count& c = counts[a_[i]];
      if (c.InA == 1 && c.InB == 1) pairs.emplace_back(i, c.AtB);
    }
    // Longest increasing run of new positions (patience sorting).
    std::vector<size_t> tails, parent(pairs.size(), SIZE_MAX);
    for (size_t k = 0; k < pairs.size(); ++k) {
      auto it = std::lower_bound(tails.begin(), tails.end(), pairs[k].second,
                                 [&](size_t t, size_t value) { return pairs[t].second < value; });
      if (it != tails.begin()) parent[k] = *std::prev(it);
      if (it == tails.end()) tails.push_back(k);
      else *it = k;
    }
    std::vector<std::pair<size_t, size_t>> anchors;
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = parent[k])
      anchors.push_back(pairs[k]);
    std::reverse(anchors.begin(), anchors.end());

    size_t i = a0, j = b0;
    for (const auto& [ai, bj] : anchors) {
      stretch(i, ai, j, bj);
      i = ai + 1, j = bj + 1;
    }
    stretch(i, a1, j, b1);
  }

  // A stretch without anchors: its common ends, then a shortest edit script
  // of the rest, or the whole rest as replaced when that takes too many
  // edits.
  void stretch(size_t a0, size_t a1, size_t b0, size_t b1) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    size_t ta = a1, tb = b1;
    while (ta > a0 && tb > b0 && a_[ta - 1] == b_[tb - 1]) --ta, --tb;
    if (a0 == ta || b0 == tb || !myers(a0, ta, b0, tb)) add(a0, ta, b0, tb);
    // The common tail is equal; nothing to add for it.
  }

  // Greedy shortest edit script (forward, with the furthest-reaching
  // diagonals of every step kept to trace the path back).
  bool myers(size_t a0, size_t a1, size_t b0, size_t b1) {
    const long n = static_cast<long>(a1 - a0), m = static_cast<long>(b1 - b0);
    const long maxD = std::min<long>(n + m, kMaxEdits);
    const long offset = maxD + 1;
    std::vector<long> v(2 * offset + 1, 0);
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= maxD && found < 0; ++d) {
      trace.push_back(v);
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                     ? v[offset + k + 1]
                     : v[offset + k - 1] + 1;
        long y = x - k;
        while (x < n && y < m && a_[a0 + x] == b_[b0 + y]) ++x, ++y;
        v[offset + k] = x;
        if (x >= n && y >= m) {
          found = d;
          break;
        }
      }
    }
    if (found < 0) return false;
    // Trace back into (x, y) steps, collecting the edits in reverse.
    struct Step { long X, Y; };
    std::vector<Step> path;
    long x = n, y = m;
    for (long d = found; d > 0; --d) {
      const std::vector<long>& prev = trace[d];  // the diagonals before step d
      long k = x - y;
      bool down = k == -d || (k != d && prev[offset + k - 1] < prev[offset + k + 1]);
      long pk = down ? k + 1 : k - 1;
      long px = prev[offset + pk], py = px - pk;
      long sx = down ? px : px + 1, sy = sx - k;  // after the edit, before the snake
      path.push_back({sx, sy});
      path.push_back({px, py});
      x = px, y = py;
    }
    std::reverse(path.begin(), path.end());
    // Consecutive pairs (before the edit, after it) are single edits.
    for (size_t s = 0; s + 1 < path.size(); s += 2)
      add(a0 + path[s].X, a0 + path[s + 1].X, b0 + path[s].Y, b0 + path[s + 1].Y);
    return true;
  }

  const Lines& a_;
  const Lines& b_;
  std::vector<Change> changes_;
};

std::string quotedPath(std::string_view prefix, std::string_view path) {
  bool plain = std::none_of(path.begin(), path.end(), [](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return c < 0x20 || c >= 0x7f || c == '"' || c == '\\';
  });
  if (plain) return std::string(prefix).append(path);
  std::string text = "\"";
  text.append(prefix);
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\t': text += "\\t"; break;
      case '\n': text += "\\n"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          text += '\\';
          text += static_cast<char>('0' + (c >> 6));
          text += static_cast<char>('0' + ((c >> 3) & 7));
          text += static_cast<char>('0' + (c & 7));
        } else {
          text += ch;
        }
    }
  }
  return text + "\"";
}

void appendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

void appendRange(std::string& out, size_t start, size_t count) {
  // An empty range names the line before it.
  out += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    out += ',';
    out += std::to_string(count);
  }
}

}  // namespace

std::string unifiedDiff(std::string_view path, std::string_view before,
                        std::string_view after) {
  if (before == after) return "";
  Lines a = linesOf(before), b = linesOf(after);
  std::vector<Change> changes = Differ(a, b).run();
  if (changes.empty()) return "";

  std::string out =
      "--- " + quotedPath("a/", path) + "\n+++ " + quotedPath("b/", path) + "\n";
  for (size_t first = 0; first < changes.size();) {
    // A hunk takes the changes whose contexts touch or overlap.
    size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].A0 - changes[last].A1 <= 2 * kContext)
      ++last;
    size_t a0 = changes[first].A0 - std::min(kContext, changes[first].A0);
    size_t b0 = changes[first].B0 - (changes[first].A0 - a0);
    size_t a1 = std::min(a.size(), changes[last].A1 + kContext);
    size_t b1 = changes[last].B1 + (a1 - changes[last].A1);
    out += "@@ -";
    appendRange(out, a0, a1 - a0);
    out += " +";
    appendRange(out, b0, b1 - b0);
    out += " @@\n";
    size_t i = a0;
    for (size_t c = first; c <= last; ++c) {
      for (; i < changes[c].A0; ++i) appendLine(out, ' ', a[i]);
      for (size_t k = changes[c].A0; k < changes[c].A1; ++k) appendLine(out, '-', a[k]);
      for (size_t k = changes[c].B0; k < changes[c].B1; ++k) appendLine(out, '+', b[k]);
      i = changes[c].A1;
    }
    for (; i < a1; ++i) appendLine(out, ' ', a[i]);
    first = last + 1;
  }
  return out;
}

std::string diffPathOf(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), ::free);
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), ::free);
  std::string resolved = real ? real.get() : path;
  if (real && cwd) {
    std::string base = cwd.get();
    if (base != "/") base += '/';
    if (resolved.compare(0, base.size(), base) == 0 && resolved.size() > base.size())
      return resolved.substr(base.size());
  }
  return resolved;
}

}  // namespace patchfold
