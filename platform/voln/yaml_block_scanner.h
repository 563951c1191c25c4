// The fast path's scanner as a template over what takes its events, for a
// reader that wants its handler's calls inlined into the scan (the event
// decoder); yaml_scanner.h holds the entry points for everyone else.
//
// `Builder` has the methods of EventSink (not necessarily virtual ones).
#ifndef VOLN_YAML_BLOCK_SCANNER_H
#define VOLN_YAML_BLOCK_SCANNER_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/voln/yaml_tree_builder.h"

namespace voln::yaml::block_scan {

// Character classes, one bit each.
enum : std::uint8_t {
  // Interrupts a run of plain scalar text: needs a closer look.
  kPlainStop = 1,
  // Interrupts a run of single-quoted text.
  kSingleStop = 2,
  // Interrupts a run of double-quoted text.
  kDoubleStop = 4,
  // Starts a plain scalar whatever follows it.
  kPlainStart = 8,
  // Interrupts a run of comment text.
  kCommentStop = 16,
};

constexpr bool isIndicator(unsigned char c) {
  for (char indicator : std::string_view("-?:,[]{}#&*!|>'\"%@`"))
    if (c == static_cast<unsigned char>(indicator)) return true;
  return false;
}

struct ClassTable {
  std::uint8_t bits[256] = {};
  constexpr ClassTable() {
    for (unsigned c = 0; c < 256; ++c) {
      bool control = c < 0x20 || c == 0x7F;
      bool wide = c >= 0x80;
      std::uint8_t b = 0;
      if (control || wide || c == ' ' || c == ':') b |= kPlainStop;
      if ((control && c != '\t') || wide || c == '\'') b |= kSingleStop;
      if ((control && c != '\t') || wide || c == '"' || c == '\\')
        b |= kDoubleStop;
      if (!control && !wide && c != ' ' && !isIndicator(c)) b |= kPlainStart;
      if ((control && c != '\t') || wide) b |= kCommentStop;
      bits[c] = b;
    }
  }
};

inline constexpr ClassTable kClasses;

inline bool is(char c, std::uint8_t bit) {
  return kClasses.bits[static_cast<unsigned char>(c)] & bit;
}

// Runs of ordinary bytes, found 16 at a time where SSE2 is there. Each
// returns the first byte at or after `q` that the matching class test stops
// at (or `end`); a signed compare catches controls and every byte >= 0x80
// at once. A stop found in a block is returned as it is, without being
// tested again byte by byte: the test would sit on the scan's critical path.
#if defined(__SSE2__)
inline unsigned firstSet(unsigned mask) { return __builtin_ctz(mask); }

template <typename StopMask, typename Ordinary>
inline const char* findStop(const char* q, const char* end, StopMask stops,
                            Ordinary ordinary) {
  while (end - q >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops(block))))
      return q + firstSet(mask);
    q += 16;
  }
  while (q < end && ordinary(*q)) ++q;
  return q;
}

inline __m128i controlOrWide(__m128i block, bool tabIsText) {
  __m128i low = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  if (tabIsText)
    low = _mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')), low);
  return _mm_or_si128(low, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
}
#else
template <typename StopMask, typename Ordinary>
inline const char* findStop(const char* q, const char* end, StopMask,
                            Ordinary ordinary) {
  while (q < end && ordinary(*q)) ++q;
  return q;
}
#endif

// The block tests below exist only where SSE2 is there; elsewhere the
// byte tests do all the work.
#if defined(__SSE2__)
#define VOLN_BLOCK_STOPS(...) [](__m128i b) { return __VA_ARGS__; }
#else
#define VOLN_BLOCK_STOPS(...) nullptr
#endif

inline const char* skipSpacesFrom(const char* q, const char* end) {
  // Most runs are empty or one space long: no block load for those.
  if (q == end || *q != ' ') return q;
  if (++q == end || *q != ' ') return q;
  return findStop(q, end,
                  VOLN_BLOCK_STOPS(_mm_xor_si128(
                      _mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_set1_epi8(-1))),
                  [](char c) { return c == ' '; });
}

inline const char* findPlainStop(const char* q, const char* end) {
  // Controls, the space and bytes >= 0x80 in one compare.
  return findStop(q, end,
                  VOLN_BLOCK_STOPS(_mm_or_si128(
                      _mm_cmplt_epi8(b, _mm_set1_epi8(0x21)),
                      _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(':')),
                                   _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F))))),
                  [](char c) { return !is(c, kPlainStop); });
}

