// Style files in the shapes real projects write: every one in style_files/
// is accepted; bad values, unknown keys and inheritance between directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/quarn/format/style.h"
#include "tests/support/temp_dir.h"

namespace quarn::format {
namespace {

namespace fs = std::filesystem;
using patchfold::testing::TempDir;
using S = FormatStyle;

// PATCHFOLD_SOURCE_DIR has to be defined by the time this line compiles. The README is found
// through it as well.
const fs::path kStyleFiles =
    fs::path(PATCHFOLD_SOURCE_DIR) / "tests/platform/quarn/format/style_files";

// Binary mode hands the parser the line ends as they are stored. A file that cannot be opened
// gives an empty string and no failure here, so a caller that depends on the content has to check
// for it.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes every entry directly in the directory, whatever its name, so anything put there is parsed
// as a style file. A missing directory throws.
std::vector<fs::path> styleFiles() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kStyleFiles))
    files.push_back(entry.path());
  // Directory iteration has no defined order; sorting keeps the order of failures the same from
  // run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// The style a file gives, or a failure showing the error.
S parsed(const fs::path& path) {
  S style;
  // Only the file name is passed on, which keeps messages short. The failure is not fatal: the
  // caller still gets the style as the parser left it, and its own checks go on.
  if (voln::Error error =
          parseConfiguration(readFile(path), path.filename().string(), &style))
    ADD_FAILURE() << path.filename() << ": " << voln::toString(std::move(error));
  return style;
}

// The name "x" becomes the prefix of each message, as in "x:1:24:". Text that parses gives "<no
// error>", which equals none of the expected messages, so a value wrongly accepted shows up as a
// mismatch.
std::string errorOf(std::string_view text) {
  S style;
  voln::Error error = parseConfiguration(text, "x", &style);
  if (!error) return "<no error>";
  return voln::toString(std::move(error));
}

TEST(StyleFilesTest, EveryStyleFileIsAccepted) {
  std::vector<fs::path> files = styleFiles();
  // Without a lower bound, a directory with no files would let the loop below pass without
  // checking a thing.
  EXPECT_GE(files.size(), 30u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    // The result is dropped on purpose, as parsed records the failure itself.
    parsed(path);
  }
}

// Together the files hold every key a style file may hold, so that none of
// them is left unchecked.
TEST(StyleFilesTest, TheFilesHoldEveryKnownKey) {
  std::string all;
  for (const fs::path& path : styleFiles()) all += readFile(path);
  for (const StyleKey& key : knownStyleKeys()) {
    // The colon keeps a key from being found merely as the beginning of a longer key.
    std::string asKey = std::string(key.Name) + ":";
    EXPECT_NE(all.find(asKey), std::string::npos) << key.Name;
  }
}

