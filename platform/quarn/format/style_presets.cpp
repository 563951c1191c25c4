#include "platform/quarn/format/style_presets.h"

#include "platform/quarn/format/style_text.h"

namespace quarn::format {

namespace {

// The presets, after each organisation's published style guide (GNU braces,
// which sit indented on their own line, are placed as Allman's).
//
//                        VOLN   Google Chromium Mozilla WebKit     Microsoft GNU
// ColumnLimit            80     80     80       80      0 (none)   120       79
// IndentWidth            2      2      2        2       4          4         2
// TabWidth               8      8      8        8       8          4         8
// UseTab                 Never  Never  Never    Never   Never      Never     Never
// ContinuationIndent     4      4      4        2       4          4         4
// AccessModifierOffset   -2     -1     -1       -2      -4         -4        -2
// IndentCaseLabels       no     yes    yes      yes     no         no        no
// NamespaceIndentation   None   None   None     None    Inner      None      None
// BreakBeforeBraces      Attach Attach Attach   Mozilla WebKit     Allman    GNU
// PointerAlignment       Right  Left   Left     Left    Left       Right     Right
// SpaceBeforeParens      Ctrl   Ctrl   Ctrl     Ctrl    Ctrl       Ctrl      Always
// SpacesInParentheses    no     no     no       no      no         no        no
// SpaceAfterCStyleCast   no     no     no       no      no         no        yes
// SpacesBeforeTrailing   1      2      2        1       1          1         1
// AlignTrailingComments  yes    yes    yes      yes     no         yes       yes
// MaxEmptyLinesToKeep    1      1      1        1       1          1         1
// SortIncludes           yes    yes    yes      yes     yes        yes       yes
// AlignAfterOpenBracket  yes    yes    yes      yes     no         yes       yes
// BreakBeforeBinaryOps   None   None   None     None    All        None      All
// AlignOperands          Align  Align  Align    Align   DontAlign  Align     Align
// Cpp11BracedListStyle   yes    yes    yes      no      no         yes       yes
// SpaceBeforeCpp11Braced no     no     no       no      yes        no        no
// BinPackParameters      yes    yes    no       no      yes        yes       yes
// BinPackArguments       yes    yes    yes      no      yes        yes       yes
// AllowAllParameters...  yes    yes    no       no      yes        yes       yes
//   (OfDeclarationOnNextLine)
// AlwaysBreakBefore...   no     yes    yes      no      no         no        no
//   (MultilineStrings)
// PackConstructorInit... BinPack NextLine NextLine BinPack BinPack   BinPack   BinPack
// PenaltyReturnType...   60     200    200      200     60         1000      60
//   (OnItsOwnLine)
// AlwaysBreakAfter...    None   None   None     TopLevel None      None      AllDefinitions
//   (ReturnType)
// AlwaysBreakAfter...    None   None   None     TopLevel None      None      All
//   (DefinitionReturnType)
// DerivePointerAlignment no     yes    no       no      no         no        no
// BreakConstructorInit.. BeforeColon, except Mozilla and WebKit: BeforeComma
// ConstructorInitializer IndentWidth 4, except Mozilla: 2
// SpaceAfterTemplateKw   yes    yes    yes      no      yes        yes       yes
// AlwaysBreakTemplate... MultiLine, except Google, Chromium, Mozilla, Microsoft
//   (Declarations)       and GNU: Yes
// FixNamespaceComments   yes    yes    yes      no      no         yes       no
// Standard               Latest Auto   Auto     Latest  Latest     Latest    c++03
// LineEnding             DeriveLF in every preset
//
// "none" is VOLN with DisableFormat set and include sorting off.

FormatStyle volnStyle() { return FormatStyle(); }

FormatStyle googleStyle() {
  FormatStyle style;
  style.AlwaysBreakTemplateDeclarations = FormatStyle::TemplateBreakStyle::Yes;
  style.BasedOnStyle = "Google";
  style.AccessModifierOffset = -1;
  style.Standard = FormatStyle::LanguageStandard::Auto;
  style.IndentCaseLabels = true;
  style.PointerAlignment = FormatStyle::PointerAlignmentStyle::Left;
  style.SpacesBeforeTrailingComments = 2;
  style.AlwaysBreakBeforeMultilineStrings = true;
  style.PackConstructorInitializers =
      FormatStyle::PackConstructorInitializersStyle::NextLine;
  style.PenaltyReturnTypeOnItsOwnLine = 200;
  style.DerivePointerAlignment = true;
  return style;
}

FormatStyle chromiumStyle() {
  FormatStyle style = googleStyle();
  style.BasedOnStyle = "Chromium";
  style.DerivePointerAlignment = false;
  style.BinPackParameters = false;
  style.AllowAllParametersOfDeclarationOnNextLine = false;
  return style;
}

FormatStyle mozillaStyle() {
  FormatStyle style;
  style.AlwaysBreakTemplateDeclarations = FormatStyle::TemplateBreakStyle::Yes;
  style.BasedOnStyle = "Mozilla";
  style.FixNamespaceComments = false;
  style.AlwaysBreakAfterReturnType =
      FormatStyle::ReturnTypeBreakingStyle::TopLevel;
  style.AlwaysBreakAfterDefinitionReturnType =
      FormatStyle::DefinitionReturnTypeBreakingStyle::TopLevel;
  style.BinPackParameters = false;
  style.BinPackArguments = false;
  style.AllowAllParametersOfDeclarationOnNextLine = false;
  style.PenaltyReturnTypeOnItsOwnLine = 200;
  style.ContinuationIndentWidth = 2;
  style.IndentCaseLabels = true;
  style.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::Mozilla;
  style.PointerAlignment = FormatStyle::PointerAlignmentStyle::Left;
  style.Cpp11BracedListStyle = false;
  style.SpaceAfterTemplateKeyword = false;
  style.BreakConstructorInitializers =
      FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma;
  style.ConstructorInitializerIndentWidth = 2;
  return style;
}

FormatStyle webKitStyle() {
  FormatStyle style;
  style.BasedOnStyle = "WebKit";
  style.FixNamespaceComments = false;
  style.ColumnLimit = 0;
  style.IndentWidth = 4;
  style.AccessModifierOffset = -4;
  style.NamespaceIndentation = FormatStyle::NamespaceIndentationKind::Inner;
  style.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::WebKit;
  style.BreakConstructorInitializers =
      FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma;
  style.PointerAlignment = FormatStyle::PointerAlignmentStyle::Left;
  style.Cpp11BracedListStyle = false;
  style.SpaceBeforeCpp11BracedList = true;
  style.AlignTrailingComments = false;
  style.AlignAfterOpenBracket = false;
  style.AlignOperands = FormatStyle::OperandAlignmentStyle::DontAlign;
  style.BreakBeforeBinaryOperators =
      FormatStyle::BinaryOperatorBreakingStyle::All;
  style.AlwaysBreakTemplateDeclarations = FormatStyle::TemplateBreakStyle::MultiLine;
  return style;
}

FormatStyle microsoftStyle() {
  FormatStyle style;
  style.AlwaysBreakTemplateDeclarations = FormatStyle::TemplateBreakStyle::Yes;
  style.BasedOnStyle = "Microsoft";
  style.ColumnLimit = 120;
  style.IndentWidth = 4;
  style.TabWidth = 4;
  style.AccessModifierOffset = -4;
  style.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::Allman;
  style.PenaltyReturnTypeOnItsOwnLine = 1000;
  return style;
}

FormatStyle gnuStyle() {
  FormatStyle style;
  style.AlwaysBreakTemplateDeclarations = FormatStyle::TemplateBreakStyle::Yes;
  style.BasedOnStyle = "GNU";
  style.FixNamespaceComments = false;
  style.ColumnLimit = 79;
  style.AlwaysBreakAfterReturnType =
      FormatStyle::ReturnTypeBreakingStyle::AllDefinitions;
  style.AlwaysBreakAfterDefinitionReturnType =
      FormatStyle::DefinitionReturnTypeBreakingStyle::All;
  style.Standard = FormatStyle::LanguageStandard::Cpp03;
  style.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::GNU;
  style.SpaceBeforeParens = FormatStyle::SpaceBeforeParensStyle::Always;
  style.SpaceAfterCStyleCast = true;
  style.BreakBeforeBinaryOperators =
      FormatStyle::BinaryOperatorBreakingStyle::All;
  return style;
}

}  // namespace

// The order of the help text and of every list of names in messages.
constexpr Preset kPresets[] = {
    {"VOLN", volnStyle},         {"Chromium", chromiumStyle},
    {"GNU", gnuStyle},           {"Google", googleStyle},
    {"Microsoft", microsoftStyle}, {"Mozilla", mozillaStyle},
    {"WebKit", webKitStyle},     {"none", getNoStyle},
};

const Preset* findPreset(std::string_view name) {
  for (const Preset& preset : kPresets)
    if (equalsIgnoringCase(preset.Name, name)) return &preset;
  return nullptr;
}

std::string presetNames() {
  std::string names;
  for (const Preset& preset : kPresets) {
    if (!names.empty()) names += ", ";
    names += preset.Name;
  }
  return names;
}

FormatStyle getNoStyle() {
  FormatStyle style;
  style.BasedOnStyle = "none";
  style.DisableFormat = true;
  style.SortIncludes = false;
  return style;
}

bool getPredefinedStyle(std::string_view name, FormatStyle* style) {
  const Preset* preset = findPreset(name);
  if (!preset) return false;
  *style = preset->Make();
  return true;
}

}  // namespace quarn::format
