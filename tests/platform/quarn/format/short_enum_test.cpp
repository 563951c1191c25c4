// AllowShortEnumsOnASingleLine: whether an enum written on one line stays.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

// Covers a plain enum with an explicit value, a scoped one with an underlying type, an empty one,
// and one nested in a struct with a declarator after its brace.
constexpr const char* kEnums =
    "enum Color { kRed, kGreen = 2, kBlue };\n"
    "enum class E : int { a };\n"
    "enum Empty {};\n"
    "struct S {\n"
    "  enum Kind { kOne, kTwo } kind;\n"
    "};\n";

TEST(ShortEnumTest, AllowShortEnumsOnASingleLine) {
  // With the option off, length does not matter: even the single enumerator of E gets its own
  // line. The declarator kind stays behind the closing brace. The Allman case checks that the
  // opening brace moves too once the enum is split.
  runOptionTable({
      {"{AllowShortEnumsOnASingleLine: true}", kEnums, kEnums},
      // An empty one stays.
      {"{AllowShortEnumsOnASingleLine: false}", kEnums,
       "enum Color {\n"
       "  kRed,\n"
       "  kGreen = 2,\n"
       "  kBlue\n"
       "};\n"
       "enum class E : int {\n"
       "  a\n"
       "};\n"
       "enum Empty {};\n"
       "struct S {\n"
       "  enum Kind {\n"
       "    kOne,\n"
       "    kTwo\n"
       "  } kind;\n"
       "};\n"},
      {"{AllowShortEnumsOnASingleLine: false, BreakBeforeBraces: Allman}",
       "enum Color { kRed, kBlue };\n", "enum Color\n{\n  kRed,\n  kBlue\n};\n"},
  });
}

}  // namespace
}  // namespace quarn::format
