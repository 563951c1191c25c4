#include "platform/quarn/cleanup_insertions.h"

#include <cstdint>

namespace quarn::tooling::cleanup {

namespace {

// What a byte may do next to or inside an insertion, one bit each.
enum : uint8_t {
  kNotInText = 1,    // starts or ends a comment, literal, escape or line
  kNotBefore = 2,    // as the original byte before the insertion
  kNotAfter = 4,     // as the original byte after it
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
  }
};

constexpr ByteRoles kRoles;

bool is(char c, uint8_t role) {
  return kRoles.bits[static_cast<unsigned char>(c)] & role;
}

}  // namespace

bool onlyHarmlessInsertions(std::string_view original, std::string_view code,
                            const std::vector<AppliedReplacement>& replacements) {
  for (const AppliedReplacement& r : replacements) {
    size_t at = r.OriginalOffset;
    if (r.OriginalLength != 0 || at > original.size() || r.Range.Offset > code.size() ||
        r.Range.Length > code.size() - r.Range.Offset)
      return false;
    if (at > 0 && is(original[at - 1], kNotBefore)) return false;
    if (at < original.size() && is(original[at], kNotAfter)) return false;
    for (char c : code.substr(r.Range.Offset, r.Range.Length))
      if (is(c, kNotInText)) return false;
  }
  return original.find("R\"") == std::string_view::npos;
}

}  // namespace quarn::tooling::cleanup
