#include "merging/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace patchfold {

std::string describeFixOrigin(const FixOrigin& origin) {
  std::string text = origin.DescriptionFile && !origin.DescriptionFile->empty()
                         ? *origin.DescriptionFile
                         : std::string("a document read from memory");
  if (origin.DiagnosticName)
    return text + " (" + *origin.DiagnosticName + ")";
  return text + " (replacement " + std::to_string(origin.Index) + ")";
}

namespace {

constexpr size_t kMaxColumns = 100;
// Bytes looked at on either side of the range: enough for kMaxColumns
// columns whatever they hold.
constexpr size_t kReach = 4 * kMaxColumns;

// One displayed character and the byte it starts at.
struct Cell {
  size_t Byte;
  std::string Shown;
};

// The length of the UTF-8 sequence at `p` (at most `n` bytes), 0 when none
// starts there.
size_t utf8Length(const unsigned char* p, size_t n) {
  size_t length = p[0] >= 0xf0 && p[0] <= 0xf4   ? 4
                  : p[0] >= 0xe0                 ? 3
                  : p[0] >= 0xc2 && p[0] < 0xe0 ? 2
                                                 : 0;
  if (length == 0 || length > n) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((p[i] & 0xc0) != 0x80) return 0;
  if (length == 3 && p[0] == 0xe0 && p[1] < 0xa0) return 0;  // overlong
  if (length == 3 && p[0] == 0xed && p[1] >= 0xa0) return 0;  // surrogate
  if (length == 4 && p[0] == 0xf0 && p[1] < 0x90) return 0;  // overlong
  if (length == 4 && p[0] == 0xf4 && p[1] >= 0x90) return 0;  // past U+10FFFF
  return length;
}

std::vector<Cell> cellsOf(std::string_view content, size_t begin, size_t end) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<Cell> cells;
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
  size_t column = 0;
  for (size_t i = begin; i < end;) {
    unsigned char c = bytes[i];
    Cell cell{i, {}};
    size_t length = 1;
    if (c == '\t') {
      cell.Shown.assign(8 - column % 8, ' ');
    } else if (c >= 0x20 && c < 0x7f) {
      cell.Shown.assign(1, static_cast<char>(c));
    } else if (size_t n = c >= 0x80 ? utf8Length(bytes + i, end - i) : 0) {
      cell.Shown.assign(content.substr(i, n));
      length = n;
    } else {
      cell.Shown = {'<', kHex[c >> 4], kHex[c & 15], '>'};
    }
    column += c >= 0x80 && length > 1 ? 1 : cell.Shown.size();
    cells.push_back(std::move(cell));
    i += length;
  }
  return cells;
}

size_t widthOf(const Cell& cell) {
  return static_cast<unsigned char>(cell.Shown[0]) >= 0x80 ? 1 : cell.Shown.size();
}

}  // namespace

std::string sourceExcerpt(std::string_view content, uint32_t offset,
                          uint32_t length) {
  if (offset > content.size()) return "";
  size_t lineStart = offset == 0 ? 0 : content.rfind('\n', offset - 1);
  lineStart = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
  size_t lineEnd = content.find('\n', offset);
  if (lineEnd == std::string_view::npos) lineEnd = content.size();
  if (lineEnd > lineStart && content[lineEnd - 1] == '\r' && offset < lineEnd)
    --lineEnd;
  size_t line = 1 + std::count(content.begin(), content.begin() + lineStart, '\n');

  // Only the bytes within reach of the range, the first of them moved to
  // the start of a character.
  size_t rangeEnd = std::min<size_t>(lineEnd, size_t(offset) + length);
  size_t begin = std::max(lineStart, offset > kReach ? offset - kReach : size_t(0));
  while (begin > lineStart && begin < offset &&
         (static_cast<unsigned char>(content[begin]) & 0xc0) == 0x80)
    ++begin;
  size_t end = std::min(lineEnd, size_t(offset) + 2 * kReach);
  std::vector<Cell> cells = cellsOf(content, begin, end);

  // Columns of the range within the cells: the cells it overlaps, or for
  // an insertion the one it goes before. Past the line's last character
  // (an insertion at its end, a range from the line break on) the mark
  // goes after it.
  size_t total = 0, markFrom = SIZE_MAX, markTo = 0;
  size_t markEnd = std::max<size_t>(rangeEnd, size_t(offset) + 1);
  for (size_t k = 0; k < cells.size(); ++k) {
    size_t width = widthOf(cells[k]);
    size_t next = k + 1 < cells.size() ? cells[k + 1].Byte : end;
    if (next > offset && cells[k].Byte < markEnd) {
      if (markFrom == SIZE_MAX) markFrom = total;
      markTo = length == 0 ? markFrom + 1 : total + width;
    }
    total += width;
  }
  if (markFrom == SIZE_MAX) markFrom = total, markTo = total + 1;

  // The columns shown: all of them when they fit, else from a third of the
  // width before the range on.
  size_t first = 0;
  if (total > kMaxColumns || begin > lineStart)
    first = markFrom > kMaxColumns / 3 ? markFrom - kMaxColumns / 3 : 0;
  size_t last = first + kMaxColumns;
  bool cutBefore = begin > lineStart || first > 0;
  bool cutAfter = end < lineEnd || total > last;

  std::string text, marks;
  if (cutBefore) text += "...", marks += "   ";
  auto mark = [&](size_t column) {
    marks += column == markFrom ? '^' : column > markFrom && column < markTo ? '~' : ' ';
  };
  size_t column = 0;
  for (const Cell& cell : cells) {
    size_t width = widthOf(cell);
    if (column >= first && column + width <= last) {
      text += cell.Shown;
      for (size_t k = 0; k < width; ++k) mark(column + k);
    }
    column += width;
  }
  if (markFrom >= total && markFrom < last)
    for (size_t at = std::max(first, total); at <= markFrom; ++at) mark(at);
  if (cutAfter) text += "...";
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();

  char number[24];
  int digits = std::snprintf(number, sizeof number, "%5zu", line);
  std::string excerpt(number, static_cast<size_t>(digits));
  excerpt += " | " + text + "\n";
  excerpt.append(static_cast<size_t>(digits), ' ');
  excerpt += " | " + marks + "\n";
  return excerpt;
}

}  // namespace patchfold
