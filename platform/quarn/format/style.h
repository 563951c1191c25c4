// Formatting styles: the FormatStyle record, the preset styles, and style
// resolution from a name, an inline YAML mapping, or a ".quarn-format" file.
#ifndef QUARN_FORMAT_STYLE_H
#define QUARN_FORMAT_STYLE_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/voln/error.h"

namespace quarn::format {

// An IncludeCategories entry: headers whose spelling (quotes or brackets
// included) matches Regex, a POSIX extended regular expression, sort by
// SortPriority (Priority when 0); the first entry that matches decides.
struct IncludeCategory {
  std::string Regex;
  int Priority = 0;
  int SortPriority = 0;
  bool CaseSensitive = false;
  bool operator==(const IncludeCategory&) const = default;
};

struct FormatStyle {
  // Tabs for the block indentation only (ForIndentation), for all of a
  // line's leading whitespace, continuation and alignment included
  // (ForContinuationAndIndentation), or wherever whitespace is (Always).
  enum class UseTabStyle {
    Never, ForIndentation, Always, ForContinuationAndIndentation
  };
  enum class NamespaceIndentationKind { None, Inner, All };
  enum class BraceBreakingStyle {
    Attach, Linux, Allman, Stroustrup, Mozilla, Whitesmiths, GNU, WebKit,
    Custom
  };
  enum class ControlBraceStyle { Never, MultiLine, Always };
  // Which braces go on a line of their own, one flag per kind of block.
  // IndentBraces and the SplitEmpty flags are read and have no effect.
  struct BraceWrappingFlags {
    bool AfterCaseLabel = false;
    bool AfterClass = false;
    ControlBraceStyle AfterControlStatement = ControlBraceStyle::Never;
    bool AfterEnum = false;
    bool AfterFunction = false;
    bool AfterNamespace = false;
    bool AfterStruct = false;
    bool AfterUnion = false;
    bool AfterExternBlock = false;
    bool BeforeCatch = false;
    bool BeforeElse = false;
    bool BeforeLambdaBody = false;
    bool BeforeWhile = false;
    bool IndentBraces = false;
    bool SplitEmptyFunction = true;
    bool SplitEmptyRecord = true;
    bool SplitEmptyNamespace = true;
    bool operator==(const BraceWrappingFlags&) const = default;
  };
  enum class PointerAlignmentStyle { Left, Right, Middle };
  enum class SpaceBeforeParensStyle {
    Never, ControlStatements, Always,
    // Control statements, but not the loop macros of ForEachMacros.
    ControlStatementsExceptControlMacros,
    // Control statements, and calls and declarations whose '(' is not
    // followed by ')'.
    NonEmptyParentheses,
  };
  enum class BinaryOperatorBreakingStyle { None, NonAssignment, All };
  enum class OperandAlignmentStyle { DontAlign, Align, AlignAfterOperator };
  enum class PackConstructorInitializersStyle {
    Never, BinPack, CurrentLine, NextLine
  };
  enum class ShortFunctionStyle { None, InlineOnly, Empty, Inline, All };
  enum class SpacesInAnglesStyle { Never, Always, Leave };
  enum class TemplateBreakStyle { No, MultiLine, Yes, Leave };
  enum class PPDirectiveIndentStyle { None, AfterHash, BeforeHash };
  enum class IncludeBlocksStyle { Preserve, Merge, Regroup };
  // AsWritten, which no style file names, keeps the blanks before each
  // backslash: the presets' choice.
  enum class EscapedNewlineStyle { AsWritten, DontAlign, Left, Right };
  // How consecutive lines are aligned, as the map form of the
  // AlignConsecutive options writes it.
  struct AlignConsecutiveFlags {
    bool Enabled = false;
    bool AcrossEmptyLines = false;
    bool AcrossComments = false;
    bool AlignCompound = false;
    bool operator==(const AlignConsecutiveFlags&) const = default;
  };
  // AsWritten, which no style file names, leaves a body where it was
  // written: the presets' choice.
  enum class ShortIfStyle {
    AsWritten, Never, WithoutElse, OnlyFirstIf, AllIfsAndElse
  };
  enum class ShortLoopStyle { AsWritten, Never, Always };
  enum class ShortBlockStyle { Never, Empty, Always };
  enum class ShortLambdaStyle { None, Empty, Inline, All };
  enum class LineEndingStyle { LF, CRLF, DeriveLF, DeriveCRLF };
  enum class ReturnTypeBreakingStyle {
    None, All, TopLevel, AllDefinitions, TopLevelDefinitions
  };
  enum class DefinitionReturnTypeBreakingStyle { None, All, TopLevel };
  enum class InheritanceListBreakingStyle {
    BeforeColon, BeforeComma, AfterColon, AfterComma
  };
  enum class OpenBracketBreakingStyle { AsNeeded, Always, BlockIndent };
  enum class BitFieldColonSpacingStyle { Both, None, Before, After };
  enum class LanguageStandard { Cpp03, Cpp11, Cpp14, Cpp17, Cpp20, Latest, Auto };

