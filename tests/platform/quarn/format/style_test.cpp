/*
 * Checks how a style name, an inline "{...}" text or a style file on disk becomes a FormatStyle,
 * and what error text comes back when it can't. Most tests go through resolve() or errorOf(),
 * which make the same getStyle call and keep the value or the error. Expected styles are built by
 * resolving a preset and changing single fields, so the preset test, which formats a sample and
 * compares its text, is what anchors the others. Tests that need files use a fixture with its own
 * temporary tree, where lookups climb from a directory towards the root.
 */
#include "platform/quarn/format/style.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace quarn::format {
namespace {

using patchfold::testing::TempDir;
using S = FormatStyle;

// The style, or a failure showing the error's text.
S resolve(std::string_view name, std::string_view configDir = "",
          std::string_view fallback = DefaultFallbackStyle,
          bool allowUnknown = false) {
  voln::Expected<S> style = getStyle(name, configDir, fallback, "", nullptr,
                                     allowUnknown);
  // takeError() is used only on the failed branch and the value is read only after it. ADD_FAILURE
  // does not stop the test, so a default style is returned and the caller's own comparison may
  // then fail as well.
  if (!style) {
    ADD_FAILURE() << "getStyle(" << name << ") failed: "
                  << voln::toString(style.takeError());
    return S();
  }
  return *style;
}

// The error text, or "<no error>".
std::string errorOf(std::string_view name, std::string_view configDir = "",
                    std::string_view fallback = DefaultFallbackStyle,
                    bool allowUnknown = false) {
  voln::Expected<S> style = getStyle(name, configDir, fallback, "", nullptr,
                                     allowUnknown);
  // Success gives a fixed marker instead of a test failure, so a test that expects an error fails
  // with "<no error>" in its comparison.
  if (style) return "<no error>";
  return voln::toString(style.takeError());
}

// A sample that shows what the presets disagree on: braces, indentation,
// access labels, case labels, pointers, casts, namespaces, the column limit
// and spaces before parentheses.
constexpr const char* kPresetSample = R"(namespace outer {
namespace inner {
class Parser {
public:
int *find(int kind, const char *name) {
switch (kind) {
case 1: return lookup(name, kind + 1, nullptr, "a long argument", "and a little more");
}
return (int *)name;
}
};
}
}
)";