inline const char* findSingleQuotedStop(const char* q, const char* end) {
  return findStop(q, end,
                  VOLN_BLOCK_STOPS(_mm_or_si128(
                      controlOrWide(b, true),
                      _mm_cmpeq_epi8(b, _mm_set1_epi8('\'')))),
                  [](char c) { return !is(c, kSingleStop); });
}

inline const char* findDoubleQuotedStop(const char* q, const char* end) {
  return findStop(q, end,
                  VOLN_BLOCK_STOPS(_mm_or_si128(
                      controlOrWide(b, true),
                      _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')),
                                   _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))))),
                  [](char c) { return !is(c, kDoubleStop); });
}

#undef VOLN_BLOCK_STOPS

// Length of the UTF-8 sequence at `p` when it is a character libyaml takes as
// ordinary text, or 0: not UTF-8, a C1 control, a non-character, a line break
// of its own (U+0085, U+2028, U+2029) or a byte order mark.
inline std::size_t ordinaryWideCharacter(const unsigned char* p, std::size_t left) {
  unsigned char c = p[0];
  std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4 || left < length) return 0;
  std::uint32_t code = c & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  if (code == 0xFFFE || code == 0xFFFF || code == 0xFEFF) return 0;
  if (code == 0x2028 || code == 0x2029) return 0;
  return length;
}

inline void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// libyaml stops taking a simple key this many characters after its start;
// a byte count below it is safely within.
inline constexpr std::ptrdiff_t kMaxKeyBytes = 1000;

struct Scalar {
  const char* Start;  // the first character, a quote included
  std::string_view Text;
  bool Plain;
};

// Bytes a builder expects to find next. Its storage runs on to a multiple
// of 32 bytes past `Bytes`, so that it is compared in whole blocks.
struct Guess {
  const char* Bytes = nullptr;
  std::size_t Size = 0;  // 0: no guess
};

// What a builder expects of a mapping's next entry: the whole line, and
// its key followed by ':'.
struct EntryGuess {
  Guess Line;
  Guess Key;
};

// A builder that has seen the same keys and values many times over may say
// what it expects next, so that the scan compares bytes instead of scanning
// them. Beyond EventSink's methods it has:
//   entryGuess(): in a block mapping, before a key is read: the entry
//     expected. Its `Line` is a `line` given to onValue before; its `Key`
//     is the key followed by ':', every byte of the key one that starts a
//     plain scalar (kPlainStart), so that matching it is scanning it.
//   firstEntryGuess(): the same before a node is read, for the first entry
//     of a mapping that would start there.
//   onGuessedLine(): the guessed line stood there, and so scans as it did:
//     stands for that line's key and value, neither of which is passed.
//   onGuessedKey(): the guessed key stood there as a plain scalar; stands
//     for onScalar(key, true, at), which is not called.
//   (After onMappingStart when the first entry was guessed, the guess is
//   the one firstEntryGuess() gave.)
//   onValue(text, plain, at, line): a mapping's value, a scalar on its
//     key's line; called instead of onScalar. When the line ends right after
//     the value (LF or CRLF), `line` holds its bytes from the key's first
//     through the line feed; otherwise it is empty.
// Positions are not passed for guessed keys and lines.
template <typename Builder>
concept Guessing = requires(Builder& b, std::string_view text, bool plain,
                            TextPosition at) {
  { b.entryGuess() } -> std::same_as<EntryGuess>;
  { b.firstEntryGuess() } -> std::same_as<EntryGuess>;
  { b.onGuessedLine() } -> std::same_as<bool>;
  { b.onGuessedKey() } -> std::same_as<bool>;
  { b.onValue(text, plain, at, text) } -> std::same_as<bool>;
};