  // The preset this style started from ("VOLN", "Google", ..., or "none").
  std::string BasedOnStyle = "VOLN";
  // When set nothing is formatted (the "none" style sets it).
  bool DisableFormat = false;

  unsigned ColumnLimit = 80;
  unsigned IndentWidth = 2;
  unsigned TabWidth = 8;
  UseTabStyle UseTab = UseTabStyle::Never;
  unsigned ContinuationIndentWidth = 4;
  int AccessModifierOffset = -2;
  bool IndentCaseLabels = false;
  NamespaceIndentationKind NamespaceIndentation = NamespaceIndentationKind::None;
  BraceBreakingStyle BreakBeforeBraces = BraceBreakingStyle::Attach;
  // Read when BreakBeforeBraces is Custom; see braceWrappingOf.
  BraceWrappingFlags BraceWrapping;
  PointerAlignmentStyle PointerAlignment = PointerAlignmentStyle::Right;
  // How '&' and '&&' of a declarator align: as PointerAlignment says
  // (Pointer), or Left, Right, Middle of their own.
  enum class ReferenceAlignmentStyle { Pointer, Left, Right, Middle };
  ReferenceAlignmentStyle ReferenceAlignment = ReferenceAlignmentStyle::Pointer;
  SpaceBeforeParensStyle SpaceBeforeParens =
      SpaceBeforeParensStyle::ControlStatements;
  bool SpacesInParentheses = false;
  bool SpaceAfterCStyleCast = false;
  unsigned SpacesBeforeTrailingComments = 1;
  unsigned MaxEmptyLinesToKeep = 1;
  // How the lines the formatter writes end: always LF or CRLF, or as most
  // lines of the file end (DeriveLF, DeriveCRLF: which one on a tie).
  LineEndingStyle LineEnding = LineEndingStyle::DeriveLF;
  // The C++ the code is read as: before C++11 "> >" closing two template
  // argument lists and "< ::" keep their spaces; from C++11 on the former
  // is written ">>"; Auto leaves each as written.
  LanguageStandard Standard = LanguageStandard::Latest;
  bool SortIncludes = true;
  // Continuation lines inside brackets align after the opening bracket when
  // set, otherwise they are indented by ContinuationIndentWidth.
  bool AlignAfterOpenBracket = true;
  // A call's or declaration's '(' whose contents do not fit on the rest of
  // its line: broken after where the line breaker chooses (AsNeeded), always
  // (Always: AlignAfterOpenBracket's AlwaysBreak), or always with the ')'
  // then on a line of its own (BlockIndent).
  OpenBracketBreakingStyle OpenBracketBreaking =
      OpenBracketBreakingStyle::AsNeeded;
  // Whether a line broken at a binary operator ends with it (None) or the
  // next line starts with it; NonAssignment still ends a line with '='.
  BinaryOperatorBreakingStyle BreakBeforeBinaryOperators =
      BinaryOperatorBreakingStyle::None;
  // Where a binary expression broken across lines continues: under its
  // first operand (Align; AlignAfterOperator: a line starting with the
  // operator puts it left of them, so the operands line up), or at the
  // continuation indentation.
  OperandAlignmentStyle AlignOperands = OperandAlignmentStyle::Align;
  // When false, a list of parameters (arguments) that does not fit on one
  // line has one per line.
  bool BinPackParameters = true;
  bool BinPackArguments = true;
  // Whether a list that is not bin-packed may instead go whole onto the
  // line after its '('.
  bool AllowAllParametersOfDeclarationOnNextLine = true;
  bool AllowAllArgumentsOnNextLine = true;
  // A string literal continued by another on the next line starts a line
  // of its own where breaking before it indents it by the continuation.
  bool AlwaysBreakBeforeMultilineStrings = false;
  // How a constructor's initialisers share lines: packed (BinPack), or all
  // on one line (CurrentLine; NextLine: the colon's line or the next) and
  // else one per line, or always one per line (Never).
  PackConstructorInitializersStyle PackConstructorInitializers =
      PackConstructorInitializersStyle::BinPack;
  // Where a constructor's initialisers break: before the colon (then after
  // the commas), before the colon and before each comma, or after the
  // colon; broken, they are indented ConstructorInitializerIndentWidth.
  enum class ConstructorInitializerBreakingStyle {
    BeforeColon, BeforeComma, AfterColon
  };
  ConstructorInitializerBreakingStyle BreakConstructorInitializers =
      ConstructorInitializerBreakingStyle::BeforeColon;
  unsigned ConstructorInitializerIndentWidth = 4;
  // What a declaration's return type on a line of its own costs, against
  // the other breaks of the line.
  unsigned PenaltyReturnTypeOnItsOwnLine = 60;
  // Further weights of the line breaker, in the units style files use:
  // a break at an assignment, after a call's '(', after a template header
  // (where AlwaysBreakTemplateDeclarations lets the breaker choose), after
  // any '(' (added), before the first '<<' of a stream, and each column
  // past the limit.
  unsigned PenaltyBreakAssignment = 2;
  unsigned PenaltyBreakBeforeFirstCallParameter = 19;
  unsigned PenaltyBreakTemplateDeclaration = 10;
  unsigned PenaltyBreakOpenParenthesis = 0;
  unsigned PenaltyBreakFirstLessLess = 120;
  unsigned PenaltyExcessCharacter = 1000000;
  // Which functions' names start a line after their return type: those
  // declared (All, TopLevel: outside classes) or defined (AllDefinitions,
  // TopLevelDefinitions); None leaves it to the line breaker. The older
  // AlwaysBreakAfterDefinitionReturnType counts where this is None.
  ReturnTypeBreakingStyle AlwaysBreakAfterReturnType =
      ReturnTypeBreakingStyle::None;
  DefinitionReturnTypeBreakingStyle AlwaysBreakAfterDefinitionReturnType =
      DefinitionReturnTypeBreakingStyle::None;
  // A function's name on the line after its return type is indented by
  // ContinuationIndentWidth rather than not at all.
  bool IndentWrappedFunctionNames = false;
  // Where a class's list of bases breaks: before the colon (BeforeColon,
  // as the line breaker chooses), or, when the head does not fit on one
  // line, before the colon and every comma (BeforeComma), after them
  // (AfterColon), or after the commas only (AfterComma).
  InheritanceListBreakingStyle BreakInheritanceList =
      InheritanceListBreakingStyle::BeforeColon;
  bool SpaceBeforeInheritanceColon = true;
  // A goto label one level left of the statements around it (true) or at
  // the left margin.
  bool IndentGotoLabels = true;
  // Access labels a level inside their class and the members a level
  // further, whatever AccessModifierOffset says.
  bool IndentAccessModifiers = false;
  // A space before the colon of a case or default label; before a '[' that
  // follows a name or ']' (not a lambda's); inside an empty block "{ }";
  // inside the parentheses of if, for, while, switch and catch; and around
  // a bit field's colon (Both, None, Before, After).
  bool SpaceBeforeCaseColon = false;
  bool SpaceBeforeSquareBrackets = false;
  bool SpaceInEmptyBlock = false;
  bool SpacesInConditionalStatement = false;
  BitFieldColonSpacingStyle BitFieldColonSpacing =
      BitFieldColonSpacingStyle::Both;
  // A changed closing brace of a namespace whose body holds more than
  // ShortNamespaceLines logical lines ends with "// namespace name": one
  // is added, or a comment that reads as one is corrected.
  // A namespace whose body is one namespace opens and closes on the lines
  // of that one ("namespace a { namespace b {", "}} // namespace a::b"),
  // both indented as one; not where namespace braces break before.
  bool CompactNamespaces = false;
  // A conditional expression broken across lines breaks before its '?'
  // and ':' (true) or after them.
  bool BreakBeforeTernaryOperators = true;
  bool FixNamespaceComments = true;
  // Comments whose text (after "//" or "/*") this POSIX extended regular
  // expression matches have a meaning of their own: the formatter changes
  // none of them, not even as a namespace's closing comment.
  std::string CommentPragmas = "^ IWYU pragma:";
  // A block of using-declarations on consecutive lines, one of them
  // changed, is sorted by the names declared.
  bool SortUsingDeclarations = true;
  unsigned ShortNamespaceLines = 1;

