/*
 * Checks the text that reports show to people: the source excerpt with its marker line, and the
 * description of where a fix came from. Excerpt cases are rows of a table run through one
 * parameterized test that compares the whole output, and two separate tests cover inputs too large
 * to spell out there. Offsets and lengths count bytes while the marker is placed by display
 * columns, and most rows are about the difference between the two.
 */
#include "merging/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace patchfold {
namespace {

struct ExcerptCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* Name;
  std::string Content;
  // A byte offset into `Content`, not a column; `Length` is in bytes as well, and 0 stands for an
  // insertion.
  uint32_t Offset;
  uint32_t Length;
  std::string Expected;
};

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const ExcerptCase& c, std::ostream* os) { *os << c.Name; }

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, ShowsTheLineWithTheRangeMarked) {
  const ExcerptCase& c = GetParam();
  EXPECT_EQ(sourceExcerpt(c.Content, c.Offset, c.Length), c.Expected);
}

// 306 columns with the range at 150. The cut keeps 33 columns before it and 61 after its 6, which
// is 100 in all; the marker moves right by three more for the leading dots.
const std::string kLong = std::string(150, 'a') + "TARGET" + std::string(150, 'b');
// Needed for characters of several bytes, which the `std::string` fill constructor cannot repeat.
std::string repeated(const char* text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}
// In the cut case the range starts at byte 450, which is column 300. Keeping 33 columns before it
// would start at 267, inside a character, so 32 are kept. The 49 characters shown take 98 columns.
const char* const kIdeograph = "\xE4\xB8\xAD";  // two columns, three bytes

INSTANTIATE_TEST_SUITE_P(
    Table, ExcerptTest,
    ::testing::Values(
        ExcerptCase{"range", "int a;\nint bar = 1;\n", 11, 3,
                    "    2 | int bar = 1;\n"
                    "      |     ^~~\n"},
        ExcerptCase{"insertion", "int a;\n", 4, 0,
                    "    1 | int a;\n"
                    "      |     ^\n"},
        ExcerptCase{"insertionAtLineEnd", "int a;\nb\n", 6, 0,
                    "    1 | int a;\n"
                    "      |       ^\n"},
        ExcerptCase{"rangeOverTheLineBreak", "ab\ncd\n", 1, 4,
                    "    1 | ab\n"
                    "      |  ^\n"},
        ExcerptCase{"tabsExpanded", "\tint\tx;\n", 5, 1,
                    "    1 |         int     x;\n"
                    "      |                 ^\n"},
        ExcerptCase{"multibyteIsOneColumn", "s = \"h\xC3\xA9llo\";\n", 8, 3,
                    "    1 | s = \"h\xC3\xA9llo\";\n"
                    "      |        ^~~\n"},
        // As a terminal shows them: ideographs and emoji two columns wide.
        ExcerptCase{"wideCharactersTakeTwoColumns", "s = \"\xE4\xB8\xAD\xE6\x96\x87\"; x;\n", 14, 1,
                    "    1 | s = \"\xE4\xB8\xAD\xE6\x96\x87\"; x;\n"
                    "      |             ^\n"},
        ExcerptCase{"rangeOverAWideCharacter", "s = \"\xE4\xB8\xAD\xE6\x96\x87\";\n", 8, 3,
                    "    1 | s = \"\xE4\xB8\xAD\xE6\x96\x87\";\n"
                    "      |        ^~\n"},
        ExcerptCase{"emojiAfterAHangulSyllable", "\xEA\xB0\x80\xF0\x9F\x98\x80" "b\n", 7, 1,
                    "    1 | \xEA\xB0\x80\xF0\x9F\x98\x80" "b\n"
                    "      |     ^\n"},
        ExcerptCase{"badBytesShownAsHex", "a\xFF\x01z;\n", 3, 1,
                    "    1 | a<FF><01>z;\n"
                    "      |          ^\n"},
        ExcerptCase{"crlfLine", "x = 1;\r\ny = 2;\r\n", 8, 1,
                    "    2 | y = 2;\n"
                    "      | ^\n"},
        ExcerptCase{"lastLineWithoutBreak", "a\nbc", 3, 1,
                    "    2 | bc\n"
                    "      |  ^\n"},
        ExcerptCase{"longLineCut", kLong + "\n", 150, 6,
                    "    1 | ..." + std::string(33, 'a') + "TARGET" +
                        std::string(61, 'b') + "...\n"
                    "      |    " + std::string(33, ' ') + "^~~~~~\n"},
        // Cut to at most 100 columns, never through a wide character.
        ExcerptCase{"longLineOfWideCharactersCut", repeated(kIdeograph, 200) + "\n", 450, 3,
                    "    1 | ..." + repeated(kIdeograph, 49) + "...\n"
                    "      |    " + std::string(32, ' ') + "^~\n"},
        ExcerptCase{"pastTheEnd", "ab", 3, 0, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Shorter numbers are padded to five columns. 123457 needs six, so the marker line's blank margin
// has to grow by one as well.
TEST(ExcerptTest, LineNumbersWiderThanFiveDigitsKeepTheBarsAligned) {
  std::string content(123456, '\n');
  content += "x\n";
  EXPECT_EQ(sourceExcerpt(content, 123456, 1), "123457 | x\n       | ^\n");
}

TEST(ExcerptTest, AHugeLineIsOnlyLookedAtNearTheRange) {
  // 50 MB on one line: the excerpt is cut to the same width as any other.
  std::string content(50'000'000, 'x');
  // Replaces three bytes by three, so the offset stays right and the line keeps its length.
  content.replace(25'000'000, 3, "abc");
  std::string excerpt = sourceExcerpt(content, 25'000'000, 3);
  EXPECT_LT(excerpt.size(), 300u);
  // The dots followed by filler show that the line was cut on the left, close to the range.
  EXPECT_NE(excerpt.find("...xxx"), std::string::npos) << excerpt;
  EXPECT_NE(excerpt.find("abc"), std::string::npos) << excerpt;
}

// A non-empty check name is shown in place of the number. A null check means a plain replacement
// and an empty name means a diagnostic, and both of these fall back to the number.
TEST(FixOriginTest, NamesTheFileAndTheCheckOrThePlace) {
  std::string file = "build/u.yaml";
  voln::RunString check("naming-short");
  EXPECT_EQ(describeFixOrigin({&file, &check, 3}), "build/u.yaml (naming-short)");
  EXPECT_EQ(describeFixOrigin({&file, nullptr, 3}), "build/u.yaml (replacement 3)");
  voln::RunString unnamed;
  EXPECT_EQ(describeFixOrigin({&file, &unnamed, 2}), "build/u.yaml (diagnostic 2)");
}

}  // namespace
}  // namespace patchfold