// One pass over the text; every method returns false to hand the text over.
//
// Lines: `lineStart_` is the start of the current line; after a content line
// has been found, `indent_` holds its indentation (-1 at the end of the text
// or at a document marker) and `p_` its first character. Columns that decide
// the structure are byte offsets into the line: only spaces and "- " come
// before a block node, so they equal character columns. Reported positions
// count characters, as libyaml does.
template <typename Builder>
class Scanner {
 public:
  Scanner(std::string_view text, Builder& builder)
      : p_(text.data()),
        end_(text.data() + text.size()),
        lineStart_(text.data()),
        builder_(builder) {}

  bool scan(unsigned maxDocuments);

 private:
  bool atLineEnd(const char* q) const {
    return q == end_ || *q == '\n' ||
           (*q == '\r' && q + 1 < end_ && q[1] == '\n');
  }
  // Space, line end or end of text: what ends an indicator.
  bool blankAfter(const char* q) const { return atLineEnd(q) || *q == ' '; }
  const char* skipSpaces(const char* q) const {
    return skipSpacesFrom(q, end_);
  }

  TextPosition at(const char* q) {
    if (!lineWide_)
      return {line_, 1 + static_cast<unsigned>(q - lineStart_)};
    // Count characters on from the last position asked for on this line, so
    // that a long line of many nodes is counted once.
    if (countedUpTo_ < lineStart_ || countedUpTo_ > q) {
      countedUpTo_ = lineStart_;
      countedColumn_ = 1;
    }
    for (; countedUpTo_ < q; ++countedUpTo_)
      countedColumn_ +=
          (static_cast<unsigned char>(*countedUpTo_) & 0xC0) != 0x80;
    return {line_, countedColumn_};
  }

  // `q` at a byte >= 0x80: steps over the character it starts, if ordinary.
  bool stepWide(const char*& q) {
    std::size_t n = ordinaryWideCharacter(
        reinterpret_cast<const unsigned char*>(q),
        static_cast<std::size_t>(end_ - q));
    if (n == 0) return false;
    q += n;
    lineWide_ = true;
    return true;
  }

  // `q` at a line end: moves to the start of the next line.
  void startLine(const char* q) {
    if (q < end_) {
      q += *q == '\r' ? 2 : 1;
      ++line_;
      lineStart_ = q;
      lineWide_ = false;
    }
    p_ = q;
  }

  bool isMarker(const char* q) const;
  bool skipComment(const char*& q);
  bool finishLine();
  // From a line start, past blank and comment lines, to the next content
  // line.
  bool toContentLine() {
#if defined(__SSE2__)
    // Mostly an indented line of content: taken here, its indentation
    // counted in one block.
    if (end_ - p_ >= 16) {
      unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_)), _mm_set1_epi8(' '))));
      unsigned n = static_cast<unsigned>(__builtin_ctz(~spaces));
      if (n - 1 < 15) {
        unsigned char c = static_cast<unsigned char>(p_[n]);
        if (c > ' ' && c != '#') {
          p_ += n;
          indent_ = static_cast<int>(p_ - lineStart_);
          atMarker_ = false;
          return true;
        }
      }
    }