  // PointerAlignment as the file already writes its declarators, where it
  // shows a preference; PointerAlignment otherwise.
  bool DerivePointerAlignment = false;
  // Which function bodies written on one line may stay there: None, those
  // defined in a class (InlineOnly), empty ones (Empty), both (Inline), All.
  ShortFunctionStyle AllowShortFunctionsOnASingleLine = ShortFunctionStyle::All;

  // Whether the declaration after a template header starts a line of its
  // own: always (Yes), when it does not fit on the header's (MultiLine), as
  // written (Leave), or only where that is the cheapest break (No).
  TemplateBreakStyle AlwaysBreakTemplateDeclarations = TemplateBreakStyle::MultiLine;
  // Changed preprocessor lines indented by their depth in conditionals
  // (not an include guard's): after the '#' or before it; None leaves them
  // as written. PPIndentWidth columns a level (-1: IndentWidth).
  PPDirectiveIndentStyle IndentPPDirectives = PPDirectiveIndentStyle::None;
  int PPIndentWidth = -1;
  // The values of consecutive changed #define lines start in one column
  // (AcrossEmptyLines: empty lines do not part them; AcrossComments has no
  // effect).
  AlignConsecutiveFlags AlignConsecutiveMacros;
  // The assignment operators of consecutive changed one-line statements
  // line up (compound ones only with AlignCompound).
  AlignConsecutiveFlags AlignConsecutiveAssignments;
  // The declared names of consecutive changed one-line declarations start
  // in one column, the '*' and '&' against a name moving with it.
  AlignConsecutiveFlags AlignConsecutiveDeclarations;
  // Where the backslashes that continue a changed preprocessor line go.
  EscapedNewlineStyle AlignEscapedNewlines = EscapedNewlineStyle::AsWritten;
  // Whether the unbraced body of an if (or else) and of a loop may stay on
  // the line of its head; the formatter never joins lines to put it there.
  ShortIfStyle AllowShortIfStatementsOnASingleLine = ShortIfStyle::AsWritten;
  ShortLoopStyle AllowShortLoopsOnASingleLine = ShortLoopStyle::AsWritten;
  // Which braced blocks of control statements written on one line stay
  // there: none, empty ones, or all.
  ShortBlockStyle AllowShortBlocksOnASingleLine = ShortBlockStyle::Never;
  // Which lambda bodies written on one line stay there: none, empty ones,
  // those of lambdas passed as arguments (and empty ones), or all.
  ShortLambdaStyle AllowShortLambdasOnASingleLine = ShortLambdaStyle::All;
  // A case label and the simple statement written after it on its line
  // stay together.
  bool AllowShortCaseLabelsOnASingleLine = false;
  // Empty lines right after the '{' of a block (not of a namespace) stay.
  // An enum's body written on one line may stay there; false: it is laid
  // out as a block, one enumerator per line.
  bool AllowShortEnumsOnASingleLine = true;
  bool KeepEmptyLinesAtTheStartOfBlocks = true;
  // Empty lines kept (up to MaxEmptyLinesToKeep) at the start and the end
  // of the file, where changed (KeepEmptyLines' AtStartOfFile, AtEndOfFile).
  bool KeepEmptyLinesAtStartOfFile = false;
  bool KeepEmptyLinesAtEndOfFile = false;
  // A changed last line without a line ending gets one.
  bool InsertNewlineAtEOF = false;
  // Trailing comments on consecutive changed lines line up.
  bool AlignTrailingComments = true;
  // Spaces that style files switch one by one; each names the place.
  bool SpaceAfterTemplateKeyword = true;        // template <
  bool SpaceBeforeAssignmentOperators = true;   // a = b, a += b
  bool SpaceInEmptyParentheses = false;         // f( )
  bool SpacesInCStyleCastParentheses = false;   // ( int )x
  bool SpacesInSquareBrackets = false;          // a[ i ]
  SpacesInAnglesStyle SpacesInAngles = SpacesInAnglesStyle::Never;  // < T >
  bool SpaceAfterLogicalNot = false;            // ! x
  bool SpaceBeforeCtorInitializerColon = true;  // A() : x(1)
  bool SpaceBeforeRangeBasedForLoopColon = true;  // for (auto x : v)
  bool SpaceBeforeCpp11BracedList = false;      // T x {1}
  // Braced lists without spaces inside ({1, 2}); false: { 1, 2 }.
  bool Cpp11BracedListStyle = true;

