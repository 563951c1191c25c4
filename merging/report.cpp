#include "merging/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace patchfold {

std::string describeFixOrigin(const FixOrigin& origin) {
  std::string text = origin.DescriptionFile && !origin.DescriptionFile->empty()
                         ? *origin.DescriptionFile
                         : std::string("a document read from memory");
  // A diagnostic without a name is told by its place, as a replacement is.
  if (origin.DiagnosticName && !origin.DiagnosticName->empty())
    return text + " (" + *origin.DiagnosticName + ")";
  if (origin.DiagnosticName)
    return text + " (diagnostic " + std::to_string(origin.Index) + ")";
  return text + " (replacement " + std::to_string(origin.Index) + ")";
}

namespace {

constexpr size_t kMaxColumns = 100;
// Bytes looked at on either side of the range: enough for kMaxColumns
// columns whatever they hold.
constexpr size_t kReach = 4 * kMaxColumns;

// One displayed character, the byte it starts at and the columns it takes.
struct Cell {
  size_t Byte;
  std::string Shown;
  size_t Width;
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

// The code point of the valid UTF-8 sequence of `length` bytes at `p`.
char32_t codePointOf(const unsigned char* p, size_t length) {
  char32_t c = length == 2 ? p[0] & 0x1f : length == 3 ? p[0] & 0x0f : p[0] & 0x07;
  for (size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3f);
  return c;
}

// Terminals give East Asian wide and fullwidth characters (CJK ideographs,
// kana, Hangul syllables, fullwidth forms, most emoji) two columns; the
// mark under a line holding them must count them so to stay under its range.
size_t columnsOf(char32_t c) {
  static constexpr char32_t kWide[][2] = {
      {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},   {0x23e9, 0x23ec},
      {0x23f0, 0x23f0},   {0x23f3, 0x23f3},   {0x25fd, 0x25fe},   {0x2614, 0x2615},
      {0x2648, 0x2653},   {0x267f, 0x267f},   {0x2693, 0x2693},   {0x26a1, 0x26a1},
      {0x26aa, 0x26ab},   {0x26bd, 0x26be},   {0x26c4, 0x26c5},   {0x26ce, 0x26ce},
      {0x26d4, 0x26d4},   {0x26ea, 0x26ea},   {0x26f2, 0x26f3},   {0x26f5, 0x26f5},
      {0x26fa, 0x26fa},   {0x26fd, 0x26fd},   {0x2705, 0x2705},   {0x270a, 0x270b},
      {0x2728, 0x2728},   {0x274c, 0x274c},   {0x274e, 0x274e},   {0x2753, 0x2755},
      {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27b0, 0x27b0},   {0x27bf, 0x27bf},
      {0x2b1b, 0x2b1c},   {0x2b50, 0x2b50},   {0x2b55, 0x2b55},   {0x2e80, 0x303e},
      {0x3041, 0x33ff},   {0x3400, 0x4dbf},   {0x4e00, 0x9fff},   {0xa000, 0xa4cf},
      {0xa960, 0xa97f},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},   {0xfe10, 0xfe19},
      {0xfe30, 0xfe6f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x16fe0, 0x16fe4},
      {0x17000, 0x18cff}, {0x1b000, 0x1b2ff}, {0x1f004, 0x1f004}, {0x1f0cf, 0x1f0cf},
      {0x1f18e, 0x1f18e}, {0x1f191, 0x1f19a}, {0x1f200, 0x1f2ff}, {0x1f300, 0x1f320},
      {0x1f32d, 0x1f335}, {0x1f337, 0x1f37c}, {0x1f37e, 0x1f393}, {0x1f3a0, 0x1f3ca},
      {0x1f3cf, 0x1f3d3}, {0x1f3e0, 0x1f3f0}, {0x1f3f4, 0x1f3f4}, {0x1f3f8, 0x1f43e},
      {0x1f440, 0x1f440}, {0x1f442, 0x1f4fc}, {0x1f4ff, 0x1f53d}, {0x1f54b, 0x1f54e},
      {0x1f550, 0x1f567}, {0x1f57a, 0x1f57a}, {0x1f595, 0x1f596}, {0x1f5a4, 0x1f5a4},
      {0x1f5fb, 0x1f64f}, {0x1f680, 0x1f6c5}, {0x1f6cc, 0x1f6cc}, {0x1f6d0, 0x1f6d2},
      {0x1f6d5, 0x1f6d7}, {0x1f6eb, 0x1f6ec}, {0x1f6f4, 0x1f6fc}, {0x1f7e0, 0x1f7eb},
      {0x1f90c, 0x1f93a}, {0x1f93c, 0x1f945}, {0x1f947, 0x1f9ff}, {0x1fa70, 0x1faff},
      {0x20000, 0x2fffd}, {0x30000, 0x3fffd},
  };
  const auto* it = std::upper_bound(
      std::begin(kWide), std::end(kWide), c,
      [](char32_t value, const char32_t(&range)[2]) { return value < range[0]; });
  return it != std::begin(kWide) && c <= (*(it - 1))[1] ? 2 : 1;
}

std::vector<Cell> cellsOf(std::string_view content, size_t begin, size_t end) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<Cell> cells;
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
  size_t column = 0;
  for (size_t i = begin; i < end;) {
    unsigned char c = bytes[i];
    Cell cell{i, {}, 0};
    size_t length = 1;
    if (c == '\t') {
      cell.Shown.assign(8 - column % 8, ' ');
    } else if (c >= 0x20 && c < 0x7f) {
      cell.Shown.assign(1, static_cast<char>(c));
    } else if (size_t n = c >= 0x80 ? utf8Length(bytes + i, end - i) : 0) {
      cell.Shown.assign(content.substr(i, n));
      cell.Width = columnsOf(codePointOf(bytes + i, n));
      length = n;
    } else {
      cell.Shown = {'<', kHex[c >> 4], kHex[c & 15], '>'};
    }
    if (cell.Width == 0) cell.Width = cell.Shown.size();
    column += cell.Width;
    cells.push_back(std::move(cell));
    i += length;
  }
  return cells;
}

size_t widthOf(const Cell& cell) { return cell.Width; }

}  // namespace

std::string sourceExcerpt(std::string_view content, uint32_t offset,
                          uint32_t length) {
  if (offset > content.size()) return "";
  size_t lineStart = offset == 0 ? std::string_view::npos : content.rfind('\n', offset - 1);
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  return sourceExcerpt(content, offset, length,
                       1 + std::count(content.begin(), content.begin() + lineStart, '\n'));
}

std::string sourceExcerpt(std::string_view content, uint32_t offset,
                          uint32_t length, size_t line) {
  if (offset > content.size()) return "";
  size_t lineStart = offset == 0 ? 0 : content.rfind('\n', offset - 1);
  lineStart = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
  size_t lineEnd = content.find('\n', offset);
  if (lineEnd == std::string_view::npos) lineEnd = content.size();
  if (lineEnd > lineStart && content[lineEnd - 1] == '\r' && offset < lineEnd)
    --lineEnd;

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