#endif
    return findContentLine();
  }
  bool findContentLine();

  bool emit(const Scalar& s) {
    return builder_.onScalar(s.Text, s.Plain, at(s.Start));
  }
  bool scanScalar(Scalar& s, bool flow);
  bool scanPlain(Scalar& s, bool flow);
  bool scanSingleQuoted(Scalar& s);
  bool scanDoubleQuoted(Scalar& s);
  bool scanEscape(const char*& q);
  // `q` at the closing quote; the text ends with [segment, q), appended to
  // what was copied to scratch_ when an escape made copying necessary.
  bool finishQuoted(Scalar& s, const char* segment, const char* q, bool copied);

  // Whether the text at `q` holds `g`'s bytes (none when `g` is empty).
  // Guesses are keys, which are ASCII, and whole lines, after which the
  // scan goes on on the next line: no wide character needs noting.
  [[gnu::always_inline]] inline bool matches(const char* q, Guess g);
  // `p_` at a line that the builder took whole as `line`: on to the next
  // content line.
  bool skipGuessedLine(Guess line) {
    startLine(p_ + line.Size - 1);
    return toContentLine();
  }

  bool parseBlockNode(unsigned column, bool collections, bool scalars);
  bool parseBlockMapping(unsigned column, const Scalar& firstKey,
                         const char* colon);
  bool parseEntries(unsigned column, const char* keyStart, const char* colon);
  bool parseValue(unsigned column, const char* keyStart, const char* colon);
  bool parseValueOnLine(const char* keyStart);
  bool parseBlockSequence(unsigned column, bool indentless);
  bool parseFlowSequence();

  const char* p_;
  const char* end_;
  const char* lineStart_;
  unsigned line_ = 1;
  bool lineWide_ = false;
  const char* countedUpTo_ = nullptr;
  unsigned countedColumn_ = 1;
  int indent_ = -1;
  bool atEnd_ = false;
  bool atMarker_ = false;
  Builder& builder_;
  std::string scratch_;
  // By length: the form taking two pointers goes through the string's
  // general replace, which cost more than the copy.
  void append(const char* from, const char* to) {
    scratch_.append(from, static_cast<std::size_t>(to - from));
  }
};

template <typename Builder>
bool Scanner<Builder>::isMarker(const char* q) const {
  if (end_ - q < 3) return false;
  if (!(q[0] == '-' && q[1] == '-' && q[2] == '-') &&
      !(q[0] == '.' && q[1] == '.' && q[2] == '.'))
    return false;
  // A tab makes it a marker to libyaml too; finishing the line refuses it.
  return blankAfter(q + 3) || q[3] == '\t';
}

// `q` at '#': moves it to the end of the comment's line.
template <typename Builder>
bool Scanner<Builder>::skipComment(const char*& q) {
  for (;;) {
    while (q < end_ && !is(*q, kCommentStop)) ++q;
    if (atLineEnd(q)) return true;
    if (static_cast<unsigned char>(*q) < 0x80 || !stepWide(q)) return false;
  }
}

// After a node or indicator: only spaces and a comment may follow on the line.
template <typename Builder>
bool Scanner<Builder>::finishLine() {
  const char* q = skipSpaces(p_);
  if (q < end_ && *q == '#') {
    if (q == p_ && q != lineStart_) return false;
    if (!skipComment(q)) return false;
  }
  if (!atLineEnd(q)) return false;
  startLine(q);
  return true;
}

template <typename Builder>
bool Scanner<Builder>::findContentLine() {
  for (;;) {
    const char* q = skipSpaces(p_);
    if (q == end_) {
      p_ = q;
      indent_ = -1;
      atEnd_ = true;
      atMarker_ = false;
      return true;
    }
    if (*q == '#') {
      if (!skipComment(q)) return false;
      if (q == end_) {
        p_ = q;
        continue;
      }
      startLine(q);
      continue;
    }
    if (atLineEnd(q)) {
      startLine(q);
      continue;
    }
    if (*q == '\t' || *q == '\r') return false;
    p_ = q;
    indent_ = static_cast<int>(q - lineStart_);
    atMarker_ = indent_ == 0 && isMarker(q);
    if (atMarker_) indent_ = -1;
    return true;
  }
}

template <typename Builder>
bool Scanner<Builder>::scanScalar(Scalar& s, bool flow) {
  s.Start = p_;
  if (*p_ == '\'') return scanSingleQuoted(s);
  if (*p_ == '"') return scanDoubleQuoted(s);
  return scanPlain(s, flow);
}