  // How a changed include block sorts: by IncludeCategories when there are
  // any (else quoted headers before angled ones), the main header first
  // (the header whose name is the file's without a suffix that
  // IncludeIsMainRegex matches at its start), then by spelling, ignoring
  // case when SortIncludesCaseInsensitive.
  std::vector<IncludeCategory> IncludeCategories;
  // Macros that make a whole statement without a ';' (OBJECT_HEADER,
  // Q_UNUSED(x)): the statement ends after the name or its arguments.
  std::vector<std::string> StatementMacros;
  // Macros (POSIX extended regular expressions matched against a name that
  // starts a line) that open and close an indented block like '{' and '}'.
  std::string MacroBlockBegin;
  std::string MacroBlockEnd;
  // Macros used as loops ("foreach (x, list) { ... }"): laid out as for.
  std::vector<std::string> ForEachMacros = {"foreach", "Q_FOREACH",
                                            "BOOST_FOREACH"};
  std::string IncludeIsMainRegex = "$";
  // Whether include blocks that only empty lines part sort apart
  // (Preserve), as one (Merge), or as one cut by an empty line wherever the
  // category's Priority changes (Regroup).
  IncludeBlocksStyle IncludeBlocks = IncludeBlocksStyle::Preserve;
  bool SortIncludesCaseInsensitive = false;

