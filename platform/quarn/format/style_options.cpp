/*
 * Turns the text of style-file options into fields of a FormatStyle. Two tables drive it: kOptions
 * pairs a name with a parser for a single text value, and kNodeOptions pairs a name with a reader
 * that walks a YAML list or mapping; findOption and findNodeOption look names up in them. A text
 * parser that refuses its input leaves the style as it was and says what it expected, wording that
 * badValue can put into a located error. The node readers count on the value having passed its
 * accepted-key rule first. Several names write one field, so the order in which options are
 * applied matters.
 */
#include "platform/quarn/format/style_options.h"

#include <regex.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/quarn/format/style_keys.h"
#include "platform/quarn/format/style_text.h"

namespace quarn::format {

namespace {

using voln::yaml::Node;

// --- option values ---------------------------------------------------------

// Each parser returns false for a bad value and then says what it expected.
bool parseBool(std::string_view text, bool* value, std::string* expected) {
  // Three spellings of each word are taken and no others: "tRUE", "yes" and "1" are refused. On
  // refusal *value is not written, which lets callers pass a style field directly and keep its
  // earlier setting.
  static constexpr std::string_view kTrue[] = {"true", "True", "TRUE"};
  static constexpr std::string_view kFalse[] = {"false", "False", "FALSE"};
  for (std::string_view word : kTrue) {
    if (text == word) {
      *value = true;
      return true;
    }
  }
  for (std::string_view word : kFalse) {
    if (text == word) {
      *value = false;
      return true;
    }
  }
  *expected = "expected true or false";
  return false;
}

// Reads plain decimal digits only; a sign, a space or an empty text fails. *value is written on
// success alone, so callers must test the result before they use it.
bool parseDigits(std::string_view text, unsigned long long limit,
                 unsigned long long* value) {
  // Without this test the loop would run zero times and an empty text would read as 0.
  if (text.empty()) return false;
  unsigned long long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the sum from overflowing. With a limit of 4294967295 the
    // value before a step is at most that, so the step gives at most 42949672959, which 64 bits
    // hold easily.
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

// Widths are bounded so that no style can make the formatter's output (or its
// work) grow beyond reason: an indent of 4294967295 columns is no style.
bool parseUnsigned(std::string_view text, unsigned minimum, unsigned maximum,
                   unsigned* value, std::string* expected) {
  // Left unset on purpose until parseDigits succeeds: the || below stops at a failed parse, before
  // result is compared.
  unsigned long long result;
  // The limit of UINT_MAX bounds the digits first, then the option's own range applies. For 0 to
  // 32, "33" passes parseDigits and fails against maximum, while "-1" already fails in
  // parseDigits.
  if (!parseDigits(text, UINT_MAX, &result) || result < minimum ||
      result > maximum) {
    *expected = "expected an unsigned decimal integer from " +
                std::to_string(minimum) + " to " + std::to_string(maximum);
    return false;
  }
  *value = static_cast<unsigned>(result);
  return true;
}

// Like parseUnsigned but with one optional leading sign, so "+4", "4" and "-4" are all read. The
// sign is split off because parseDigits takes digits only.
bool parseSigned(std::string_view text, int minimum, int maximum, int* value,
                 std::string* expected) {
  bool negative = !text.empty() && text.front() == '-';
  // Only one sign is removed: "--4" leaves "-4", which parseDigits refuses, and a lone "-" leaves
  // an empty text, which it refuses as well.
  if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    text.remove_prefix(1);
  unsigned long long magnitude;
  long long result = 0;
  bool ok = parseDigits(text, UINT_MAX, &magnitude);
  if (ok) {
    // Negating in long long is exact for each magnitude up to UINT_MAX. The cast to int comes only
    // after the range test, so it never cuts a value: with a minimum of -1, "-5" becomes -5 here
    // and is turned down below.
    result = negative ? -static_cast<long long>(magnitude)
                      : static_cast<long long>(magnitude);
    ok = result >= minimum && result <= maximum;
  }
  if (!ok) {
    *expected = "expected a decimal integer from " + std::to_string(minimum) +
                " to " + std::to_string(maximum);
    return false;
  }
  *value = static_cast<int>(result);
  return true;
}

// Enumerators are listed in declaration order, so a name's index is its value.
constexpr std::array<std::string_view, 3> kNamespaceIndentationNames = {
    "None", "Inner", "All"};
// "Pointer" comes first and shifts the rest by one against kPointerAlignmentNames: "Left" is 1
// here and 0 there. The two tables can't be swapped or shared, since enumOption stores the index.
constexpr std::array<std::string_view, 4> kReferenceAlignmentNames = {
    "Pointer", "Left", "Right", "Middle"};
constexpr std::array<std::string_view, 3> kPointerAlignmentNames = {
    "Left", "Right", "Middle"};

// The words of an option whose values style files spell in more ways than
// the formatter tells apart: each word and what it is read as. "true" and
// "false" are older spellings.
template <typename E>
struct Word {
  // Matched exactly, letter case included. The boolean words must be written in lower case in
  // these tables, because wordValue folds "True" and "TRUE" to "true" before it looks.
  std::string_view Text;
  // What is stored for the word. Several words may share one value, which is why these options
  // can't use the index scheme of enumOption.
  E Value;
};

using UT = FormatStyle::UseTabStyle;
// The order of the words is also the order in which an error message lists them; true and false
// are left out of that list and named at its end.
constexpr Word<UT> kUseTabWords[] = {
    {"Never", UT::Never},
    {"ForIndentation", UT::ForIndentation},
    {"ForContinuationAndIndentation", UT::ForContinuationAndIndentation},
    // Tabs for continuation indentation but spaces for alignment: the
    // formatter does not tell the two apart at a line's start, so it is
    // read as the nearest it knows.
    {"AlignWithSpaces", UT::ForIndentation},
    {"Always", UT::Always},
    {"true", UT::Always},
    {"false", UT::Never},
};
using BB = FormatStyle::BraceBreakingStyle;
// Each word but Custom selects a fixed set of flags in braceWrappingOf; Custom makes the
// BraceWrapping map count.
constexpr Word<BB> kBraceWords[] = {
    {"Attach", BB::Attach},         {"Linux", BB::Linux},
    {"Mozilla", BB::Mozilla},       {"Stroustrup", BB::Stroustrup},
    {"Allman", BB::Allman},         {"Whitesmiths", BB::Whitesmiths},
    {"GNU", BB::GNU},               {"WebKit", BB::WebKit},
    {"Custom", BB::Custom},
};
using SP = FormatStyle::SpaceBeforeParensStyle;
// Custom is read as ControlStatements, the same value that true gives, so the two can't be told
// apart once they are stored.
constexpr Word<SP> kSpaceBeforeParensWords[] = {
    {"Never", SP::Never},
    {"ControlStatements", SP::ControlStatements},
    {"ControlStatementsExceptControlMacros",
     SP::ControlStatementsExceptControlMacros},
    {"NonEmptyParentheses", SP::NonEmptyParentheses},
    {"Always", SP::Always},
    {"Custom", SP::ControlStatements},
    {"true", SP::ControlStatements},
    {"false", SP::Never},
};
using OB = FormatStyle::OpenBracketBreakingStyle;
// One word of AlignAfterOpenBracket sets two fields, so the table's value is a pair. DontAlign,
// AlwaysBreak and BlockIndent all turn Align off and differ only in Breaking.
struct OpenBracketWord {
  bool Align;
  OB Breaking;
};
constexpr Word<OpenBracketWord> kAlignAfterOpenBracketWords[] = {
    {"Align", {true, OB::AsNeeded}},
    {"DontAlign", {false, OB::AsNeeded}},
    {"AlwaysBreak", {false, OB::Always}},
    {"BlockIndent", {false, OB::BlockIndent}},
    {"true", {true, OB::AsNeeded}},
    {"false", {false, OB::AsNeeded}},
};
// The numbers are a private code for sortIncludesOption, which splits them into two fields: 0 is
// off, 1 sorts with case, 2 sorts without. They are not enumerators of FormatStyle.
constexpr Word<int> kSortIncludesWords[] = {
    {"Never", 0}, {"CaseSensitive", 1}, {"CaseInsensitive", 2},
    {"true", 1},  {"false", 0},
};
using BO = FormatStyle::BinaryOperatorBreakingStyle;
constexpr Word<BO> kBinaryOperatorWords[] = {
    {"None", BO::None}, {"NonAssignment", BO::NonAssignment},
    {"All", BO::All},   {"true", BO::All},
    {"false", BO::None},
};
using OA = FormatStyle::OperandAlignmentStyle;
constexpr Word<OA> kAlignOperandsWords[] = {
    {"DontAlign", OA::DontAlign},
    {"Align", OA::Align},
    {"AlignAfterOperator", OA::AlignAfterOperator},
    {"true", OA::Align},
    {"false", OA::DontAlign},
};
using SF = FormatStyle::ShortFunctionStyle;
// true stands for All, the widest choice, not for Inline or InlineOnly.
constexpr Word<SF> kShortFunctionWords[] = {
    {"None", SF::None},     {"InlineOnly", SF::InlineOnly},
    {"Empty", SF::Empty},   {"Inline", SF::Inline},
    {"All", SF::All},       {"true", SF::All},
    {"false", SF::None},
};
using PC = FormatStyle::PackConstructorInitializersStyle;
// No boolean words here, so true and false are refused. The older options that do take a bool have
// parsers of their own below.
constexpr Word<PC> kPackConstructorInitializersWords[] = {
    {"Never", PC::Never},
    {"BinPack", PC::BinPack},
    {"CurrentLine", PC::CurrentLine},
    {"NextLine", PC::NextLine},
};
// The two older options PackConstructorInitializers folds together, read in
// the order they are written.
bool allOnOneLineOrOnePerLine(std::string_view text, FormatStyle* style,
                              std::string* expected) {
  bool value;
  if (!parseBool(text, &value, expected)) return false;
  // Overwrites the field whatever it held: true always gives NextLine and false always gives
  // BinPack, so an earlier CurrentLine or Never is lost.
  style->PackConstructorInitializers = value ? PC::NextLine : PC::BinPack;
  return true;
}
bool allConstructorInitializersOnNextLine(std::string_view text,
                                          FormatStyle* style,
                                          std::string* expected) {
  bool value;
  if (!parseBool(text, &value, expected)) return false;
  PC& pack = style->PackConstructorInitializers;
  // Only moves between CurrentLine and NextLine; BinPack and Never stay as they are. The result
  // hangs on what came before: after the option above set NextLine, false here gives CurrentLine,
  // but on a BinPack style false changes nothing, and a later true for the option above then gives
  // NextLine.
  if (value && pack == PC::CurrentLine) pack = PC::NextLine;
  if (!value && pack == PC::NextLine) pack = PC::CurrentLine;
  return true;
}

using TB = FormatStyle::TemplateBreakStyle;
// false is MultiLine here, not No, so a file that wants the weakest setting has to spell out "No".
constexpr Word<TB> kTemplateBreakWords[] = {
    {"No", TB::No},   {"MultiLine", TB::MultiLine}, {"Yes", TB::Yes},
    {"true", TB::Yes}, {"false", TB::MultiLine},
};
// Writes the same field as kTemplateBreakWords and adds Leave. The older option keeps its own
// table so that "Leave" is still refused there.
constexpr Word<TB> kTemplateBreakNewerWords[] = {
    {"No", TB::No},       {"MultiLine", TB::MultiLine}, {"Yes", TB::Yes},
    {"Leave", TB::Leave}, {"true", TB::Yes},            {"false", TB::MultiLine},
};

using PP = FormatStyle::PPDirectiveIndentStyle;
// With no boolean words in the table, wordValue refuses true and false and doesn't offer them in
// its message.
constexpr Word<PP> kPPDirectiveWords[] = {
    {"None", PP::None},
    {"AfterHash", PP::AfterHash},
    {"BeforeHash", PP::BeforeHash},
};

using SI = FormatStyle::ShortIfStyle;
// "Always" and "true" differ here: the first gives OnlyFirstIf, the second the narrower
// WithoutElse.
constexpr Word<SI> kShortIfWords[] = {
    {"Never", SI::Never},
    {"WithoutElse", SI::WithoutElse},
    {"OnlyFirstIf", SI::OnlyFirstIf},
    {"AllIfsAndElse", SI::AllIfsAndElse},
    {"Always", SI::OnlyFirstIf},  // the older word
    {"true", SI::WithoutElse},
    {"false", SI::Never},
};
using SL = FormatStyle::ShortLoopStyle;
// Only the booleans are taken, though the field is an enumeration. With no other word to list,
// wordValue's error says just "expected true or false".
constexpr Word<SL> kShortLoopWords[] = {
    {"true", SL::Always},
    {"false", SL::Never},
};

using IB = FormatStyle::IncludeBlocksStyle;
constexpr Word<IB> kIncludeBlocksWords[] = {
    {"Preserve", IB::Preserve}, {"Merge", IB::Merge}, {"Regroup", IB::Regroup},
};

using SB = FormatStyle::ShortBlockStyle;
constexpr Word<SB> kShortBlockWords[] = {
    {"Never", SB::Never}, {"Empty", SB::Empty}, {"Always", SB::Always},
    {"true", SB::Always}, {"false", SB::Never},
};

using SLa = FormatStyle::ShortLambdaStyle;
constexpr Word<SLa> kShortLambdaWords[] = {
    {"None", SLa::None},   {"Empty", SLa::Empty}, {"Inline", SLa::Inline},
    {"All", SLa::All},     {"true", SLa::All},    {"false", SLa::None},
};

using EN = FormatStyle::EscapedNewlineStyle;
// true is Right and false is Left, the reverse of the oldest option's table below. Both write
// AlignEscapedNewlines, so the tables must stay apart.
constexpr Word<EN> kEscapedNewlineWords[] = {
    {"DontAlign", EN::DontAlign}, {"Left", EN::Left}, {"Right", EN::Right},
    {"true", EN::Right},          {"false", EN::Left},
};
// The oldest spelling: true is Left, false Right.
constexpr Word<EN> kEscapedNewlinesLeftWords[] = {
    {"true", EN::Left},
    {"false", EN::Right},
};

using SA = FormatStyle::SpacesInAnglesStyle;
constexpr Word<SA> kSpacesInAnglesWords[] = {
    {"Never", SA::Never}, {"Always", SA::Always}, {"Leave", SA::Leave},
    {"true", SA::Always}, {"false", SA::Never},
};
using LS = FormatStyle::LanguageStandard;
// The newer and the older spellings of a standard give the same value, as "c++11" and "Cpp11" do.
// Case counts: "C++11" is refused.
constexpr Word<LS> kStandardWords[] = {
    {"c++03", LS::Cpp03},   {"c++11", LS::Cpp11}, {"c++14", LS::Cpp14},
    {"c++17", LS::Cpp17},   {"c++20", LS::Cpp20}, {"Latest", LS::Latest},
    {"Auto", LS::Auto},     {"Cpp03", LS::Cpp03}, {"Cpp11", LS::Cpp11},
};
constexpr std::array<std::string_view, 5> kReturnTypeNames = {
    "None", "All", "TopLevel", "AllDefinitions", "TopLevelDefinitions"};
// A shorter list than kReturnTypeNames, used for a field of its own; "AllDefinitions" is therefore
// refused for the definition option.
constexpr std::array<std::string_view, 3> kDefinitionReturnTypeNames = {
    "None", "All", "TopLevel"};
constexpr std::array<std::string_view, 4> kInheritanceListNames = {
    "BeforeColon", "BeforeComma", "AfterColon", "AfterComma"};

// One name fewer than kInheritanceListNames: "AfterComma" is not a value for constructor
// initialisers.
constexpr std::array<std::string_view, 3> kCtorInitializerNames = {
    "BeforeColon", "BeforeComma", "AfterColon"};

// The older BreakConstructorInitializersBeforeComma: true is BeforeComma,
// false turns BeforeComma back into BeforeColon.
bool ctorInitializerCommaOption(std::string_view text, FormatStyle* style,
                                std::string* expected) {
  using CI = FormatStyle::ConstructorInitializerBreakingStyle;
  bool beforeComma;
  if (!parseBool(text, &beforeComma, expected)) return false;
  // false only undoes BeforeComma, so a style set to AfterColon stays at AfterColon. Setting
  // BeforeColon regardless would wipe out a choice this bool can't express.
  if (beforeComma)
    style->BreakConstructorInitializers = CI::BeforeComma;
  else if (style->BreakConstructorInitializers == CI::BeforeComma)
    style->BreakConstructorInitializers = CI::BeforeColon;
  return true;
}

// The older BreakBeforeInheritanceComma: true is BeforeComma, false turns
// BeforeComma back into BeforeColon.
bool inheritanceCommaOption(std::string_view text, FormatStyle* style,
                            std::string* expected) {
  using IL = FormatStyle::InheritanceListBreakingStyle;
  bool beforeComma;
  if (!parseBool(text, &beforeComma, expected)) return false;
  // Same rule as for constructor initialisers: false leaves AfterColon and AfterComma alone and
  // only takes back BeforeComma.
  if (beforeComma)
    style->BreakInheritanceList = IL::BeforeComma;
  else if (style->BreakInheritanceList == IL::BeforeComma)
    style->BreakInheritanceList = IL::BeforeColon;
  return true;
}

constexpr std::array<std::string_view, 4> kBitFieldColonNames = {
    "Both", "None", "Before", "After"};
// SpaceInEmptyBraces, the older form of SpaceInEmptyBlock: Always and
// Block put the space in an empty block, Never does not.
constexpr Word<bool> kSpaceInEmptyBracesWords[] = {
    {"Always", true}, {"Block", true}, {"Never", false}};
// Older spellings of two options as a bool.
using PA = FormatStyle::PointerAlignmentStyle;
constexpr Word<PA> kPointerBindsToTypeWords[] = {
    {"true", PA::Left},
    {"false", PA::Right},
};
// Writes SpaceBeforeParens, the field the newer option also sets, but can reach only two of its
// values. Whichever of the two options is applied last decides.
constexpr Word<SP> kSpaceAfterControlKeywordWords[] = {
    {"true", SP::ControlStatements},
    {"false", SP::Never},
};

constexpr std::array<std::string_view, 4> kLineEndingNames = {
    "LF", "CRLF", "DeriveLF", "DeriveCRLF"};

// The words of an option read into a plain value (see wordOption).
template <typename T, const auto& Words>
bool wordValue(std::string_view text, T* value, std::string* expected);

// Binding the field as a template argument gives each option a plain function of the one signature
// that the table holds. parseBool writes straight into the field, which is sound because it writes
// only on success.
template <bool FormatStyle::*Field>
bool boolOption(std::string_view text, FormatStyle* style,
                std::string* expected) {
  return parseBool(text, &(style->*Field), expected);
}

// The bounds are template arguments too, so an entry of kOptions carries its whole rule. Both ends
// are included: 0 to 32 takes 0 and 32 and refuses 33.
template <unsigned FormatStyle::*Field, unsigned Minimum, unsigned Maximum>
bool unsignedOption(std::string_view text, FormatStyle* style,
                    std::string* expected) {
  return parseUnsigned(text, Minimum, Maximum, &(style->*Field), expected);
}

// The signed twin of unsignedOption, for fields where a negative number has a use, such as
// AccessModifierOffset with its range of -32 to 32.
template <int FormatStyle::*Field, int Minimum, int Maximum>
bool signedOption(std::string_view text, FormatStyle* style,
                  std::string* expected) {
  return parseSigned(text, Minimum, Maximum, &(style->*Field), expected);
}

// Tests the words of a table, not text from a style file, so the lower-case spellings are enough.
bool isBoolWord(std::string_view text) {
  return text == "true" || text == "false";
}

// Reads true and false in any of parseBool's spellings.
template <typename T, const auto& Words>
bool wordValue(std::string_view text, T* value, std::string* expected) {
  // flag is read only when parseBool has set it. A failure there is the normal case of an ordinary
  // word, so its message is thrown away.
  bool flag;
  std::string ignored;
  // Folding to lower case lets a table hold each boolean once. Whether booleans are allowed at all
  // is still up to the table: without a "true" entry, "TRUE" finds no match and is refused.
  if (parseBool(text, &flag, &ignored)) text = flag ? "true" : "false";
  bool takesBool = false;
  std::string allowed;
  // The list for the message is built while searching, so it is complete only when no word
  // matched, the one case that needs it. For SpacesInAngles it ends as "allowed values: Never,
  // Always, Leave (or true, false)".
  for (const auto& word : Words) {
    if (text == word.Text) {
      *value = word.Value;
      return true;
    }
    if (isBoolWord(word.Text)) {
      takesBool = true;
    } else {
      allowed += allowed.empty() ? "" : ", ";
      allowed += word.Text;
    }
  }
  *expected = allowed.empty() ? "expected true or false"
                              : "allowed values: " + allowed +
                                    (takesBool ? " (or true, false)" : "");
  return false;
}

// decltype of style->*Field is a reference type, and T must be the plain type, hence
// remove_reference_t. The value type of the table's words has to be assignable to the field.
template <auto Field, const auto& Words>
bool wordOption(std::string_view text, FormatStyle* style,
                std::string* expected) {
  return wordValue<std::remove_reference_t<decltype(style->*Field)>, Words>(
      text, &(style->*Field), expected);
}

// Compiles the pattern only to learn whether it is valid, and then drops the result. The case flag
// should be the one the pattern will be used with, which is why callers pass it in.
bool isRegex(const std::string& pattern, bool caseSensitive) {
  regex_t compiled;
  int flags = REG_EXTENDED | REG_NOSUB | (caseSensitive ? 0 : REG_ICASE);
  // A regex_t may be freed only after regcomp succeeded, so the failure path returns without
  // regfree.
  if (regcomp(&compiled, pattern.c_str(), flags) != 0) return false;
  regfree(&compiled);
  return true;
}

// The pattern is compiled ignoring case, unlike in regexOption, and an empty text is not let
// through early but goes to regcomp like any other.
bool includeIsMainRegexOption(std::string_view text, FormatStyle* style,
                              std::string* expected) {
  std::string pattern(text);
  if (!isRegex(pattern, false)) {
    *expected = "expected a POSIX extended regular expression";
    return false;
  }
  style->IncludeIsMainRegex = std::move(pattern);
  return true;
}

// Shared by the options that hold a case-sensitive pattern. The field is replaced only after the
// pattern has compiled.
template <std::string FormatStyle::*Field>
bool regexOption(std::string_view text, FormatStyle* style,
                 std::string* expected) {
  std::string pattern(text);
  // An empty text skips the compile and is stored as it stands, so a style file can clear a
  // pattern that the style already had.
  if (!pattern.empty() && !isRegex(pattern, true)) {
    *expected = "expected a POSIX extended regular expression";
    return false;
  }
  style->*Field = std::move(pattern);
  return true;
}

bool sortIncludesOption(std::string_view text, FormatStyle* style,
                        std::string* expected) {
  int mode = 0;
  if (!wordValue<int, kSortIncludesWords>(text, &mode, expected)) return false;
  // Both fields are set each time, so no older setting shines through: CaseInsensitive (2) gives
  // true and true, CaseSensitive (1) gives true and false, Never (0) gives false and false.
  style->SortIncludes = mode != 0;
  style->SortIncludesCaseInsensitive = mode == 2;
  return true;
}

// For options whose words match the enumerators one to one. Unlike wordOption it knows no second
// spellings and no booleans, unless they are in the list.
template <auto Field, const auto& Names>
bool enumOption(std::string_view text, FormatStyle* style,
                std::string* expected) {
  using Enum = std::remove_reference_t<decltype(style->*Field)>;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (text == Names[i]) {
      // The index becomes the enumerator: "TopLevel" stands at index 2 of kReturnTypeNames and is
      // stored as value 2. Reordering either the enumeration or its list alone would silently
      // store the wrong value.
      style->*Field = static_cast<Enum>(i);
      return true;
    }
  }
  *expected = allowedValues(Names);
  return false;
}

// The older pair UseCRLF and DeriveLineEnding each set one half of
// LineEnding, whichever order a style file gives them in.
using LE = FormatStyle::LineEndingStyle;
bool derivesLineEnding(LE e) {
  return e == LE::DeriveLF || e == LE::DeriveCRLF;
}
bool usesCRLF(LE e) { return e == LE::CRLF || e == LE::DeriveCRLF; }
// Joins the two halves into one value; derivesLineEnding and usesCRLF take them apart again, so
// the three must agree on all four values.
LE lineEnding(bool derive, bool crlf) {
  return derive ? (crlf ? LE::DeriveCRLF : LE::DeriveLF)
                : (crlf ? LE::CRLF : LE::LF);
}

bool useCRLFOption(std::string_view text, FormatStyle* style,
                   std::string* expected) {
  bool crlf;
  if (!parseBool(text, &crlf, expected)) return false;
  // Keeps the derive half and replaces the other. From DeriveLF, UseCRLF true gives DeriveCRLF,
  // and DeriveLineEnding false then gives CRLF; in the opposite order the steps are LF, then CRLF,
  // the same end.
  style->LineEnding = lineEnding(derivesLineEnding(style->LineEnding), crlf);
  return true;
}

bool deriveLineEndingOption(std::string_view text, FormatStyle* style,
                            std::string* expected) {
  bool derive;
  if (!parseBool(text, &derive, expected)) return false;
  // The mirror of useCRLFOption: the CRLF half is kept and only the derive half changes.
  style->LineEnding = lineEnding(derive, usesCRLF(style->LineEnding));
  return true;
}

// AlignAfterOpenBracket sets two fields: whether continuation lines align
// after the bracket, and whether the bracket breaks after itself.
bool alignAfterOpenBracketOption(std::string_view text, FormatStyle* style,
                                 std::string* expected) {
  // Read into a local pair first, so that a refused word changes neither field. Both are then set
  // together: Align after an earlier AlwaysBreak also puts the bracket's breaking back to
  // AsNeeded.
  OpenBracketWord word;
  if (!wordValue<OpenBracketWord, kAlignAfterOpenBracketWords>(text, &word,
                                                                expected))
    return false;
  style->AlignAfterOpenBracket = word.Align;
  style->OpenBracketBreaking = word.Breaking;
  return true;
}

using S = FormatStyle;

// Unsigned, so the table converts it to int before negating: -int(32) is -32, whereas negating the
// unsigned value would wrap round to 4294967264.
constexpr unsigned kMaxWidth = 32;
constexpr unsigned kMaxColumnLimit = 1000;
// Also the upper bound of ShortNamespaceLines, so a change here moves both options.
constexpr unsigned kMaxEmptyLines = 1000;
// Has to stay within UINT_MAX (4294967295), the limit parseUnsigned hands to parseDigits and the
// range of the unsigned fields.
constexpr unsigned kMaxPenalty = 1000000000;

// BasedOnStyle and Language are handled before the options of this table.
constexpr Option kOptions[] = {
    {"AccessModifierOffset",
     signedOption<&S::AccessModifierOffset, -int(kMaxWidth), int(kMaxWidth)>},
    {"AlignAfterOpenBracket", alignAfterOpenBracketOption},
    {"AlignEscapedNewlines",
     wordOption<&S::AlignEscapedNewlines, kEscapedNewlineWords>},
    {"AlignEscapedNewlinesLeft",
     wordOption<&S::AlignEscapedNewlines, kEscapedNewlinesLeftWords>},
    {"AlignOperands", wordOption<&S::AlignOperands, kAlignOperandsWords>},
    {"AlignTrailingComments", boolOption<&S::AlignTrailingComments>},
    {"AllowAllArgumentsOnNextLine",
     boolOption<&S::AllowAllArgumentsOnNextLine>},
    {"AllowAllConstructorInitializersOnNextLine",
     allConstructorInitializersOnNextLine},
    {"AllowAllParametersOfDeclarationOnNextLine",
     boolOption<&S::AllowAllParametersOfDeclarationOnNextLine>},
    {"AllowShortIfStatementsOnASingleLine",
     wordOption<&S::AllowShortIfStatementsOnASingleLine, kShortIfWords>},
    {"AllowShortLambdasOnASingleLine",
     wordOption<&S::AllowShortLambdasOnASingleLine, kShortLambdaWords>},
    {"AllowShortLoopsOnASingleLine",
     wordOption<&S::AllowShortLoopsOnASingleLine, kShortLoopWords>},
    {"AllowShortBlocksOnASingleLine",
     wordOption<&S::AllowShortBlocksOnASingleLine, kShortBlockWords>},
    {"AllowShortCaseLabelsOnASingleLine",
     boolOption<&S::AllowShortCaseLabelsOnASingleLine>},
    {"AllowShortFunctionsOnASingleLine",
     wordOption<&S::AllowShortFunctionsOnASingleLine, kShortFunctionWords>},
    {"AllowShortEnumsOnASingleLine",
     boolOption<&S::AllowShortEnumsOnASingleLine>},
    {"AlwaysBreakAfterDefinitionReturnType",
     enumOption<&S::AlwaysBreakAfterDefinitionReturnType,
                kDefinitionReturnTypeNames>},
    {"AlwaysBreakAfterReturnType",
     enumOption<&S::AlwaysBreakAfterReturnType, kReturnTypeNames>},
    {"AlwaysBreakBeforeMultilineStrings",
     boolOption<&S::AlwaysBreakBeforeMultilineStrings>},
    {"AlwaysBreakTemplateDeclarations",
     wordOption<&S::AlwaysBreakTemplateDeclarations, kTemplateBreakWords>},
    {"BinPackArguments", boolOption<&S::BinPackArguments>},
    {"BinPackParameters", boolOption<&S::BinPackParameters>},
    {"BreakBeforeInheritanceComma", inheritanceCommaOption},
    {"BreakBeforeTernaryOperators",
     boolOption<&S::BreakBeforeTernaryOperators>},
    {"BitFieldColonSpacing",
     enumOption<&S::BitFieldColonSpacing, kBitFieldColonNames>},
    {"BreakBeforeBinaryOperators",
     wordOption<&S::BreakBeforeBinaryOperators, kBinaryOperatorWords>},
    {"BreakBeforeBraces", wordOption<&S::BreakBeforeBraces, kBraceWords>},
    // The newer spelling, which can also leave the break as written.
    {"BreakTemplateDeclarations",
     wordOption<&S::AlwaysBreakTemplateDeclarations, kTemplateBreakNewerWords>},
    {"BreakConstructorInitializers",
     enumOption<&S::BreakConstructorInitializers, kCtorInitializerNames>},
    {"BreakConstructorInitializersBeforeComma", ctorInitializerCommaOption},
    {"BreakInheritanceList",
     enumOption<&S::BreakInheritanceList, kInheritanceListNames>},
    {"ColumnLimit", unsignedOption<&S::ColumnLimit, 0, kMaxColumnLimit>},
    {"CommentPragmas", regexOption<&S::CommentPragmas>},
    {"ConstructorInitializerAllOnOneLineOrOnePerLine",
     allOnOneLineOrOnePerLine},
    {"Cpp11BracedListStyle", boolOption<&S::Cpp11BracedListStyle>},
    {"CompactNamespaces", boolOption<&S::CompactNamespaces>},
    {"ConstructorInitializerIndentWidth",
     unsignedOption<&S::ConstructorInitializerIndentWidth, 0, kMaxWidth>},
    {"ContinuationIndentWidth",
     unsignedOption<&S::ContinuationIndentWidth, 0, kMaxWidth>},
    {"DeriveLineEnding", deriveLineEndingOption},
    {"DerivePointerAlignment", boolOption<&S::DerivePointerAlignment>},
    // The older spelling.
    {"DerivePointerBinding", boolOption<&S::DerivePointerAlignment>},
    {"DisableFormat", boolOption<&S::DisableFormat>},
    {"FixNamespaceComments", boolOption<&S::FixNamespaceComments>},
    {"IndentAccessModifiers", boolOption<&S::IndentAccessModifiers>},
    {"IndentCaseLabels", boolOption<&S::IndentCaseLabels>},
    {"InsertNewlineAtEOF", boolOption<&S::InsertNewlineAtEOF>},
    {"IndentGotoLabels", boolOption<&S::IndentGotoLabels>},
    // The older spelling.
    {"IndentFunctionDeclarationAfterType",
     boolOption<&S::IndentWrappedFunctionNames>},
    {"IndentWrappedFunctionNames", boolOption<&S::IndentWrappedFunctionNames>},
    {"IndentPPDirectives",
     wordOption<&S::IndentPPDirectives, kPPDirectiveWords>},
    {"IndentWidth", unsignedOption<&S::IndentWidth, 0, kMaxWidth>},
    {"LineEnding", enumOption<&S::LineEnding, kLineEndingNames>},
    {"KeepEmptyLinesAtTheStartOfBlocks",
     boolOption<&S::KeepEmptyLinesAtTheStartOfBlocks>},
    {"MacroBlockBegin", regexOption<&S::MacroBlockBegin>},
    {"MacroBlockEnd", regexOption<&S::MacroBlockEnd>},
    {"MaxEmptyLinesToKeep",
     unsignedOption<&S::MaxEmptyLinesToKeep, 0, kMaxEmptyLines>},
    {"NamespaceIndentation",
     enumOption<&S::NamespaceIndentation, kNamespaceIndentationNames>},
    {"IncludeBlocks", wordOption<&S::IncludeBlocks, kIncludeBlocksWords>},
    {"IncludeIsMainRegex", includeIsMainRegexOption},
    {"PackConstructorInitializers",
     wordOption<&S::PackConstructorInitializers,
                kPackConstructorInitializersWords>},
    {"PPIndentWidth", signedOption<&S::PPIndentWidth, -1, int(kMaxWidth)>},
    {"PenaltyBreakAssignment",
     unsignedOption<&S::PenaltyBreakAssignment, 0, kMaxPenalty>},
    {"PenaltyBreakBeforeFirstCallParameter",
     unsignedOption<&S::PenaltyBreakBeforeFirstCallParameter, 0, kMaxPenalty>},
    {"PenaltyBreakFirstLessLess",
     unsignedOption<&S::PenaltyBreakFirstLessLess, 0, kMaxPenalty>},
    {"PenaltyBreakOpenParenthesis",
     unsignedOption<&S::PenaltyBreakOpenParenthesis, 0, kMaxPenalty>},
    {"PenaltyBreakTemplateDeclaration",
     unsignedOption<&S::PenaltyBreakTemplateDeclaration, 0, kMaxPenalty>},
    {"PenaltyExcessCharacter",
     unsignedOption<&S::PenaltyExcessCharacter, 0, kMaxPenalty>},
    {"PenaltyReturnTypeOnItsOwnLine",
     unsignedOption<&S::PenaltyReturnTypeOnItsOwnLine, 0, kMaxPenalty>},
    {"PointerAlignment",
     enumOption<&S::PointerAlignment, kPointerAlignmentNames>},
    {"PointerBindsToType",
     wordOption<&S::PointerAlignment, kPointerBindsToTypeWords>},
    {"ShortNamespaceLines",
     unsignedOption<&S::ShortNamespaceLines, 0, kMaxEmptyLines>},
    {"ReferenceAlignment",
     enumOption<&S::ReferenceAlignment, kReferenceAlignmentNames>},
    {"SortIncludes", sortIncludesOption},
    {"SortUsingDeclarations", boolOption<&S::SortUsingDeclarations>},
    {"SpaceAfterCStyleCast", boolOption<&S::SpaceAfterCStyleCast>},
    {"SpaceAfterLogicalNot", boolOption<&S::SpaceAfterLogicalNot>},
    {"SpaceAfterTemplateKeyword", boolOption<&S::SpaceAfterTemplateKeyword>},
    {"SpaceBeforeAssignmentOperators",
     boolOption<&S::SpaceBeforeAssignmentOperators>},
    {"SpaceBeforeCpp11BracedList", boolOption<&S::SpaceBeforeCpp11BracedList>},
    {"SpaceBeforeCtorInitializerColon",
     boolOption<&S::SpaceBeforeCtorInitializerColon>},
    {"SpaceBeforeSquareBrackets", boolOption<&S::SpaceBeforeSquareBrackets>},
    {"SpaceInEmptyBlock", boolOption<&S::SpaceInEmptyBlock>},
    {"SpaceInEmptyBraces",
     wordOption<&S::SpaceInEmptyBlock, kSpaceInEmptyBracesWords>},
    {"SpaceBeforeRangeBasedForLoopColon",
     boolOption<&S::SpaceBeforeRangeBasedForLoopColon>},
    {"SpaceInEmptyParentheses", boolOption<&S::SpaceInEmptyParentheses>},
    {"SpaceAfterControlStatementKeyword",
     wordOption<&S::SpaceBeforeParens, kSpaceAfterControlKeywordWords>},
    {"SpaceBeforeCaseColon", boolOption<&S::SpaceBeforeCaseColon>},
    {"SpaceBeforeInheritanceColon",
     boolOption<&S::SpaceBeforeInheritanceColon>},
    {"SpaceBeforeParens",
     wordOption<&S::SpaceBeforeParens, kSpaceBeforeParensWords>},
    {"SpacesBeforeTrailingComments",
     unsignedOption<&S::SpacesBeforeTrailingComments, 0, kMaxWidth>},
    {"SpacesInAngles", wordOption<&S::SpacesInAngles, kSpacesInAnglesWords>},
    {"SpacesInCStyleCastParentheses",
     boolOption<&S::SpacesInCStyleCastParentheses>},
    {"SpacesInConditionalStatement",
     boolOption<&S::SpacesInConditionalStatement>},
    {"SpacesInParentheses", boolOption<&S::SpacesInParentheses>},
    {"SpacesInSquareBrackets", boolOption<&S::SpacesInSquareBrackets>},
    {"Standard", wordOption<&S::Standard, kStandardWords>},
    // Columns are counted in multiples of it, so 0 would divide by zero.
    {"TabWidth", unsignedOption<&S::TabWidth, 1, kMaxWidth>},
    {"UseCRLF", useCRLFOption},
    {"UseTab", wordOption<&S::UseTab, kUseTabWords>},
};

}  // namespace

// Exact, case-sensitive search from the front; null means the name is not a single-text option,
// though it may still be a node option or merely an accepted key. The pointer leads into a
// constant table, so it stays valid and needs no freeing.
const Option* findOption(std::string_view name) {
  for (const Option& option : kOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

namespace {

// Counts the insertions, deletions and substitutions that turn a into b, keeping one row of the
// usual table instead of all of it. After round i, row[j] is the distance between the first i
// characters of a and the first j of b.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  // Row zero: reaching j characters from an empty text takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's entry one column to the left, which the overwriting of row would
    // otherwise lose. For "ab" and "b" the rows are 0 1, then 1 1, then 2 1, so the distance is 1.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Still the previous row's value at this point. It is saved before row[j] is overwritten,
      // because the next column needs it as its diagonal.
      size_t above = row[j];
      size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// The known key a misspelt one most likely meant, or empty.
std::string_view suggestKey(std::string_view key) {
  std::string_view best;
  // A name must come in below this number, so the allowance grows with the key. "IndentWith" has
  // 10 characters and starts at 3: up to 2 edits count, and "IndentWidth" at 1 edit is found. A
  // key of up to 3 characters gets no edits at all, only a match that ignores case.
  size_t bestDistance = key.size() / 4 + 1;  // beyond that it is a guess
  auto consider = [&](std::string_view name) {
    // A key that differs in letter case alone would be many edits away, so it is settled first.
    // Setting the distance to 0 keeps later names from winning by edit distance.
    if (equalsIgnoringCase(name, key)) {
      best = name;
      bestDistance = 0;
      return;
    }
    size_t distance = editDistance(key, name);
    // Strictly less, so of equally close names the first one considered stays. That also makes a
    // name that stands in both an option table and the accepted keys harmless.
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  };
  for (const Option& option : kOptions) consider(option.Name);
  for (std::string_view name : acceptedKeyNames()) consider(name);
  // These two are handled outside the option tables, so they have to be offered by hand.
  consider(kBasedOnStyleKey);
  consider(kLanguageKey);
  return best;
}

// Builds the error for a refused value, with its place in the source in front. The expected text
// is used only when the node is a scalar.
voln::Error badValue(std::string_view source, const Node& value,
                     std::string_view option, std::string_view expected) {
  // A mapping or a list has no single text to quote, so the message names the kind of node
  // instead.
  if (value.NodeKind != Node::Kind::Scalar)
    return voln::createStringError(
        at(source, value) + ": " + std::string(option) +
        " takes a single value, not a " +
        (value.NodeKind == Node::Kind::Mapping ? "mapping" : "list"));
  return voln::createStringError(at(source, value) + ": invalid value " +
                                 quoted(value.Text) + " for " +
                                 std::string(option) + "; " +
                                 std::string(expected));
}

namespace {

// Options whose value is a list or a mapping: checked against their rule in
// the table of accepted keys first, then read.
voln::Error readIncludeCategories(const Node& value, std::string_view source,
                                  FormatStyle* style) {
  // Collected apart and moved into the style at the end, so a bad pattern in a later entry leaves
  // the style's old list whole. A value that reads well replaces that list and doesn't add to it.
  std::vector<IncludeCategory> categories;
  for (unsigned i = 0; i < value.ItemCount; ++i) {
    const Node& entry = *value.Items[i];
    IncludeCategory category;
    // Remembers the node and not only its text, so that the error can point at the pattern's own
    // place in the file.
    const Node* regex = nullptr;
    for (unsigned k = 0; k < entry.EntryCount; ++k) {
      std::string_view key = entry.Entries[k].Key->Text;
      const Node* field = entry.Entries[k].Value;
      // A key may stand without a value, in which case the node is null. The empty text then fails
      // to parse as a number or a bool, and the category keeps its default.
      std::string_view text = field ? field->Text : std::string_view();
      std::string ignored;
      if (key == "Regex") {
        regex = field;
        category.Regex = std::string(text);
      } else if (key == "Priority") {
        // The result is ignored because the rule has already judged the value; were it to fail
        // here, Priority would just keep its default. The bounds are half the range of int.
        parseSigned(text, INT_MIN / 2, INT_MAX / 2, &category.Priority,
                    &ignored);
      } else if (key == "SortPriority") {
        parseSigned(text, INT_MIN / 2, INT_MAX / 2, &category.SortPriority,
                    &ignored);
      } else if (key == "CaseSensitive") {
        parseBool(text, &category.CaseSensitive, &ignored);
      }
    }
    // Must wait until all keys of the entry are read: CaseSensitive may come after Regex, and the
    // pattern is compiled with the case setting it will have.
    if (regex && !isRegex(category.Regex, category.CaseSensitive))
      return voln::createStringError(
          at(source, *regex) + ": invalid value " + quoted(category.Regex) +
          " for IncludeCategories.Regex; expected a POSIX extended regular "
          "expression");
    categories.push_back(std::move(category));
  }
  style->IncludeCategories = std::move(categories);
  return voln::Error::success();
}

// Sets only the flags the map names; the others keep what the style already held. The result is
// used by braceWrappingOf only when BreakBeforeBraces is Custom.
voln::Error readBraceWrapping(const Node& value, std::string_view /*source*/,
                              FormatStyle* style) {
  using Flags = FormatStyle::BraceWrappingFlags;
  struct FlagField {
    std::string_view Name;
    bool Flags::*Field;
  };
  // Only plain bool flags belong here. AfterControlStatement has three values and is handled apart
  // in the loop below.
  static constexpr FlagField kFlags[] = {
      {"AfterCaseLabel", &Flags::AfterCaseLabel},
      {"AfterClass", &Flags::AfterClass},
      {"AfterEnum", &Flags::AfterEnum},
      {"AfterFunction", &Flags::AfterFunction},
      {"AfterNamespace", &Flags::AfterNamespace},
      {"AfterStruct", &Flags::AfterStruct},
      {"AfterUnion", &Flags::AfterUnion},
      {"AfterExternBlock", &Flags::AfterExternBlock},
      {"BeforeCatch", &Flags::BeforeCatch},
      {"BeforeElse", &Flags::BeforeElse},
      {"BeforeLambdaBody", &Flags::BeforeLambdaBody},
      {"BeforeWhile", &Flags::BeforeWhile},
      {"IndentBraces", &Flags::IndentBraces},
      {"SplitEmptyFunction", &Flags::SplitEmptyFunction},
      {"SplitEmptyRecord", &Flags::SplitEmptyRecord},
      {"SplitEmptyNamespace", &Flags::SplitEmptyNamespace},
  };
  using CB = FormatStyle::ControlBraceStyle;
  static constexpr Word<CB> kControlWords[] = {
      {"Never", CB::Never}, {"MultiLine", CB::MultiLine},
      {"Always", CB::Always}, {"true", CB::Always}, {"false", CB::Never},
  };
  for (unsigned i = 0; i < value.EntryCount; ++i) {
    std::string_view key = value.Entries[i].Key->Text;
    const Node* field = value.Entries[i].Value;
    // Empty for a key without a value; neither parser accepts that, so the flag stays as it was.
    std::string_view text = field ? field->Text : std::string_view();
    std::string ignored;  // the rule checked every value
    if (key == "AfterControlStatement") {
      // This flag takes Never, MultiLine or Always as well as the booleans, with true read as
      // Always and false as Never.
      wordValue<CB, kControlWords>(text, &style->BraceWrapping.AfterControlStatement,
                                   &ignored);
      continue;
    }
    for (const FlagField& flag : kFlags)
      if (flag.Name == key)
        parseBool(text, &(style->BraceWrapping.*flag.Field), &ignored);
  }
  return voln::Error::success();
}

// The enumeration or the map form of an AlignConsecutive option.
void readAlignConsecutive(const Node& value,
                          FormatStyle::AlignConsecutiveFlags* flags) {
  std::string ignored;  // the rule checked every value
  *flags = {};
  // The mapping starts from the reset flags above, not from the style's earlier ones. A map that
  // names only AcrossComments therefore leaves Enabled at its default.
  if (value.NodeKind == Node::Kind::Mapping) {
    for (unsigned i = 0; i < value.EntryCount; ++i) {
      std::string_view key = value.Entries[i].Key->Text;
      const Node* field = value.Entries[i].Value;
      std::string_view text = field ? field->Text : std::string_view();
      if (key == "Enabled") parseBool(text, &flags->Enabled, &ignored);
      if (key == "AcrossEmptyLines")
        parseBool(text, &flags->AcrossEmptyLines, &ignored);
      if (key == "AcrossComments")
        parseBool(text, &flags->AcrossComments, &ignored);
      // Can be set only through the map form; no single word below turns it on.
      if (key == "AlignCompound")
        parseBool(text, &flags->AlignCompound, &ignored);
    }
    return;
  }
  bool on = false;
  // The booleans are tried first because the word test below would take "false" for a word other
  // than None and switch alignment on.
  if (parseBool(value.Text, &on, &ignored)) {
    flags->Enabled = on;
    return;
  }
  std::string_view word = value.Text;
  // Each word but None enables alignment, and the two tests below add the wider reach:
  // AcrossEmptyLinesAndComments sets all three flags, AcrossComments sets Enabled and
  // AcrossComments only.
  flags->Enabled = word != "None";
  flags->AcrossEmptyLines =
      word == "AcrossEmptyLines" || word == "AcrossEmptyLinesAndComments";
  flags->AcrossComments =
      word == "AcrossComments" || word == "AcrossEmptyLinesAndComments";
}

voln::Error readAlignConsecutiveMacros(const Node& value,
                                       std::string_view /*source*/,
                                       FormatStyle* style) {
  // The three Align readers exist so that each table entry has a function bound to its own field.
  // They can't fail, as readAlignConsecutive reports nothing.
  readAlignConsecutive(value, &style->AlignConsecutiveMacros);
  return voln::Error::success();
}

voln::Error readAlignConsecutiveAssignments(const Node& value,
                                            std::string_view /*source*/,
                                            FormatStyle* style) {
  readAlignConsecutive(value, &style->AlignConsecutiveAssignments);
  return voln::Error::success();
}

voln::Error readAlignConsecutiveDeclarations(const Node& value,
                                             std::string_view /*source*/,
                                             FormatStyle* style) {
  readAlignConsecutive(value, &style->AlignConsecutiveDeclarations);
  return voln::Error::success();
}

voln::Error readStatementMacros(const Node& value, std::string_view /*source*/,
                                FormatStyle* style) {
  // The list in the file replaces the style's list, so names from a base style are gone unless
  // they are repeated. An empty list leaves none.
  style->StatementMacros.clear();
  for (unsigned i = 0; i < value.ItemCount; ++i)
    style->StatementMacros.emplace_back(value.Items[i]->Text);
  return voln::Error::success();
}

voln::Error readForEachMacros(const Node& value, std::string_view /*source*/,
                              FormatStyle* style) {
  // Replaces the earlier names as readStatementMacros does.
  style->ForEachMacros.clear();
  for (unsigned i = 0; i < value.ItemCount; ++i)
    style->ForEachMacros.emplace_back(value.Items[i]->Text);
  return voln::Error::success();
}

// KeepEmptyLines: a map of AtEndOfFile, AtStartOfBlock and AtStartOfFile,
// the rule having checked each value.
voln::Error readKeepEmptyLines(const Node& value, std::string_view /*source*/,
                               FormatStyle* style) {
  for (unsigned i = 0; i < value.EntryCount; ++i) {
    std::string_view key = value.Entries[i].Key->Text;
    const Node* field = value.Entries[i].Value;
    bool flag = false;
    std::string ignored;
    // A missing or unreadable value is skipped, so the field keeps what the style had, as do the
    // fields the map doesn't name.
    if (!field || !parseBool(field->Text, &flag, &ignored)) continue;
    if (key == "AtEndOfFile") style->KeepEmptyLinesAtEndOfFile = flag;
    // The same field that the single-value option KeepEmptyLinesAtTheStartOfBlocks writes; the one
    // applied last wins.
    if (key == "AtStartOfBlock") style->KeepEmptyLinesAtTheStartOfBlocks = flag;
    if (key == "AtStartOfFile") style->KeepEmptyLinesAtStartOfFile = flag;
  }
  return voln::Error::success();
}

// Each of these names must also have a rule in the table of accepted keys, since the readers trust
// that the shape of the value was checked. The search is linear, so the alphabetical order is only
// for the reader.
constexpr NodeOption kNodeOptions[] = {
    {"AlignConsecutiveAssignments", readAlignConsecutiveAssignments},
    {"AlignConsecutiveDeclarations", readAlignConsecutiveDeclarations},
    {"AlignConsecutiveMacros", readAlignConsecutiveMacros},
    {"BraceWrapping", readBraceWrapping},
    {"ForEachMacros", readForEachMacros},
    {"IncludeCategories", readIncludeCategories},
    {"KeepEmptyLines", readKeepEmptyLines},
    {"StatementMacros", readStatementMacros},
};

}  // namespace

// The counterpart of findOption for list and mapping options: exact spelling, null when there is
// none, and a pointer into a constant table.
const NodeOption* findNodeOption(std::string_view name) {
  for (const NodeOption& option : kNodeOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

// Lists the keys that are applied first, marked true, and then those that are only accepted,
// marked false. Names keep the order of their tables; the whole is not sorted.
std::vector<StyleKey> knownStyleKeys() {
  std::vector<StyleKey> keys;
  for (const Option& option : kOptions) keys.push_back({option.Name, true});
  for (const NodeOption& option : kNodeOptions)
    keys.push_back({option.Name, true});
  // The accepted table also holds the rules of the node options, so names already listed are
  // passed over. Without the test such a key would appear twice, once as applied and once as not.
  for (std::string_view name : acceptedKeyNames())
    if (!findOption(name) && !findNodeOption(name))
      keys.push_back({name, false});
  return keys;
}

// Works out the flags in force from the finished style. For a named style, BraceWrapping is
// ignored altogether; it is neither merged in nor changed.
FormatStyle::BraceWrappingFlags braceWrappingOf(const FormatStyle& style) {
  using Flags = FormatStyle::BraceWrappingFlags;
  // Starts from default-constructed flags. No named style touches BeforeLambdaBody, BeforeWhile or
  // the SplitEmpty flags, so those keep their defaults outside Custom.
  Flags flags;
  // Shared by three styles. It only switches flags on, so whatever a case adds must come after the
  // call or be a flag this doesn't set.
  auto allman = [&flags]() {
    flags.AfterCaseLabel = flags.AfterClass = flags.AfterEnum = true;
    flags.AfterFunction = flags.AfterNamespace = flags.AfterStruct = true;
    flags.AfterUnion = flags.AfterExternBlock = true;
    flags.BeforeCatch = flags.BeforeElse = true;
    flags.AfterControlStatement = FormatStyle::ControlBraceStyle::Always;
  };
  switch (style.BreakBeforeBraces) {
    case BB::Attach:
      break;
    case BB::Linux:
      // Classes but not structs or unions: AfterStruct and AfterUnion stay at their defaults here,
      // unlike in Mozilla below.
      flags.AfterClass = flags.AfterFunction = flags.AfterNamespace = true;
      break;
    case BB::Mozilla:
      flags.AfterClass = flags.AfterEnum = flags.AfterFunction = true;
      flags.AfterStruct = flags.AfterUnion = flags.AfterExternBlock = true;
      break;
    case BB::Stroustrup:
      flags.AfterFunction = flags.BeforeCatch = flags.BeforeElse = true;
      break;
    case BB::Allman:
      allman();
      break;
    case BB::Whitesmiths:
    case BB::GNU:
      // Whitesmiths and GNU come out the same here: all that Allman sets, and IndentBraces on top.
      // A difference between them can't be read from these flags.
      allman();
      flags.IndentBraces = true;
      break;
    case BB::WebKit:
      flags.AfterFunction = true;
      break;
    case BB::Custom:
      // The one case that uses the style's own map, returned as a copy, so a caller may change the
      // result without touching the style.
      return style.BraceWrapping;
  }
  return flags;
}

}  // namespace quarn::format