// The README's table marks every key as the formatter treats it, and the
// -style help points to it.
TEST(StyleFilesTest, TheReadmeTableMarksEveryKey) {
  std::string readme = readFile(fs::path(PATCHFOLD_SOURCE_DIR) / "README.md");
  // Fatal, so that an unreadable README or a renamed section gives one failure instead of one for
  // every key.
  ASSERT_NE(readme.find("### Style options"), std::string::npos);
  for (const StyleKey& key : knownStyleKeys()) {
    // The row must match to the space, with the name in backquotes. Changing a key's Applied flag
    // therefore means changing its row in the README in the same step.
    std::string row = "| `" + std::string(key.Name) + "` | " +
                      (key.Applied ? "applied |" : "accepted, no effect |");
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
  // The help names the section by its title in double quotes, so renaming the heading means
  // updating the help text too.
  EXPECT_NE(std::string(StyleOptionHelpDescription).find("\"Style options\""),
            std::string::npos);
}

TEST(StyleFilesTest, WhatTheFilesSayIsWhatTheStyleHolds) {
  auto style = [](const char* name) { return parsed(kStyleFiles / name); };
  // The preset serves as the base of two whole-style comparisons below. Comparing whole styles
  // also catches an option that a file changes without being meant to, which checks of single
  // fields would miss.
  S google;
  ASSERT_TRUE(getPredefinedStyle("Google", &google));

  // The Cpp document of several, on top of the one for every language.
  S several = style("languages-several.quarn-format");
  S googleThree = google;
  googleThree.IndentWidth = 3;
  googleThree.DerivePointerAlignment = true;
  EXPECT_EQ(several, googleThree);
  S cppFirst = style("java-script-first.quarn-format");
  EXPECT_EQ(cppFirst.BasedOnStyle, "Chromium");
  EXPECT_EQ(cppFirst.IndentWidth, 3u);
  S none = style("language-none.quarn-format");
  EXPECT_EQ(none.BasedOnStyle, "WebKit");
  EXPECT_EQ(none.IndentWidth, 2u);

  // Older spellings land on the options they were renamed to.
  S old = style("old-spellings.quarn-format");
  EXPECT_EQ(old.PointerAlignment, S::PointerAlignmentStyle::Left);
  EXPECT_EQ(old.SpaceBeforeParens, S::SpaceBeforeParensStyle::ControlStatements);
  // Options that take words today still accept true and false, and each must land on a definite
  // value: the file gives Never for UseTab and Align for AlignOperands, for instance.
  // AlignAfterOpenBracket goes the other way, four words in a style file but checked here as true
  // or false.
  S bools = style("old-bool-values.quarn-format");
  EXPECT_EQ(bools.UseTab, S::UseTabStyle::Never);
  EXPECT_TRUE(bools.AlignAfterOpenBracket);
  EXPECT_EQ(bools.AlignOperands, S::OperandAlignmentStyle::Align);
  EXPECT_EQ(bools.BreakBeforeBinaryOperators,
            S::BinaryOperatorBreakingStyle::None);
  EXPECT_EQ(bools.SpaceBeforeParens, S::SpaceBeforeParensStyle::Never);
  EXPECT_TRUE(bools.SortIncludes);

  // Words the formatter reads as the nearest it knows, or as their own.
  EXPECT_EQ(style("no-base.quarn-format").UseTab,
            S::UseTabStyle::ForContinuationAndIndentation);
  EXPECT_FALSE(style("mozilla-upper.quarn-format").AlignAfterOpenBracket);
  // A disabled style shows in two fields: DisableFormat is on and SortIncludes is off.
  EXPECT_FALSE(style("disable.quarn-format").SortIncludes);
  EXPECT_TRUE(style("disable.quarn-format").DisableFormat);

  // A file of keys with no effect is the preset it names.
  S accepted = style("objc-keys.quarn-format");
  EXPECT_EQ(accepted, google);
}

TEST(StyleFilesTest, BadValuesAreRefusedWithTheirMessage) {
  // Text is the content of a style file, and Error the beginning of the message it must give, not
  // necessarily the whole.
  struct Case {
    const char* Text;
    const char* Error;
  };
  // Positions are line and column, both from 1. A bad value is reported where the value starts:
  // "AlignAfterOpenBracket" takes 21 columns, the colon and the space two more, so 'Sideways' is
  // at 1:24. An unknown nested key is reported where the key starts, as 'AfterKlass' at 2:3 behind
  // its two spaces.
  const Case cases[] = {
      {"AlignAfterOpenBracket: Sideways",
       "x:1:24: invalid value 'Sideways' for AlignAfterOpenBracket; allowed "
       "values: Align, DontAlign, AlwaysBreak, BlockIndent (or true, false)"},
      {"BreakBeforeBraces: Custom\nBraceWrapping:\n  AfterClass: maybe",
       "x:3:15: invalid value 'maybe' for BraceWrapping.AfterClass; expected "
       "true or false"},
      {"BraceWrapping:\n  AfterKlass: true",
       "x:2:3: unknown key 'AfterKlass' in BraceWrapping; allowed keys: "
       "AfterCaseLabel, AfterClass, AfterControlStatement, AfterEnum, "
       "AfterFunction, AfterNamespace, AfterObjCDeclaration, AfterStruct, "
       "AfterUnion, AfterExternBlock, BeforeCatch, BeforeElse, "
       "BeforeLambdaBody, BeforeWhile, IndentBraces, SplitEmptyFunction, "
       "SplitEmptyRecord, SplitEmptyNamespace"},
      {"BraceWrapping:\n  AfterControlStatement: Sometimes",
       "x:2:26: invalid value 'Sometimes' for "
       "BraceWrapping.AfterControlStatement; allowed values: Never, "
       "MultiLine, Always (or true, false)"},
      {"BraceWrapping: true",
       "x:1:16: invalid value 'true' for BraceWrapping; expected a mapping of "
       "AfterCaseLabel,"},
      {"AllowShortFunctionsOnASingleLine: Sometimes",
       "x:1:35: invalid value 'Sometimes' for "
       "AllowShortFunctionsOnASingleLine; allowed values: None, InlineOnly, "
       "Empty, Inline, All (or true, false)"},
      {"AllowShortLoopsOnASingleLine: Always",
       "x:1:31: invalid value 'Always' for AllowShortLoopsOnASingleLine; "
       "expected true or false"},
      {"PenaltyExcessCharacter: -5",
       "x:1:25: invalid value '-5' for PenaltyExcessCharacter; expected an "
       "unsigned decimal integer"},
      {"PPIndentWidth: two",
       "x:1:16: invalid value 'two' for PPIndentWidth; expected a decimal "
       "integer"},
      {"ForEachMacros: foreach",
       "x:1:16: invalid value 'foreach' for ForEachMacros; expected a list "
       "such as [A, B]"},
      {"IncludeCategories:\n  - Regex: '.*'\n    Priority: high",
       "x:3:15: invalid value 'high' for IncludeCategories.Priority; expected "
       "a decimal integer"},
      {"IncludeCategories:\n  - Regex: '.*'\n    Prio: 1",
       "x:3:5: unknown key 'Prio' in IncludeCategories; allowed keys: Regex, "
       "Priority, SortPriority, CaseSensitive"},
      {"AlignConsecutiveAssignments: Sometimes",
       "x:1:30: invalid value 'Sometimes' for AlignConsecutiveAssignments; "
       "allowed values: None, Consecutive, AcrossEmptyLines, AcrossComments, "
       "AcrossEmptyLinesAndComments (or true, false); or a mapping of "
       "Enabled, AcrossEmptyLines, AcrossComments, AlignCompound, "
       "AlignFunctionPointers, PadOperators"},
      {"AlignConsecutiveMacros:\n  Enabled: yes",
       "x:2:12: invalid value 'yes' for AlignConsecutiveMacros.Enabled; "
       "expected true or false"},
      {"KeepEmptyLines:\n  AtEndOfFile: 1",
       "x:2:16: invalid value '1' for KeepEmptyLines.AtEndOfFile; expected "
       "true or false"},
      {"IntegerLiteralSeparator:\n  Decimal: three",
       "x:2:12: invalid value 'three' for IntegerLiteralSeparator.Decimal; "
       "expected a decimal integer"},
      {"LineEnding: Native",
       "x:1:13: invalid value 'Native' for LineEnding; allowed values: LF, "
       "CRLF, DeriveLF, DeriveCRLF"},
      {"Standard: c++98",
       "x:1:11: invalid value 'c++98' for Standard; allowed values: c++03, "
       "c++11, c++14, c++17, c++20, Latest, Auto, Cpp03, Cpp11"},
      {"SpaceBeforeParens: Sometimes",
       "x:1:20: invalid value 'Sometimes' for SpaceBeforeParens; allowed "
       "values: Never, ControlStatements, ControlStatementsExceptControlMacros, "
       "NonEmptyParentheses, Always, Custom (or true, false)"},
      {"PointerBindsToType: Left",
       "x:1:21: invalid value 'Left' for PointerBindsToType; expected true or "
       "false"},
      {"BasedOnStyle: Classic",
       "x:1:15: invalid value 'Classic' for BasedOnStyle; allowed values: VOLN, "
       "Chromium, GNU, Google, Microsoft, Mozilla, WebKit, none, "
       "InheritParentConfig"},
      {"Language: Rust",
       "x:1:11: invalid value 'Rust' for Language; allowed values: None, Cpp, "
       "C, CSharp, Java, JavaScript, Json, ObjC, Proto, TableGen, TextProto"},
      {"QualifierOrder: const",
       "x:1:17: invalid value 'const' for QualifierOrder; expected a list "
       "such as [A, B]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error = errorOf(c.Text);
    // Comparing only the beginning lets the "BraceWrapping: true" case stop after the first key of
    // a long list. An error shorter than expected is compared whole and fails. The full message is
    // printed because the comparison shows only the part cut off.
    EXPECT_EQ(error.substr(0, std::string_view(c.Error).size()), c.Error)
        << error;
  }
}

TEST(StyleFilesTest, EveryUnknownKeyIsNamedAtOnce) {
  std::string error = errorOf(
      "BasedOnStyle: Google\nIndentWidht: 4\nColumnLimit: 90\n"
      "FrobnicateEverything: true\nAlignTrailingComment: true\n");
  EXPECT_EQ(error,
            "x:2:1: unknown option 'IndentWidht'; did you mean 'IndentWidth'?\n"
            "x:4:1: unknown option 'FrobnicateEverything'\n"
            "x:5:1: unknown option 'AlignTrailingComment'; did you mean "
            "'AlignTrailingComments'?");
  // A bad value is named as soon as it is read.
  EXPECT_EQ(errorOf("Frobnicate: 1\nIndentWidth: x\n"),
            "x:2:14: invalid value 'x' for IndentWidth; expected an unsigned "
            "decimal integer from 0 to 32");
}

// Every test runs on a new fixture object and so with its own TempDir, which lets each lay out a
// tree of style files from nothing.
class InheritanceTest : public ::testing::Test {
 protected:
  void write(const std::string& relative, const std::string& text) {
    fs::path path = fs::path(Dir.path()) / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a later resolve reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  // The name is "file" for a search that starts in dir and goes upwards, or an inline style in
  // braces. The fallback counts when that search finds nothing to build on. An error is recorded
  // as a failure and yields the default style, so the calling test continues.
  S resolve(const std::string& name, const std::string& dir,
            std::string_view fallback = "VOLN") {
    voln::Expected<S> style =
        getStyle(name, (fs::path(Dir.path()) / dir).string(), fallback);
    if (!style) {
      ADD_FAILURE() << voln::toString(style.takeError());
      return S();
    }
    return *style;
  }
  TempDir Dir;
};

TEST_F(InheritanceTest, EachLevelAddsItsKeysToTheStyleAboveIt) {
  write("a/.quarn-format", "BasedOnStyle: Google\nIndentWidth: 4\n");
  write("a/b/.quarn-format",
        "BasedOnStyle: InheritParentConfig\nColumnLimit: 100\n");
  // Also covers the second file name, with an underscore, and the inheriting word in lower case.
  write("a/b/c/_quarn-format",
        "BasedOnStyle: inheritparentconfig\nUseTab: Always\nIndentWidth: 3\n");
  // This directory holds no style file, so resolving from it has to climb to the one in c first.
  fs::create_directories(fs::path(Dir.path()) / "a/b/c/d");

  // The expected style grows along with the depth. At a it is Google with an indent of 4, at a/b
  // the limit of 100 joins it, and at a/b/c/d the indent becomes 3 while the limit stays: the
  // nearest file wins for a key set twice.
  S expected;
  ASSERT_TRUE(getPredefinedStyle("Google", &expected));
  expected.IndentWidth = 4;
  EXPECT_EQ(resolve("file", "a"), expected);
  expected.ColumnLimit = 100;
  EXPECT_EQ(resolve("file", "a/b"), expected);
  expected.UseTab = S::UseTabStyle::Always;
  expected.IndentWidth = 3;
  EXPECT_EQ(resolve("file", "a/b/c/d"), expected);

  // Inline, on top of what the style files give there.
  S inlined = resolve("{BasedOnStyle: InheritParentConfig, TabWidth: 2}",
                      "a/b");
  // Resolved anew because expected by now carries the tabs and the indent of the deeper level,
  // which do not apply in a/b.
  expected = resolve("file", "a/b");
  expected.TabWidth = 2;
  EXPECT_EQ(inlined, expected);
}

TEST_F(InheritanceTest, WithNothingAboveTheFallbackIsTheBase) {
  write("top/.quarn-format",
        "BasedOnStyle: InheritParentConfig\nColumnLimit: 60\n");
  S expected;
  // The file in top inherits, but nothing lies above it, so the fallback given to resolve takes
  // the parent's place and the file's own limit goes on top.
  ASSERT_TRUE(getPredefinedStyle("Mozilla", &expected));
  expected.ColumnLimit = 60;
  // The temporary directory's parents hold no style file.
  EXPECT_EQ(resolve("file", "top", "Mozilla"), expected);
  // An inline fallback that inherits starts from the default style.
  fs::create_directories(fs::path(Dir.path()) / "bare");
  // A default-constructed style is the base here: bare has no style file, so the inline fallback
  // is used, and it has no parent to inherit from either.
  S volnSix;
  volnSix.IndentWidth = 6;
  EXPECT_EQ(resolve("file", "bare",
                    "{BasedOnStyle: InheritParentConfig, IndentWidth: 6}"),
            volnSix);
}

}  // namespace
}  // namespace quarn::format