  bool operator==(const FormatStyle&) const = default;
};

// The brace flags a style's BreakBeforeBraces stands for (its BraceWrapping
// when Custom).
FormatStyle::BraceWrappingFlags braceWrappingOf(const FormatStyle& style);

// The style used when "file" finds no style file.
extern const char* const DefaultFallbackStyle;
// The help text of the -style option.
extern const char* const StyleOptionHelpDescription;

// A style that formats nothing.
FormatStyle getNoStyle();

// Fills `style` with the named preset (case-insensitive); false if unknown.
bool getPredefinedStyle(std::string_view name, FormatStyle* style);

// Resolves a style.
//   styleName: a preset name, "none", "file", or an inline mapping "{...}".
//   styleConfigDir: where "file" starts looking for ".quarn-format" /
//     "_quarn-format" (empty: the current directory), then each parent.
//   fallbackStyle: used by "file" when no style file is found.
//   code: unused, kept for callers that pass the text being formatted.
//   fileSystem: unused; style files are read from the real file system.
//   allowUnknownOptions: when false an unknown key in a style is an error.
voln::Expected<FormatStyle> getStyle(std::string_view styleName,
                                     std::string_view styleConfigDir,
                                     std::string_view fallbackStyle,
                                     std::string_view code = "",
                                     void* fileSystem = nullptr,
                                     bool allowUnknownOptions = false);

// A key that style files may hold, and whether the formatter applies it
// (otherwise it is accepted, its value checked, and it has no effect).
struct StyleKey {
  std::string_view Name;
  bool Applied = false;
};

// Every such key but BasedOnStyle and Language, applied ones first.
std::vector<StyleKey> knownStyleKeys();

// Parses the text of a style file or an inline mapping on top of `style`.
// `sourceName` names the text in error messages.
voln::Error parseConfiguration(std::string_view text, std::string_view sourceName,
                               FormatStyle* style,
                               bool allowUnknownOptions = false);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_H