// The names are spelled in mixed case on purpose, while BasedOnStyle must come back in the one
// canonical spelling: "GOOGLE" gives "Google" and "MicroSoft" gives "Microsoft".
TEST(StyleTest, EveryPresetFormatsInItsOwnWayWhateverTheCaseOfItsName) {
  struct Case {
    const char* Name;
    const char* Canonical;
    const char* Formatted;
  };
  const Case cases[] = {
      {"voln", "VOLN", R"(namespace outer {
namespace inner {
class Parser {
public:
  int *find(int kind, const char *name) {
    switch (kind) {
    case 1:
      return lookup(name, kind + 1, nullptr, "a long argument",
                    "and a little more");
    }
    return (int *)name;
  }
};
} // namespace inner
} // namespace outer
)"},
      {"GOOGLE", "Google", R"(namespace outer {
namespace inner {
class Parser {
 public:
  int *find(int kind, const char *name) {
    switch (kind) {
      case 1:
        return lookup(name, kind + 1, nullptr, "a long argument",
                      "and a little more");
    }
    return (int *)name;
  }
};
}  // namespace inner
}  // namespace outer
)"},
      {"chromium", "Chromium", R"(namespace outer {
namespace inner {
class Parser {
 public:
  int* find(int kind, const char* name) {
    switch (kind) {
      case 1:
        return lookup(name, kind + 1, nullptr, "a long argument",
                      "and a little more");
    }
    return (int*)name;
  }
};
}  // namespace inner
}  // namespace outer
)"},
      {"Mozilla", "Mozilla", R"(namespace outer {
namespace inner {
class Parser
{
public:
  int* find(int kind, const char* name)
  {
    switch (kind) {
      case 1:
        return lookup(
          name, kind + 1, nullptr, "a long argument", "and a little more");
    }
    return (int*)name;
  }
};
}
}
)"},
      {"webkit", "WebKit", R"(namespace outer {
namespace inner {
    class Parser {
    public:
        int* find(int kind, const char* name)
        {
            switch (kind) {
            case 1:
                return lookup(name, kind + 1, nullptr, "a long argument", "and a little more");
            }
            return (int*)name;
        }
    };
}
}
)"},
      {"MicroSoft", "Microsoft", R"(namespace outer
{
namespace inner
{
class Parser
{
public:
    int *find(int kind, const char *name)
    {
        switch (kind)
        {
        case 1:
            return lookup(name, kind + 1, nullptr, "a long argument", "and a little more");
        }
        return (int *)name;
    }
};
} // namespace inner
} // namespace outer
)"},
      {"gnu", "GNU", R"(namespace outer
{
namespace inner
{
class Parser
{
public:
  int *
  find (int kind, const char *name)
  {
    switch (kind)
    {
    case 1:
      return lookup (name, kind + 1, nullptr, "a long argument",
                     "and a little more");
    }
    return (int *) name;
  }
};
}
}
)"},
  };
  // Held as a std::string because its size is needed below for the range to format.
  std::string sample = kPresetSample;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    S style = resolve(c.Name);
    EXPECT_EQ(style.BasedOnStyle, c.Canonical);
    EXPECT_FALSE(style.DisableFormat);
    S predefined;
    // Stops the test here on failure, since comparing a style that was never filled in would say
    // nothing. The equality after it holds both entry points to the same preset.
    ASSERT_TRUE(getPredefinedStyle(c.Name, &predefined));
    EXPECT_EQ(predefined, style);
    // The single range runs from 0 to the size of the sample, so the whole text counts as changed
    // and is laid out anew.
    EXPECT_EQ(reformatChangedLines(sample, {{0, unsigned(sample.size())}},
                                   style, "t.cpp"),
              c.Formatted);
  }
  // Pins the default that the helpers pass as fallback. Other tests compare against "VOLN" by name
  // and depend on it.
  EXPECT_EQ(DefaultFallbackStyle, std::string("VOLN"));
}

// Any letter case of "none" must give exactly getNoStyle(), including its lower-case BasedOnStyle,
// so "NONE" is not kept as typed.
TEST(StyleTest, NoneDisablesFormatting) {
  for (const char* name : {"none", "NONE", "None"}) {
    SCOPED_TRACE(name);
    S style = resolve(name);
    EXPECT_TRUE(style.DisableFormat);
    EXPECT_EQ(style, getNoStyle());
  }
  EXPECT_EQ(getNoStyle().BasedOnStyle, "none");
}

