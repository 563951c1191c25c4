// BreakConstructorInitializers (and its older spelling
// BreakConstructorInitializersBeforeComma) and
// ConstructorInitializerIndentWidth, read from style files.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;
using testing::styleOf;
using CI = FormatStyle::ConstructorInitializerBreakingStyle;

// The constructor stands on one line that is longer than the 50 columns set in each case below, so
// it has to break. The member line fits and comes out the same every time.
constexpr const char* kWidget =
    "class Widget {\n"
    "  Widget(int width, int height) : width_(width), height_(height), "
    "area_(width * height) {}\n"
    "  int width_, height_, area_;\n"
    "};\n";

TEST(CtorInitializerTest, BreakConstructorInitializers) {
  // The indent width counts from the constructor, itself 2 columns in: width 2 puts the
  // initialisers after the colon at column 4, and width 6 puts the leading colon at 8. The
  // BeforeComma layouts give every initialiser its own line, even where two would fit, and the
  // older key set to true gives the same layout.
  runOptionTable({
      {"{ColumnLimit: 50, BreakConstructorInitializers: BeforeColon}", kWidget,
       "class Widget {\n"
       "  Widget(int width, int height)\n"
       "      : width_(width), height_(height),\n"
       "        area_(width * height) {}\n"
       "  int width_, height_, area_;\n"
       "};\n"},
      {"{ColumnLimit: 50, BreakConstructorInitializers: BeforeComma}", kWidget,
       "class Widget {\n"
       "  Widget(int width, int height)\n"
       "      : width_(width)\n"
       "      , height_(height)\n"
       "      , area_(width * height) {}\n"
       "  int width_, height_, area_;\n"
       "};\n"},
      {"{ColumnLimit: 50, BreakConstructorInitializers: AfterColon, "
       "ConstructorInitializerIndentWidth: 2}",
       kWidget,
       "class Widget {\n"
       "  Widget(int width, int height) :\n"
       "    width_(width), height_(height),\n"
       "    area_(width * height) {}\n"
       "  int width_, height_, area_;\n"
       "};\n"},
      {"{ColumnLimit: 50, BreakConstructorInitializersBeforeComma: true, "
       "ConstructorInitializerIndentWidth: 6}",
       kWidget,
       "class Widget {\n"
       "  Widget(int width, int height)\n"
       "        : width_(width)\n"
       "        , height_(height)\n"
       "        , area_(width * height) {}\n"
       "  int width_, height_, area_;\n"
       "};\n"},
  });
  // Setting the older key to false on top of a preset leads to BeforeColon.
  EXPECT_EQ(styleOf("{BasedOnStyle: Mozilla, "
                    "BreakConstructorInitializersBeforeComma: false}")
                .BreakConstructorInitializers,
            CI::BeforeColon);
  // The same false does not undo an AfterColon chosen with the newer key, so it cannot be read as
  // a plain request for BeforeColon.
  EXPECT_EQ(styleOf("{BreakConstructorInitializers: AfterColon, "
                    "BreakConstructorInitializersBeforeComma: false}")
                .BreakConstructorInitializers,
            CI::AfterColon);
}

}  // namespace
}  // namespace quarn::format