template <typename Builder>
bool Scanner<Builder>::scanPlain(Scalar& s, bool flow) {
  const char* q = p_;
  char first = *q;
  if (static_cast<unsigned char>(first) >= 0x80) {
    if (!stepWide(q)) return false;
  } else if (is(first, kPlainStart)) {
    ++q;
  } else if (first == '-' || (!flow && (first == '?' || first == ':'))) {
    // These start a plain scalar only before ordinary text.
    if (q + 1 == end_ || !is(q[1], kPlainStart)) return false;
    ++q;
  } else {
    return false;
  }
  const char* textEnd;
  for (;;) {
    if (!flow) {
      q = findPlainStop(q, end_);
    } else {
      while (q < end_ && !is(*q, kPlainStop) && *q != ',' && *q != '[' &&
             *q != ']' && *q != '{' && *q != '}')
        ++q;
    }
    if (q == end_) {
      textEnd = q;
      break;
    }
    char c = *q;
    if (c == ' ') {
      const char* r = skipSpaces(q);
      if (r == end_ || *r == '\n' || *r == '\r' || *r == '#' ||
          (*r == ':' && blankAfter(r + 1)) ||
          (flow && (*r == ',' || *r == '[' || *r == ']' || *r == '{' ||
                    *r == '}'))) {
        if (flow && r < end_ && *r == '#') return false;
        textEnd = q;
        break;
      }
      q = r;
      continue;
    }
    if (c == ':') {
      if (flow) return false;
      if (blankAfter(q + 1)) {
        textEnd = q;
        break;
      }
      if (q[1] == '\t') return false;
      ++q;
      continue;
    }
    if (c == '\n' || c == '\r' ||
        (flow && (c == ',' || c == ']' || c == '[' || c == '{' || c == '}'))) {
      textEnd = q;
      break;
    }
    if (static_cast<unsigned char>(c) >= 0x80 && stepWide(q)) continue;
    return false;
  }
  s.Text =
      std::string_view(s.Start, static_cast<std::size_t>(textEnd - s.Start));
  s.Plain = true;
  p_ = textEnd;
  return true;
}

template <typename Builder>
bool Scanner<Builder>::finishQuoted(Scalar& s, const char* segment, const char* q,
                           bool copied) {
  if (copied) {
    append(segment, q);
    s.Text = scratch_;
  } else {
    s.Text = std::string_view(segment, static_cast<std::size_t>(q - segment));
  }
  s.Plain = false;
  p_ = q + 1;
  return true;
}

template <typename Builder>
bool Scanner<Builder>::scanSingleQuoted(Scalar& s) {
  const char* q = p_ + 1;
  const char* segment = q;
  bool copied = false;
  for (;;) {
    q = findSingleQuotedStop(q, end_);
    if (q == end_) return false;
    if (*q == '\'') {
      if (q + 1 < end_ && q[1] == '\'') {
        if (!copied) scratch_.clear();
        copied = true;
        append(segment, q + 1);
        q += 2;
        segment = q;
        continue;
      }
      break;
    }
    if (static_cast<unsigned char>(*q) >= 0x80 && stepWide(q)) continue;
    return false;
  }
  return finishQuoted(s, segment, q, copied);
}

// `q` at a backslash inside double quotes: appends what the escape stands for.
template <typename Builder>
bool Scanner<Builder>::scanEscape(const char*& q) {
  if (q + 1 >= end_) return false;
  char e = q[1];
  q += 2;
  switch (e) {
    case '0': scratch_ += '\0'; return true;
    case 'a': scratch_ += '\a'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 't':
    case '\t': scratch_ += '\t'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'v': scratch_ += '\v'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 'e': scratch_ += '\x1b'; return true;
    case ' ': scratch_ += ' '; return true;
    case '"': scratch_ += '"'; return true;
    case '/': scratch_ += '/'; return true;
    case '\\': scratch_ += '\\'; return true;
    case 'N': appendUtf8(scratch_, 0x85); return true;
    case '_': appendUtf8(scratch_, 0xA0); return true;
    case 'L': appendUtf8(scratch_, 0x2028); return true;
    case 'P': appendUtf8(scratch_, 0x2029); return true;
    case 'x':
    case 'u':
    case 'U': {
      int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (end_ - q < digits) return false;
      std::uint32_t code = 0;
      for (int i = 0; i < digits; ++i) {
        int v = hexValue(q[i]);
        if (v < 0) return false;
        code = code << 4 | static_cast<std::uint32_t>(v);
      }
      q += digits;
      // Code points libyaml refuses are left to it, to be refused there.
      if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
      appendUtf8(scratch_, code);
      return true;
    }
    default:
      return false;
  }
}

