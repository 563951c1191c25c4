#include "platform/voln/yaml_scanner.h"

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/voln/yaml_block_scanner.h"

namespace voln::yaml {

namespace {

using block_scan::Scanner;

// Whether a line starting at `q` could open a root mapping key `key` of a
// block mapping at column 0, or be something this look cannot vouch for.
bool lineMayHoldKey(const char* q, const char* end, std::string_view key) {
  if (q == end) return false;
  char c = *q;
  if (c == ' ' || c == '\n' || c == '\r' || c == '#' || c == '-' || c == '.')
    return false;
  bool keyStart = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  (c >= '0' && c <= '9') || c == '_';
  if (!keyStart) return true;
  return static_cast<std::size_t>(end - q) >= key.size() &&
         std::memcmp(q, key.data(), key.size()) == 0;
}

// Line breaks to libyaml: LF, CR, and the last bytes of U+0085, U+2028 and
// U+2029 (taken wherever they stand, which only makes the look more careful).
inline bool mayEndLine(unsigned char c) {
  return c == '\n' || c == '\r' || c == 0x85 || c == 0xA8 || c == 0xA9;
}

// The part of rootMayHoldKey that looks at the lines after the first.
bool laterLinesMayHoldKey(std::string_view text, std::string_view key);

}  // namespace

bool scanBlockDocuments(std::string_view text, unsigned maxDocuments,
                        TreeBuilder& builder) {
  Scanner<TreeBuilder> scanner(text, builder);
  return scanner.scan(maxDocuments);
}

bool scanBlockDocuments(std::string_view text, unsigned maxDocuments,
                        EventSink& sink) {
  Scanner<EventSink> scanner(text, sink);
  return scanner.scan(maxDocuments);
}

bool rootMayHoldKey(std::string_view text, std::string_view key) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Before the root: blank and comment lines and a bare "---" line. The root
  // must then be a block mapping at column 0 whose first key is not `key`,
  // so that every root key starts a line.
  for (;;) {
    const char* q = p;
    while (q < end && *q == ' ') ++q;
    if (q == end) return false;  // no document
    bool marker = q == p && end - q >= 3 && std::memcmp(q, "---", 3) == 0 &&
                  (end - q == 3 || q[3] == ' ' || q[3] == '\n');
    if (marker) q += 3;
    while (q < end && *q == ' ') ++q;
    if (q < end && *q == '#') {
      if (!marker && q != p && q[-1] != ' ') return true;
      while (q < end && !mayEndLine(static_cast<unsigned char>(*q))) ++q;
    }
    if (q == end) return false;
    if (*q == '\n') {
      p = q + 1;
      continue;
    }
    if (marker || q != p) return true;
    break;
  }
  if (lineMayHoldKey(p, end, key)) return true;
  char first = *p;
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
        (first >= '0' && first <= '9') || first == '_'))
    return true;
  return laterLinesMayHoldKey(std::string_view(p, static_cast<size_t>(end - p)), key);
}

namespace {

bool laterLinesMayHoldKey(std::string_view text, std::string_view key) {
  const char* end = text.data() + text.size();
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  const auto* uend = reinterpret_cast<const unsigned char*>(end);
  auto check = [&](const unsigned char* at) {
    return mayEndLine(*at) &&
           lineMayHoldKey(reinterpret_cast<const char*>(at + 1), end, key);
  };
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  // A line feed before a space starts an indented line, which holds no root
  // key: most lines of a document, passed over without a look.
  while (uend - u >= 17) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 1));
    unsigned indented = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(next, space)));
    unsigned mask = static_cast<unsigned>(
        (_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)) & ~indented) |
        _mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturn)) |
        _mm_movemask_epi8(block));
    while (mask) {
      if (check(u + __builtin_ctz(mask))) return true;
      mask &= mask - 1;
    }
    u += 16;
  }
#endif
  for (; u < uend; ++u)
    if (check(u)) return true;
  return false;
}

}  // namespace

bool laterLineStartsMarker(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  auto check = [&](const char* at) {
    return *at == '\n' && end - at >= 4 &&
           (std::memcmp(at + 1, "---", 3) == 0 || std::memcmp(at + 1, "...", 3) == 0);
  };
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i dot = _mm_set1_epi8('.');
  // Line feeds before a '-' or '.' are looked at; the rest pass by the block.
  auto candidates = [&](const char* at) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    return _mm_and_si128(
        _mm_cmpeq_epi8(block, newline),
        _mm_or_si128(_mm_cmpeq_epi8(next, dash), _mm_cmpeq_epi8(next, dot)));
  };
  // Such line feeds are rare (indented lists have none): 64 bytes are let
  // by at once when none is among them.
  auto found = [&](const char* at, __m128i candidate) {
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(candidate)); mask;
         mask &= mask - 1)
      if (check(at + __builtin_ctz(mask))) return true;
    return false;
  };
  for (; end - p >= 65; p += 64) {
    __m128i c0 = candidates(p), c1 = candidates(p + 16),
            c2 = candidates(p + 32), c3 = candidates(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3))) &&
        (found(p, c0) || found(p + 16, c1) || found(p + 32, c2) ||
         found(p + 48, c3)))
      return true;
  }
  for (; end - p >= 17; p += 16)
    if (found(p, candidates(p))) return true;
#endif
  for (; p < end; ++p)
    if (check(p)) return true;
  return false;
}

}  // namespace voln::yaml
