#include "platform/quarn/cleanup_harmless.h"

#include <cstdint>

namespace quarn::tooling::cleanup {

namespace {

// What a byte may do next to or inside an insertion, one bit each.
enum : uint8_t {
  kNotInText = 1,    // starts or ends a comment, literal, escape or line
  kNotBefore = 2,    // as the original byte before the insertion
  kNotAfter = 4,     // as the original byte after it
  kQuote = 8,
  kIdentifierStart = 16,
  kIdentifierRest = 32,  // digits
};

struct ByteRoles {
  uint8_t bits[256] = {};
  constexpr ByteRoles() {
    for (unsigned char c : {'/', '*', '"', '\'', '\\', '#', '\n', '\r'})
      bits[c] |= kNotInText;
    // "/|*", "/|/", "*|/", "\|n", "\|\n", "\r|\n", "1'|0", "'|x'".
    for (unsigned char c : {'/', '*', '\\', '\r', '"', '\''}) bits[c] |= kNotBefore;
    // "/|/", "*|/", "1|'0", "R|"", "\|"".
    for (unsigned char c : {'/', '"', '\''}) bits[c] |= kNotAfter;
    bits[static_cast<unsigned char>('"')] |= kQuote;
    bits[static_cast<unsigned char>('\'')] |= kQuote;
    // As the cleanup's scanner reads identifiers.
    for (unsigned c = 0; c < 256; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
          c >= 0x80)
        bits[c] |= kIdentifierStart;
      if (c >= '0' && c <= '9') bits[c] |= kIdentifierRest;
    }
  }
};

constexpr ByteRoles kRoles;

bool is(char c, uint8_t role) {
  return kRoles.bits[static_cast<unsigned char>(c)] & role;
}

// Letters, digits and the like, not led by a digit: an identifier, or the
// part of one.
bool isIdentifier(std::string_view text) {
  if (text.empty() || !is(text.front(), kIdentifierStart)) return false;
  for (char c : text)
    if (!is(c, kIdentifierStart | kIdentifierRest)) return false;
  return true;
}

}  // namespace

bool onlyHarmlessChanges(std::string_view original, std::string_view code,
                         const std::vector<AppliedReplacement>& replacements) {
  for (const AppliedReplacement& r : replacements) {
    size_t at = r.OriginalOffset;
    size_t length = r.OriginalLength;
    if (at > original.size() || length > original.size() - at ||
        r.Range.Offset > code.size() || r.Range.Length > code.size() - r.Range.Offset)
      return false;
    std::string_view text = code.substr(r.Range.Offset, r.Range.Length);
    if (length != 0) {
      if (!isIdentifier(original.substr(at, length)) || !isIdentifier(text)) return false;
      if (at > 0 && is(original[at - 1], kQuote)) return false;
      if (at + length < original.size() && is(original[at + length], kQuote)) return false;
      continue;
    }
    if (at > 0 && is(original[at - 1], kNotBefore)) return false;
    if (at < original.size() && is(original[at], kNotAfter)) return false;
    for (char c : text)
      if (is(c, kNotInText)) return false;
  }
  return original.find("R\"") == std::string_view::npos;
}

}  // namespace quarn::tooling::cleanup