template <typename Builder>
bool Scanner<Builder>::scanDoubleQuoted(Scalar& s) {
  const char* q = p_ + 1;
  const char* segment = q;
  bool copied = false;
  for (;;) {
    q = findDoubleQuotedStop(q, end_);
    if (q == end_) return false;
    if (*q == '"') break;
    if (*q == '\\') {
      if (!copied) scratch_.clear();
      copied = true;
      append(segment, q);
      if (!scanEscape(q)) return false;
      segment = q;
      continue;
    }
    if (static_cast<unsigned char>(*q) >= 0x80 && stepWide(q)) continue;
    return false;
  }
  return finishQuoted(s, segment, q, copied);
}

template <typename Builder>
bool Scanner<Builder>::matches(const char* q, Guess g) {
  std::size_t n = g.Size;
  std::size_t left = static_cast<std::size_t>(end_ - q);
  if (n == 0 || left < n) return false;
#if defined(__SSE2__)
  // 32 bytes at a time, the bytes past the guess masked off: most guesses
  // take one round, without a branch on their length.
  if (left >= ((n + 31) & ~std::size_t(31))) {
    auto differing = [&](std::size_t i) {
      auto load = [](const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      };
      return ~(static_cast<unsigned>(_mm_movemask_epi8(
                   _mm_cmpeq_epi8(load(q + i), load(g.Bytes + i)))) |
               static_cast<unsigned>(_mm_movemask_epi8(
                   _mm_cmpeq_epi8(load(q + i + 16), load(g.Bytes + i + 16))))
                   << 16);
    };
    std::size_t i = 0;
    for (; n - i > 32; i += 32)
      if (differing(i)) return false;
    return (differing(i) & (~0u >> (32 - (n - i)))) == 0;
  }
#endif
  return std::memcmp(q, g.Bytes, g.Size) == 0;
}

// `p_` at the first character of a node at `column`. `collections`: a block
// mapping or sequence may start here; `scalars`: a scalar or flow sequence
// may stand here. Returns with the next content line found.
template <typename Builder>
bool Scanner<Builder>::parseBlockNode(unsigned column, bool collections, bool scalars) {
  if (*p_ == '-' && blankAfter(p_ + 1)) {
    if (!collections) return false;
    return parseBlockSequence(column, /*indentless=*/false);
  }
  if constexpr (Guessing<Builder>) {
    if (collections) {
      EntryGuess guess = builder_.firstEntryGuess();
      if (matches(p_, guess.Line)) {
        if (!builder_.onMappingStart(at(p_)) || !builder_.onGuessedLine() ||
            !skipGuessedLine(guess.Line))
          return false;
        return parseEntries(column, nullptr, nullptr);
      }
      Guess key = guess.Key;
      if (matches(p_, key) && blankAfter(p_ + key.Size)) {
        if (!builder_.onMappingStart(at(p_)) || !builder_.onGuessedKey())
          return false;
        return parseEntries(column, p_, p_ + key.Size - 1);
      }
    }
  }
  if (*p_ == '[') {
    if (!scalars || !parseFlowSequence()) return false;
    return finishLine() && toContentLine();
  }
  Scalar s;
  if (!scanScalar(s, /*flow=*/false)) return false;
  const char* colon = skipSpaces(p_);
  if (colon < end_ && *colon == ':' && blankAfter(colon + 1)) {
    if (!collections) return false;
    return parseBlockMapping(column, s, colon);
  }
  if (!scalars || !emit(s)) return false;
  return finishLine() && toContentLine();
}

template <typename Builder>
bool Scanner<Builder>::parseBlockMapping(unsigned column, const Scalar& firstKey,
                                const char* colon) {
  if (colon - firstKey.Start > kMaxKeyBytes) return false;
  if (!builder_.onMappingStart(at(firstKey.Start)) || !emit(firstKey))
    return false;
  return parseEntries(column, firstKey.Start, colon);
}