TEST(StyleTest, UnknownNamesAreRefusedWithTheKnownOnesListed) {
  // An odd width serves as a marker: a refused name must return false and leave the caller's style
  // alone, so 7 has to survive both calls. "file" is refused here too, because it asks for a
  // lookup and is not a preset, although getStyle accepts it.
  S untouched;
  untouched.IndentWidth = 7;
  EXPECT_FALSE(getPredefinedStyle("file", &untouched));
  EXPECT_FALSE(getPredefinedStyle("nosuchstyle", &untouched));
  EXPECT_EQ(untouched.IndentWidth, 7u);

  std::string error = errorOf("nosuchstyle");
  EXPECT_NE(error.find("unknown style 'nosuchstyle'"), std::string::npos)
      << error;
  // Besides the presets, the message has to offer the other accepted forms: "none", "file" and the
  // opening brace of an inline style.
  for (const char* known : {"VOLN", "Chromium", "GNU", "Google", "Microsoft",
                            "Mozilla", "WebKit", "none", "file", "{"})
    EXPECT_NE(error.find(known), std::string::npos) << known << "\n" << error;
  EXPECT_LE(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

// An empty name behaves as if the fallback had been given as the name. When the fallback is empty
// as well, the result is VOLN.
TEST(StyleTest, EmptyNameMeansTheFallback) {
  EXPECT_EQ(resolve("", "", "Google"), resolve("Google"));
  EXPECT_EQ(resolve("", "", ""), resolve("VOLN"));
  EXPECT_EQ(resolve("", "", "none"), getNoStyle());
}

// The base must be applied first wherever it stands in the text. If keys took effect in text
// order, "{IndentWidth: 4, BasedOnStyle: google}" would end with Google's own width of 2 in place
// of 4. The third text also has blanks around the braces and a line break inside, which must not
// keep it from being read as an inline style.
TEST(StyleTest, InlineBasedOnStyleAppliesBeforeTheOtherKeysInEitherOrder) {
  for (const char* text : {"{BasedOnStyle: Google, IndentWidth: 4}",
                           "{IndentWidth: 4, BasedOnStyle: google}",
                           "  {IndentWidth: 4,\n BasedOnStyle: Google}  "}) {
    SCOPED_TRACE(text);
    S expected = resolve("Google");
    expected.IndentWidth = 4;
    EXPECT_EQ(resolve(text), expected);
  }
  // Without BasedOnStyle an inline style refines VOLN, so the single key changes one field and
  // "{}" changes nothing.
  S expected = resolve("VOLN");
  expected.ColumnLimit = 100;
  EXPECT_EQ(resolve("{ColumnLimit: 100}"), expected);
  EXPECT_EQ(resolve("{}"), resolve("VOLN"));
}

// The numbers differ from one another (101, 3, 5, 6, -3, 7, 9), so a value stored in the wrong
// field breaks the comparison.
TEST(StyleTest, EveryOptionIsReadIntoItsOwnField) {
  // Starts from a default style and not from the WebKit preset. Each WebKit value that differs
  // from the default must therefore be listed, and a change to that preset has to be repeated
  // here.
  S expected;
  expected.BasedOnStyle = "WebKit";
  expected.DisableFormat = true;
  expected.ColumnLimit = 101;
  expected.IndentWidth = 3;
  expected.TabWidth = 5;
  expected.UseTab = S::UseTabStyle::ForIndentation;
  expected.ContinuationIndentWidth = 6;
  expected.AccessModifierOffset = -3;
  expected.IndentCaseLabels = true;
  expected.NamespaceIndentation = S::NamespaceIndentationKind::All;
  expected.BreakBeforeBraces = S::BraceBreakingStyle::Allman;
  expected.PointerAlignment = S::PointerAlignmentStyle::Middle;
  expected.SpaceBeforeParens = S::SpaceBeforeParensStyle::Never;
  expected.SpacesInParentheses = true;
  expected.SpaceAfterCStyleCast = true;
  expected.SpacesBeforeTrailingComments = 7;
  expected.MaxEmptyLinesToKeep = 9;
  expected.SortIncludes = false;
  expected.AlignAfterOpenBracket = true;
  // Not options of the text below: the WebKit preset's own values.
  expected.BreakConstructorInitializers =
      S::ConstructorInitializerBreakingStyle::BeforeComma;
  expected.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
  expected.AlignOperands = S::OperandAlignmentStyle::DontAlign;
  expected.Cpp11BracedListStyle = false;
  expected.SpaceBeforeCpp11BracedList = true;
  expected.FixNamespaceComments = false;
  expected.AlignTrailingComments = false;
  expected.AlwaysBreakTemplateDeclarations = S::TemplateBreakStyle::MultiLine;

  // Booleans are written as True, TRUE and true to show that their letter case is free. Language:
  // Cpp has to be accepted and adds nothing to the expected fields.
  S style = resolve(
      "{BasedOnStyle: WebKit, DisableFormat: true, ColumnLimit: 101,"
      " IndentWidth: 3, TabWidth: 5, UseTab: ForIndentation,"
      " ContinuationIndentWidth: 6, AccessModifierOffset: -3,"
      " IndentCaseLabels: True, NamespaceIndentation: All,"
      " BreakBeforeBraces: Allman, PointerAlignment: Middle,"
      " SpaceBeforeParens: Never, SpacesInParentheses: TRUE,"
      " SpaceAfterCStyleCast: true, SpacesBeforeTrailingComments: 7,"
      " MaxEmptyLinesToKeep: 9, SortIncludes: false,"
      " AlignAfterOpenBracket: true, Language: Cpp}");
  EXPECT_EQ(style, expected);
}

// Both ends of a range are valid: 0 and 1000 for ColumnLimit, -32 and 32 for AccessModifierOffset.
// A leading plus sign and a quoted number are read as plain numbers.
TEST(StyleTest, NumbersAtTheEdgesOfTheirRange) {
  EXPECT_EQ(resolve("{ColumnLimit: 1000}").ColumnLimit, 1000u);
  EXPECT_EQ(resolve("{ColumnLimit: 0}").ColumnLimit, 0u);
  EXPECT_EQ(resolve("{AccessModifierOffset: -32}").AccessModifierOffset, -32);
  EXPECT_EQ(resolve("{AccessModifierOffset: 32}").AccessModifierOffset, 32);
  // TabWidth has a lower bound of 1 where the other widths allow 0. Its value is not compared; it
  // only has to be accepted, since a refusal would make resolve() report a failure.
  EXPECT_EQ(resolve("{IndentWidth: 32, TabWidth: 1}").IndentWidth, 32u);
  EXPECT_EQ(resolve("{MaxEmptyLinesToKeep: 1000}").MaxEmptyLinesToKeep, 1000u);
  EXPECT_EQ(resolve("{AccessModifierOffset: +3}").AccessModifierOffset, 3);
  EXPECT_EQ(resolve("{IndentWidth: '8'}").IndentWidth, 8u);
}

// Lines and columns count from 1, and a bad value is reported where the value starts. In
// "{IndentWidth: -1}" the brace is column 1, the key fills 2 to 12, the colon is 13 and the space
// 14, so the value is at 15. An unknown key is reported at the key, column 2.
TEST(StyleTest, BadInlineStylesNameTheProblemAndWhere) {
  struct Case {
    const char* Style;
    const char* Error;  // the whole text, or its start when Prefix
    bool Prefix;
  };
  // Option names and enum values are matched by exact case, unlike preset names: "attach" is
  // refused. Numbers must be range-checked before they are narrowed, because 4294967296 cut to 32
  // bits would be 0, a valid ColumnLimit. BasedOnStyle refuses "file", which is valid only as a
  // style name. In "{a: 1, a: 2}" the position, column 8, is that of the repeated key.
  const Case cases[] = {
      {"{IndentWidht: 4}",
       "<command line>:1:2: unknown option 'IndentWidht'; did you mean "
       "'IndentWidth'?",
       false},
      {"{indentwidth: 4}",
       "<command line>:1:2: unknown option 'indentwidth'; did you mean "
       "'IndentWidth'?",
       false},
      {"{Frobnicate: 4}", "<command line>:1:2: unknown option 'Frobnicate'",
       false},
      {"{UseTab: Sometimes}",
       "<command line>:1:10: invalid value 'Sometimes' for UseTab; allowed "
       "values: Never, ForIndentation, ForContinuationAndIndentation, "
       "AlignWithSpaces, Always (or true, false)",
       false},
      {"{BreakBeforeBraces: attach}",
       "<command line>:1:21: invalid value 'attach' for BreakBeforeBraces; "
       "allowed values: Attach, Linux, Mozilla, Stroustrup, Allman, "
       "Whitesmiths, GNU, WebKit, Custom",
       false},
      {"{IndentWidth: -1}",
       "<command line>:1:15: invalid value '-1' for IndentWidth; expected an "
       "unsigned decimal integer from 0 to 32",
       false},
      {"{ColumnLimit: 4294967296}",
       "<command line>:1:15: invalid value '4294967296' for ColumnLimit; "
       "expected an unsigned decimal integer from 0 to 1000",
       false},
      {"{AccessModifierOffset: 2147483648}",
       "<command line>:1:24: invalid value '2147483648' for "
       "AccessModifierOffset; expected a decimal integer from -32 to 32",
       false},
      // Widths that would make the output grow beyond reason.
      {"{IndentWidth: 4294967295}",
       "<command line>:1:15: invalid value '4294967295' for IndentWidth; "
       "expected an unsigned decimal integer from 0 to 32",
       false},
      {"{ContinuationIndentWidth: 100000000}",
       "<command line>:1:27: invalid value '100000000' for "
       "ContinuationIndentWidth; expected an unsigned decimal integer from 0 "
       "to 32",
       false},
      {"{AccessModifierOffset: -}",
       "<command line>:1:24: invalid value '-' for AccessModifierOffset;",
       true},
      {"{TabWidth: 0}",
       "<command line>:1:12: invalid value '0' for TabWidth; expected an "
       "unsigned decimal integer from 1 to 32",
       false},
      {"{SortIncludes: yes}",
       "<command line>:1:16: invalid value 'yes' for SortIncludes; allowed "
       "values: Never, CaseSensitive, CaseInsensitive (or true, false)",
       false},
      {"{IndentWidth: }",
       "<command line>:1:15: invalid value '' for IndentWidth;", true},
      {"{IndentWidth: [4]}",
       "<command line>:1:15: IndentWidth takes a single value, not a list",
       false},
      {"{BasedOnStyle: file}",
       "<command line>:1:16: invalid value 'file' for BasedOnStyle; allowed "
       "values: VOLN, Chromium, GNU, Google, Microsoft, Mozilla, WebKit, none, "
       "InheritParentConfig",
       false},
      {"{Language: Rust}",
       "<command line>:1:12: invalid value 'Rust' for Language; allowed "
       "values: None, Cpp,",
       true},
      {"{Language: Java, IndentWidth: 4}",
       "<command line>: no Cpp style: every style in it names another "
       "Language",
       false},
      // The YAML reader words these; the source and position are ours.
      {"{IndentWidth: 4", "<command line>:2:1: ", true},
      {"{a: 1, a: 2}", "<command line>:1:8: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Style);
    std::string error = errorOf(c.Style);
    // Prefix cases compare only the start of the message. If the message is shorter than expected,
    // substr returns what there is, so the comparison fails without an exception.
    if (c.Prefix)
      EXPECT_EQ(error.substr(0, std::string_view(c.Error).size()), c.Error)
          << error;
    else
      EXPECT_EQ(error, c.Error);
    // Position and reason must fit on one line, whoever worded the message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The last argument makes getStyle skip option names it doesn't know. It does not relax the values
// of known ones, so IndentWidth: x still fails even though Frobnicate passes.
TEST(StyleTest, AllowingUnknownOptionsStillChecksKnownOnes) {
  EXPECT_EQ(resolve("{Frobnicate: 4, IndentWidth: 3}", "", "VOLN", true)
                .IndentWidth,
            3u);
  EXPECT_NE(errorOf("{Frobnicate: 4, IndentWidth: x}", "", "VOLN", true)
                .find("invalid value 'x' for IndentWidth"),
            std::string::npos);
}

TEST(StyleTest, AFailedParseLeavesTheStyleAsItWas) {
  S style = resolve("Google");
  S before = style;
  // The first two lines are valid and only the third fails, so a parser that wrote into the style
  // as it went would leave GNU with a width of 5 behind. The error position is 3:9 because
  // "UseTab: " takes eight columns.
  voln::Error error = parseConfiguration(
      "BasedOnStyle: GNU\nIndentWidth: 5\nUseTab: Often\n", "test.yaml",
      &style);
  ASSERT_TRUE(static_cast<bool>(error));
  EXPECT_EQ(voln::toString(std::move(error)),
            "test.yaml:3:9: invalid value 'Often' for UseTab; allowed values: "
            "Never, ForIndentation, ForContinuationAndIndentation, "
            "AlignWithSpaces, Always (or true, false)");
  EXPECT_EQ(style, before);

  // Without BasedOnStyle the keys refine the style given.
  voln::Error ok = parseConfiguration("IndentWidth: 5\n", "test.yaml", &style);
  EXPECT_FALSE(static_cast<bool>(ok));
  before.IndentWidth = 5;
  EXPECT_EQ(style, before);
}

TEST(StyleTest, HelpListsThePresetsThatResolve) {
  std::string help = StyleOptionHelpDescription;
  // The preset names stand in the help text between the first line break followed by two blanks
  // and the next full stop at a line end. Adding 3 skips the break and the blanks. Rewording the
  // help so that this layout changes breaks the test.
  size_t start = help.find("\n  ") + 3;
  size_t end = help.find(".\n", start);
  ASSERT_NE(end, std::string::npos) << help;
  std::string names = help.substr(start, end - start);
  size_t listed = 0;
  // Walks a list separated by ", ". For "A, B", of size 4, it takes 0 to 1, moves to 3, takes 3 to
  // 4, then moves to 6 and stops. The last name has no separator, so its end is the size of the
  // text, and the step of 2 puts the position past it.
  for (size_t at = 0; at <= names.size();) {
    size_t comma = names.find(", ", at);
    if (comma == std::string::npos) comma = names.size();
    std::string name = names.substr(at, comma - at);
    S style;
    EXPECT_TRUE(getPredefinedStyle(name, &style)) << name;
    ++listed;
    at = comma + 2;
  }
  // Seven is the number of presets in the formatting table of the first test. "none" is not among
  // them and is looked for separately below. A new preset needs a change in the help, in that
  // table and here.
  EXPECT_EQ(listed, 7u) << names;
  for (const char* mentioned :
       {"-style=file", ".quarn-format", "_quarn-format", "-style-config",
        "-style=\"{key: value, ...}\"", "-style=none"})
    EXPECT_NE(help.find(mentioned), std::string::npos) << mentioned;
}

// Style files looked up from a directory tree built in a temporary directory.
class StyleFileTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a stray file on the machine shows up as a
  // skip with its path and not as a puzzling failure.
  void SetUp() override {
    // A style file above the temporary directory would be found by the
    // lookups that expect to find none.
    namespace stdfs = std::filesystem;
    // Starts at the parent, because the temporary directory itself belongs to the test.
    for (stdfs::path dir = stdfs::path(tmp_.path()).parent_path();;
         dir = dir.parent_path()) {
      for (const char* name : {".quarn-format", "_quarn-format"})
        if (stdfs::exists(dir / name))
          GTEST_SKIP() << "a style file exists at " << (dir / name);
      // The parent of the root is the root itself, which is the only end this loop has besides a
      // skip. The check comes after the file test so that the root is looked at too.
      if (dir == dir.parent_path()) break;
    }
  }

  // Makes the directory with any missing parents and returns its full path. An existing directory
  // is accepted.
  std::string dir(std::string_view relative) const {
    std::string path = tmp_.file(relative);
    std::filesystem::create_directories(path);
    return path;
  }

  // gtest builds a new fixture object for each test, so style files written by one test are not
  // seen by the next.
  TempDir tmp_;
};

TEST_F(StyleFileTest, FindsTheNearestStyleFileUpwards) {
  // Each file has its own width, so the width that comes back tells which file was used. The 6
  // must never appear, because its file shares a directory with a ".quarn-format".
  tmp_.write("project/.quarn-format", "BasedOnStyle: Google\nIndentWidth: 3\n");
  tmp_.write("project/src/_quarn-format", "IndentWidth: 5\n");
  tmp_.write("project/src/lib/_quarn-format", "IndentWidth: 6\n");
  tmp_.write("project/src/lib/.quarn-format", "IndentWidth: 7\n");
  // Writing a file below it turns ".quarn-format" into a directory. The lookup must pass over it
  // and take "_quarn-format" beside it.
  tmp_.write("project/other/.quarn-format/placeholder", "");
  tmp_.write("project/other/_quarn-format", "IndentWidth: 8\n");
  dir("project/src/deep/er");
  dir("project/docs");

  struct Case {
    const char* ConfigDir;
    unsigned IndentWidth;
    const char* BasedOnStyle;
  };
  // The nearest file is used alone and is not merged with those above it: "project/src" gives 5 on
  // VOLN, although the file one level up is based on Google.
  const Case cases[] = {
      {"project", 3, "Google"},           // in the directory itself
      {"project/docs", 3, "Google"},      // in its parent
      {"project/src", 5, "VOLN"},         // "_quarn-format" when alone
      {"project/src/deep/er", 5, "VOLN"},  // two levels up
      {"project/src/lib", 7, "VOLN"},     // ".quarn-format" first
      {"project/other", 8, "VOLN"},       // a directory is no style file
      {"project/docs/../src/lib/", 7, "VOLN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ConfigDir);
    // The fallback "none" would show in BasedOnStyle if it were used. A found file must ignore it,
    // and a file without BasedOnStyle must build on VOLN and not on the fallback.
    S style = resolve("file", tmp_.file(c.ConfigDir), "none");
    EXPECT_EQ(style.IndentWidth, c.IndentWidth);
    EXPECT_EQ(style.BasedOnStyle, c.BasedOnStyle);
  }
  // The word "file" is matched without regard to case, as the preset names are.
  EXPECT_EQ(resolve("FILE", tmp_.file("project")).IndentWidth, 3u);
}

// Relies on SetUp having found no style file above the temporary directory; otherwise the climb
// from "a/b" would end there and no fallback would be reached.
TEST_F(StyleFileTest, WithoutAStyleFileTheFallbackApplies) {
  std::string empty = dir("a/b");
  EXPECT_EQ(resolve("file", empty, "VOLN"), resolve("VOLN"));
  EXPECT_EQ(resolve("file", empty, "Mozilla"), resolve("Mozilla"));
  EXPECT_EQ(resolve("file", empty, "none"), getNoStyle());
  EXPECT_EQ(resolve("file", empty, ""), resolve("VOLN"));
  // A fallback may be an inline style as well as a name.
  EXPECT_EQ(resolve("file", empty, "{IndentWidth: 6}").IndentWidth, 6u);

  std::string error = errorOf("file", empty, "nosuchstyle");
  EXPECT_NE(error.find("unknown style 'nosuchstyle'"), std::string::npos)
      << error;
  // "file" as the fallback of a failed lookup could only repeat the same search, so it has to end
  // in an error.
  error = errorOf("file", empty, "file");
  EXPECT_NE(error.find("no style file found"), std::string::npos) << error;
}

TEST_F(StyleFileTest, EmptyConfigDirMeansTheCurrentDirectory) {
  tmp_.write("here/.quarn-format", "ColumnLimit: 99\n");
  std::string start = dir("here/below");
  std::string relative = dir("rel/sub");
  tmp_.write("rel/.quarn-format", "ColumnLimit: 77\n");

  // The current directory belongs to the whole process, so it must be put back however the test
  // ends. As a local, this object is destroyed before the fixture and its tmp_, so the process has
  // left the temporary tree by then.
  struct RestoreDirectory {
    // Saved when the object is made, which must come before the first change of directory below.
    std::string Saved = std::filesystem::current_path().string();
    ~RestoreDirectory() { std::filesystem::current_path(Saved); }
  } restore;
  std::filesystem::current_path(start);
  // The process stands in "here/below", which has no style file, so the climb takes the one in
  // "here".
  EXPECT_EQ(resolve("file", "").ColumnLimit, 99u);
  std::filesystem::current_path(tmp_.path());
  // A relative configDir is taken from the current directory, and the climb works for it as for a
  // full path: "rel/sub" has no file, so the one in "rel" gives 77.
  EXPECT_EQ(resolve("file", "rel/sub").ColumnLimit, 77u);
  EXPECT_EQ(resolve("file", "./rel/../rel/sub").ColumnLimit, 77u);
}

TEST_F(StyleFileTest, AConfigDirThatIsNoDirectoryIsAnError) {
  // tmp_.file only forms a path and creates nothing, so this one does not exist.
  std::string missing = tmp_.file("no/such/dir");
  std::string error = errorOf("file", missing);
  EXPECT_EQ(error, "cannot look for a style file in '" + missing +
                       "': No such file or directory");
  // An existing path that is a plain file is refused too. The lookup does not start from the
  // directory that holds it.
  std::string file = tmp_.write("plain.txt", "x");
  error = errorOf("file", file);
  EXPECT_EQ(error,
            "cannot look for a style file in '" + file + "': not a directory");
}

TEST_F(StyleFileTest, ErrorsInAStyleFileNameItsPathLineAndColumn) {
  struct Case {
    const char* Content;
    const char* Error;  // after "<path>:"
    bool Prefix;
  };
  const Case cases[] = {
      {"IndentWidth: 4\n\n  # note\nColumLimit: 90\n",
       "4:1: unknown option 'ColumLimit'; did you mean 'ColumnLimit'?", false},
      {"PointerAlignment: Center\n",
       "1:19: invalid value 'Center' for PointerAlignment; allowed values: "
       "Left, Right, Middle",
       false},
      // The YAML reader words these; the path and position are ours.
      {"IndentWidth: 4\nUseTab: [Never\n", "3:1: ", true},
      {"IndentWidth: 4\n  ColumnLimit: 80\n", "2:14: ", true},
      {"- IndentWidth\n",
       "1:1: a style must be a mapping of options to values, such as "
       "\"IndentWidth: 4\"",
       false},
      {"Language: Java\nIndentWidth: 4\n---\nLanguage: JavaScript\n",
       " no Cpp style: every style in it names another Language", false},
      {"Language: Cpp\nIndentWidth: 4\n---\nLanguage: Cpp\nIndentWidth: 5\n",
       "4:1: a second style for Cpp; the first starts at line 1", false},
      {"IndentWidth: 4\n---\nIndentWidth: 5\n",
       "3:1: a second style without a Language; the first starts at line 1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Content);
    // Each case overwrites the same file, so only the current content is there to be found.
    std::string path = tmp_.write("broken/.quarn-format", c.Content);
    std::string error = errorOf("file", tmp_.file("broken"));
    std::string expected = path + ":" + c.Error;
    if (c.Prefix)
      EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    else
      EXPECT_EQ(error, expected);
  }
}

// A document marked Cpp wins over one without a Language in either order, and the two are not
// merged. One without a Language serves when no Cpp document exists, even beside one for ObjC. An
// empty file or one with only a comment still counts as found and gives a width of 2, as VOLN has.
TEST_F(StyleFileTest, OnlyTheCppDocumentOfAFileApplies) {
  struct Case {
    const char* Content;
    unsigned IndentWidth;
  };
  const Case cases[] = {
      // Another language's document may use options unknown here.
      {"Language: Java\nIndentWidth: 8\nJavaImportGroups: [a]\n---\n"
       "Language: Cpp\nIndentWidth: 3\n",
       3},
      {"IndentWidth: 6\n---\nLanguage: ObjC\nIndentWidth: 8\n", 6},
      {"IndentWidth: 6\n---\nLanguage: Cpp\nIndentWidth: 3\n", 3},
      {"Language: Cpp\nIndentWidth: 3\n---\nIndentWidth: 6\n", 3},
      {"---\nLanguage: Cpp\nBasedOnStyle: WebKit\n...\n", 4},
      {"", 2},
      {"# only a comment\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Content);
    tmp_.write("multi/.quarn-format", c.Content);
    EXPECT_EQ(resolve("file", tmp_.file("multi"), "none").IndentWidth,
              c.IndentWidth);
  }
}

TEST_F(StyleFileTest, AnUnreadableStyleFileIsAnError) {
  std::string path = tmp_.write("locked/.quarn-format", "IndentWidth: 4\n");
  // Root ignores permission bits, so the lookup has to run as another user for the read to fail.
  // The tree is handed over before the mode is cleared.
  patchfold::testing::giveToUnprivilegedUser(tmp_.path());
  // With no bits set, even the owner of the file is denied. The directories keep their modes, so
  // the lookup still finds the file and fails only when reading it.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // The error must name the file and the system's reason. An unreadable file must not be treated
  // as absent, which would quietly apply the fallback.
  EXPECT_EQ(patchfold::testing::runUnprivileged(
                [&] { return errorOf("file", tmp_.file("locked")); }),
            "cannot read style file " + path + ": Permission denied");
}

}  // namespace
}  // namespace quarn::format