// The entries of the mapping at `column` from the value of the key at
// `keyStart`, whose ':' is at `colon`; without a colon, from the content
// line after an entry taken whole.
template <typename Builder>
bool Scanner<Builder>::parseEntries(unsigned column, const char* keyStart,
                                    const char* colon) {
  for (;;) {
    if (colon) {
      p_ = colon + 1;
      if (!parseValue(column, keyStart, colon)) return false;
    }
    if (indent_ != static_cast<int>(column)) break;
    keyStart = p_;
    if constexpr (Guessing<Builder>) {
      EntryGuess guess = builder_.entryGuess();
      if (matches(p_, guess.Line)) {
        if (!builder_.onGuessedLine() || !skipGuessedLine(guess.Line))
          return false;
        colon = nullptr;
        continue;
      }
      Guess key = guess.Key;
      if (matches(p_, key) && blankAfter(p_ + key.Size)) {
        if (!builder_.onGuessedKey()) return false;
        colon = p_ + key.Size - 1;
        continue;
      }
    }
    if (*p_ == '-' && blankAfter(p_ + 1)) return false;
    Scalar key;
    if (*p_ == '[' || !scanScalar(key, /*flow=*/false)) return false;
    colon = skipSpaces(p_);
    if (colon == end_ || *colon != ':' || !blankAfter(colon + 1)) return false;
    if (colon - key.Start > kMaxKeyBytes || !emit(key)) return false;
  }
  if (indent_ > static_cast<int>(column)) return false;
  return builder_.onMappingEnd();
}

// `p_` just after the ':' of the key at `keyStart` in the mapping at
// `column`.
template <typename Builder>
bool Scanner<Builder>::parseValue(unsigned column, const char* keyStart,
                                  const char* colon) {
  const char* q = skipSpaces(p_);
  if (q < end_ && *q != '#' && !atLineEnd(q)) {
    p_ = q;
    if constexpr (Guessing<Builder>) return parseValueOnLine(keyStart);
    return parseBlockNode(static_cast<unsigned>(q - lineStart_),
                          /*collections=*/false, /*scalars=*/true);
  }
  // Nothing more on this line: the value starts on a later one, or is empty.
  TextPosition empty = at(colon + 1);
  if (!finishLine() || !toContentLine()) return false;
  if (indent_ > static_cast<int>(column))
    return parseBlockNode(static_cast<unsigned>(indent_),
                          /*collections=*/true, /*scalars=*/false);
  if (indent_ == static_cast<int>(column) && *p_ == '-' && blankAfter(p_ + 1))
    return parseBlockSequence(column, /*indentless=*/true);
  return builder_.onScalar(std::string_view(), /*plain=*/true, empty);
}

// As parseBlockNode for a value on the line of its key, at `keyStart` (no
// collection), for a builder that takes the line with the value.
template <typename Builder>
bool Scanner<Builder>::parseValueOnLine(const char* keyStart) {
  if (*p_ == '-' && blankAfter(p_ + 1)) return false;
  if (*p_ == '[') {
    if (!parseFlowSequence()) return false;
    return finishLine() && toContentLine();
  }
  Scalar s;
  if (!scanScalar(s, /*flow=*/false)) return false;
  if (p_ < end_ && (*p_ == '\n' || (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n'))) {
    // Most values end their line: no key, comment or spaces to look for.
    const char* feed = *p_ == '\n' ? p_ : p_ + 1;
    std::string_view line(keyStart, static_cast<std::size_t>(feed + 1 - keyStart));
    if (!builder_.onValue(s.Text, s.Plain, at(s.Start), line)) return false;
    startLine(p_);
    return toContentLine();
  }
  const char* colon = skipSpaces(p_);
  if (colon < end_ && *colon == ':' && blankAfter(colon + 1)) return false;
  if (!builder_.onValue(s.Text, s.Plain, at(s.Start), std::string_view()))
    return false;
  return finishLine() && toContentLine();
}

// `p_` at the '-' of the first entry. An indentless sequence (a mapping
// value whose entries stand at the mapping's own column) ends at the first
// line of that column that is no entry; a normal one must end less indented.
template <typename Builder>
bool Scanner<Builder>::parseBlockSequence(unsigned column, bool indentless) {
  if (!builder_.onSequenceStart(at(p_))) return false;
  for (;;) {
    ++p_;
    const char* q = skipSpaces(p_);
    if (q < end_ && *q != '#' && !atLineEnd(q)) {
      p_ = q;
      if (!parseBlockNode(static_cast<unsigned>(q - lineStart_),
                          /*collections=*/true, /*scalars=*/true))
        return false;
    } else {
      if (!finishLine() || !toContentLine()) return false;
      // An empty entry is left to libyaml.
      if (indent_ <= static_cast<int>(column)) return false;
      if (!parseBlockNode(static_cast<unsigned>(indent_), /*collections=*/true,
                          /*scalars=*/false))
        return false;
    }
    if (indent_ != static_cast<int>(column)) break;
    if (!(*p_ == '-' && blankAfter(p_ + 1))) {
      if (!indentless) return false;
      break;
    }
  }
  if (indent_ > static_cast<int>(column)) return false;
  return builder_.onSequenceEnd();
}

// `p_` at '['; the whole sequence stands on this line.
template <typename Builder>
bool Scanner<Builder>::parseFlowSequence() {
  if (!builder_.onSequenceStart(at(p_))) return false;
  p_ = skipSpaces(p_ + 1);
  if (p_ < end_ && *p_ == ']') {
    ++p_;
    return builder_.onSequenceEnd();
  }
  for (;;) {
    if (p_ == end_) return false;
    if (*p_ == '[') {
      if (!parseFlowSequence()) return false;
    } else {
      Scalar s;
      if (!scanScalar(s, /*flow=*/true) || !emit(s)) return false;
    }
    p_ = skipSpaces(p_);
    if (p_ == end_) return false;
    if (*p_ == ']') {
      ++p_;
      return builder_.onSequenceEnd();
    }
    if (*p_ != ',') return false;
    p_ = skipSpaces(p_ + 1);
    // A trailing comma is left to libyaml.
    if (p_ < end_ && *p_ == ']') return false;
  }
}

template <typename Builder>
bool Scanner<Builder>::scan(unsigned maxDocuments) {
  // A byte order mark (or another encoding's) is left to libyaml.
  if (p_ < end_ && static_cast<unsigned char>(*p_) >= 0xEF) return false;
  if (!toContentLine()) return false;
  unsigned documents = 0;
  for (;;) {
    if (atEnd_) return true;
    TextPosition documentStart;
    if (atMarker_ && *p_ == '-') {
      documentStart = at(p_);
      p_ += 3;
      if (!finishLine() || !toContentLine()) return false;
    } else if (documents == 0 && !atMarker_ && *p_ != '%') {
      documentStart = at(p_);
    } else {
      return false;
    }
    // An empty document is left to libyaml.
    if (atEnd_ || atMarker_) return false;
    if (!builder_.onDocumentStart(documentStart)) return false;
    if (!parseBlockNode(static_cast<unsigned>(indent_), /*collections=*/true,
                        /*scalars=*/true))
      return false;
    if (!atEnd_ && !atMarker_) return false;
    if (!builder_.onDocumentEnd()) return false;
    ++documents;
    bool enough = maxDocuments != 0 && documents >= maxDocuments;
    if (atMarker_ && *p_ == '.') {
      p_ += 3;
      if (!finishLine()) return false;
      if (enough) return true;
      if (!toContentLine()) return false;
      if (!atEnd_ && !(atMarker_ && *p_ == '-')) return false;
      continue;
    }
    if (enough) {
      // libyaml reads the line of the marker that ends the document.
      if (!atMarker_) return true;
      p_ += 3;
      return finishLine();
    }
  }
}

}  // namespace voln::yaml::block_scan

#endif  // VOLN_YAML_BLOCK_SCANNER_H
