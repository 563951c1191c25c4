/*
 * Holds a table of style options and the form each value must have, and checks parsed YAML nodes
 * against it. A caller looks up an option with findAcceptedKey and passes the result to
 * checkAcceptedValue, which walks the node by its Rule through check and checkMapping. Checking
 * stops at the first mismatch, which is described in the caller's ValueFault using text built from
 * the same Rule, so messages and accepted forms stay in step. Values are only validated here, not
 * converted or stored.
 */
#include "platform/quarn/format/style_keys.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarn::format {

namespace {

using voln::yaml::Node;

// Selects the branch taken in both check and describe; a new enumerator needs a case in each, or
// check would accept every value for it.
enum class Kind : uint8_t {
  Bool,
  Unsigned,
  Int,
  String,      // any scalar, regular expressions included
  List,        // a sequence of scalars
  Enum,        // one of Words (or true/false when AlsoBool)
  Map,         // a mapping of Fields
  ListOfMaps,  // a sequence of mappings of Fields
  EnumOrMap,   // Enum, or the newer Map form
};

// Rule and Field refer to each other: a Rule views an array of Fields, and each Field holds a Rule
// by value. That is how a mapping describes the values inside it.
struct Field;

// The tables initialise this by position, so the member order matters. Members left out keep their
// defaults, which is why a plain kind needs only its first member.
struct Rule {
  Kind K = Kind::String;
  // Read for Enum and EnumOrMap only. It is a view, so the array behind it must have static
  // storage.
  std::span<const std::string_view> Words = {};
  bool AlsoBool = false;
  // Read for Map, ListOfMaps and EnumOrMap; likewise only a view of a static table.
  std::span<const Field> Fields = {};
};

struct Field {
  std::string_view Name;
  Rule R;
};

constexpr Rule kBool{Kind::Bool};
constexpr Rule kUnsigned{Kind::Unsigned};
constexpr Rule kInt{Kind::Int};
constexpr Rule kString{Kind::String};
constexpr Rule kList{Kind::List};

using W = const std::string_view;

// Spelling and case in these arrays are exactly what a style file must use, and their order is the
// order shown in error messages.
W kInsertTrailingCommas[] = {"None", "Wrapped"};
W kAlignConsecutive[] = {"None", "Consecutive", "AcrossEmptyLines",
                         "AcrossComments", "AcrossEmptyLinesAndComments"};
W kArrayOfStructures[] = {"None", "Left", "Right"};
W kQualifierAlignment[] = {"Leave", "Left", "Right", "Custom"};
W kPointerQualifiers[] = {"Default", "Before", "After", "Both"};
W kIndentExternBlock[] = {"AfterExternBlock", "NoIndent", "Indent"};
W kLambdaBody[] = {"Signature", "OuterScope"};
W kEmptyLineAfterAccess[] = {"Never", "Leave", "Always"};
W kEmptyLineBeforeAccess[] = {"Never", "Leave", "LogicalBlock", "Always"};
W kDefinitionBlocks[] = {"Leave", "Always", "Never"};
W kAfterControlStatement[] = {"Never", "MultiLine", "Always"};
W kJavaScriptQuotes[] = {"Leave", "Single", "Double"};
W kSortJavaStaticImport[] = {"Before", "After"};
W kObjCProtocolList[] = {"Auto", "Always", "Never"};
W kBreakAfterAttributes[] = {"Always", "Leave", "Never"};
W kInlineAsmColon[] = {"Never", "OnlyMultiline", "Always"};
W kRequiresClausePosition[] = {"OwnLine", "WithPreceding", "WithFollowing",
                               "SingleLine"};
W kRequiresExpression[] = {"OuterScope", "Keyword"};
W kMainIncludeChar[] = {"Quote", "AngleBracket", "Any"};
W kNoexceptBreak[] = {"Never", "OnlyWithParen", "Always"};
W kNamespaceBodyEmptyLines[] = {"Never", "Always", "Leave"};
W kLanguages[] = {"None", "Cpp", "CSharp", "Java", "JavaScript", "Json",
                  "ObjC", "Proto", "TableGen", "TextProto"};

// The Rule keeps a view of the names, so pass a named static array, not a temporary. With alsoBool
// set, the spellings accepted by isBool pass as well as the words.
constexpr Rule words(std::span<const std::string_view> names,
                     bool alsoBool = false) {
  return Rule{Kind::Enum, names, alsoBool};
}

// AfterControlStatement is the one field here that is not a plain boolean: it takes Never,
// MultiLine or Always, and also true or false.
constexpr Field kBraceWrapping[] = {
    {"AfterCaseLabel", kBool},
    {"AfterClass", kBool},
    {"AfterControlStatement", words(kAfterControlStatement, true)},
    {"AfterEnum", kBool},
    {"AfterFunction", kBool},
    {"AfterNamespace", kBool},
    {"AfterObjCDeclaration", kBool},
    {"AfterStruct", kBool},
    {"AfterUnion", kBool},
    {"AfterExternBlock", kBool},
    {"BeforeCatch", kBool},
    {"BeforeElse", kBool},
    {"BeforeLambdaBody", kBool},
    {"BeforeWhile", kBool},
    {"IndentBraces", kBool},
    {"SplitEmptyFunction", kBool},
    {"SplitEmptyRecord", kBool},
    {"SplitEmptyNamespace", kBool},
};
constexpr Field kSpaceBeforeParensOptions[] = {
    {"AfterControlStatements", kBool},
    {"AfterForeachMacros", kBool},
    {"AfterFunctionDeclarationName", kBool},
    {"AfterFunctionDefinitionName", kBool},
    {"AfterIfMacros", kBool},
    {"AfterOverloadedOperator", kBool},
    {"AfterRequiresInClause", kBool},
    {"AfterRequiresInExpression", kBool},
    {"AfterPlacementOperator", kBool},
    {"BeforeNonEmptyParentheses", kBool},
};
// The two limits differ in sign: -1 passes for Maximum but is refused for Minimum.
constexpr Field kLineCommentPrefix[] = {
    {"Minimum", kUnsigned},
    {"Maximum", kInt},
};
constexpr Field kIncludeCategory[] = {
    {"Regex", kString},
    {"Priority", kInt},
    {"SortPriority", kInt},
    {"CaseSensitive", kBool},
};
constexpr Field kRawStringFormat[] = {
    {"Language", words(kLanguages)},
    {"Delimiters", kList},
    {"EnclosingFunctions", kList},
    {"CanonicalDelimiter", kString},
    {"BasedOnStyle", kString},
};
constexpr Field kKeepEmptyLines[] = {
    {"AtEndOfFile", kBool},
    {"AtStartOfBlock", kBool},
    {"AtStartOfFile", kBool},
};
// All six are signed, so a value such as -1 passes.
constexpr Field kIntegerLiteralSeparator[] = {
    {"Binary", kInt},  {"BinaryMinDigits", kInt},
    {"Decimal", kInt}, {"DecimalMinDigits", kInt},
    {"Hex", kInt},     {"HexMinDigits", kInt},
};
// Used through map(), so this option has no single-word or boolean form, unlike the options that
// share kAlignConsecutive_.
constexpr Field kShortCaseStatements[] = {
    {"Enabled", kBool},
    {"AcrossEmptyLines", kBool},
    {"AcrossComments", kBool},
    {"AlignCaseColons", kBool},
};
constexpr Field kAlignConsecutiveFields[] = {
    {"Enabled", kBool},
    {"AcrossEmptyLines", kBool},
    {"AcrossComments", kBool},
    {"AlignCompound", kBool},
    {"AlignFunctionPointers", kBool},
    {"PadOperators", kBool},
};

constexpr Rule map(std::span<const Field> fields) {
  return Rule{Kind::Map, {}, false, fields};
}
// Accepts three forms: a word such as AcrossComments, a boolean, or a mapping such as {Enabled:
// true, PadOperators: false}.
constexpr Rule kAlignConsecutive_{Kind::EnumOrMap, kAlignConsecutive, true,
                                  kAlignConsecutiveFields};

}  // namespace

// Declared outside the unnamed namespace because the externally visible functions below use it in
// their signatures. It has the same shape as Field, but describes a top-level option.
struct AcceptedKey {
  std::string_view Name;
  Rule R;
};

namespace {

// Grouped as the style-file documentation groups them.
constexpr AcceptedKey kAcceptedKeys[] = {
    // Layout of text.
    {"IndentCaseBlocks", kBool},
    {"IndentExternBlock", words(kIndentExternBlock, true)},
    {"IndentRequires", kBool},
    {"LambdaBodyIndentation", words(kLambdaBody)},
    {"EmptyLineAfterAccessModifier", words(kEmptyLineAfterAccess)},
    {"EmptyLineBeforeAccessModifier", words(kEmptyLineBeforeAccess)},
    {"SeparateDefinitionBlocks", words(kDefinitionBlocks)},
    // Braces.
    {"BraceWrapping", map(kBraceWrapping)},
    {"InsertTrailingCommas", words(kInsertTrailingCommas)},
    // Breaking long lines.
    {"ExperimentalAutoDetectBinPacking", kBool},
    {"BreakBeforeConceptDeclarations", kBool},
    {"BreakStringLiterals", kBool},
    {"ReflowComments", kBool},
    {"PenaltyBreakComment", kUnsigned},
    {"PenaltyBreakString", kUnsigned},
    {"PenaltyIndentedWhitespace", kUnsigned},
    // Alignment.
    {"AlignConsecutiveAssignments", kAlignConsecutive_},
    {"AlignConsecutiveBitFields", kAlignConsecutive_},
    {"AlignConsecutiveDeclarations", kAlignConsecutive_},
    {"AlignConsecutiveMacros", kAlignConsecutive_},
    {"AlignArrayOfStructures", words(kArrayOfStructures)},
    {"QualifierAlignment", words(kQualifierAlignment)},
    {"QualifierOrder", kList},
    // Spaces.
    {"SpacesInContainerLiterals", kBool},
    {"SpaceBeforeParensOptions", map(kSpaceBeforeParensOptions)},
    {"SpaceAroundPointerQualifiers", words(kPointerQualifiers)},
    {"SpacesInLineCommentPrefix", map(kLineCommentPrefix)},
    // Includes and using-declarations.
    {"IncludeCategories", Rule{Kind::ListOfMaps, {}, false, kIncludeCategory}},
    {"IncludeIsMainSourceRegex", kString},
    // Macros known by name.
    {"ForEachMacros", kList},
    {"IfMacros", kList},
    {"StatementMacros", kList},
    {"StatementAttributeLikeMacros", kList},
    {"NamespaceMacros", kList},
    {"TypenameMacros", kList},
    {"WhitespaceSensitiveMacros", kList},
    {"AttributeMacros", kList},
    // Other languages.
    {"JavaImportGroups", kList},
    {"JavaScriptQuotes", words(kJavaScriptQuotes)},
    {"JavaScriptWrapImports", kBool},
    {"BreakAfterJavaFieldAnnotations", kBool},
    {"SortJavaStaticImport", words(kSortJavaStaticImport)},
    {"ObjCBreakBeforeNestedBlockParam", kBool},
    {"ObjCSpaceAfterProperty", kBool},
    {"ObjCSpaceBeforeProtocolList", kBool},
    {"ObjCBinPackProtocolList", words(kObjCProtocolList)},
    {"ObjCBlockIndentWidth", kUnsigned},
    {"RawStringFormats", Rule{Kind::ListOfMaps, {}, false, kRawStringFormat}},
    // Newer style files.
    {"InsertBraces", kBool},
    {"RemoveSemicolon", kBool},
    {"RemoveBracesVOLN", kBool},
    {"BreakArrays", kBool},
    {"SkipMacroDefinitionBody", kBool},
    {"IndentRequiresClause", kBool},
    {"BreakAfterAttributes", words(kBreakAfterAttributes)},
    {"BreakBeforeInlineASMColon", words(kInlineAsmColon)},
    {"RequiresClausePosition", words(kRequiresClausePosition)},
    {"RequiresExpressionIndentation", words(kRequiresExpression)},
    {"MainIncludeChar", words(kMainIncludeChar)},
    {"AllowBreakBeforeNoexceptSpecifier", words(kNoexceptBreak)},
    {"WrapNamespaceBodyWithEmptyLines", words(kNamespaceBodyEmptyLines)},
    {"Macros", kList},
    {"KeepEmptyLines", map(kKeepEmptyLines)},
    {"IntegerLiteralSeparator", map(kIntegerLiteralSeparator)},
    {"AlignConsecutiveShortCaseStatements", map(kShortCaseStatements)},
};

// Accepts three capitalisations of each word. Others, such as "tRUE", and alternatives such as
// "yes" or "on" are refused.
bool isBool(std::string_view text) {
  return text == "true" || text == "True" || text == "TRUE" ||
         text == "false" || text == "False" || text == "FALSE";
}

// Accepts decimal digits only, so "0x10", "1.5" and an empty text fail.
bool isInteger(std::string_view text, bool allowSign) {
  // The sign is removed before the length is tested, so "-123456789" passes with nine digits,
  // while a lone "-" becomes empty and fails.
  if (allowSign && !text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  // Nine digits give at most 999999999, which fits a 32-bit int, so no overflow test is needed.
  // Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Gives "Before, After" for two names. The separator depends on the text so far being non-empty,
// so the first name must not be empty.
std::string joined(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string fieldNames(std::span<const Field> fields) {
  std::string text;
  for (const Field& field : fields) {
    if (!text.empty()) text += ", ";
    text += field.Name;
  }
  return text;
}

// Builds the expectation shown to the user from the rule itself. For InsertTrailingCommas it gives
// "allowed values: None, Wrapped".
std::string describe(const Rule& rule) {
  switch (rule.K) {
    case Kind::Bool:
      return "expected true or false";
    case Kind::Unsigned:
      return "expected an unsigned decimal integer";
    case Kind::Int:
      return "expected a decimal integer";
    case Kind::String:
      return "expected a single value";
    case Kind::List:
      return "expected a list such as [A, B]";
    case Kind::Enum:
    case Kind::EnumOrMap:
      return "allowed values: " + joined(rule.Words) +
             (rule.AlsoBool ? " (or true, false)" : "") +
             (rule.K == Kind::EnumOrMap
                  ? "; or a mapping of " + fieldNames(rule.Fields)
                  : "");
    case Kind::Map:
      return "expected a mapping of " + fieldNames(rule.Fields);
    case Kind::ListOfMaps:
      return "expected a list of mappings of " + fieldNames(rule.Fields);
  }
  // Every enumerator returns above, so this serves only a value outside the enumeration. Leaving
  // out a default case lets compilers warn when a new Kind is not handled.
  return "";
}

// Always returns false, so callers can write "condition || fail(...)" and the fault is filled in
// only when the condition does not hold. UnknownKey is left as it was.
bool fail(const Node& at, std::string_view option, const Rule& rule,
          ValueFault* fault) {
  fault->At = &at;
  fault->Option = std::string(option);
  fault->Expected = describe(rule);
  return false;
}

// Declared ahead because check and checkMapping call each other. The field tables contain no
// mapping rules themselves, so the recursion ends one level down.
bool check(const Rule& rule, std::string_view option, const Node& value,
           ValueFault* fault);

// Reads only the rule's Fields, not its Kind, so Map, EnumOrMap and ListOfMaps can all pass their
// own rule unchanged. If the value is not a mapping, the message then describes the full set of
// forms that rule allows.
bool checkMapping(const Rule& rule, std::string_view option,
                  const Node& value, ValueFault* fault) {
  if (value.NodeKind != Node::Kind::Mapping)
    return fail(value, option, rule, fault);
  // Entries are checked in order up to the first fault. An empty mapping passes, and a repeated
  // key is checked each time, not rejected.
  for (unsigned i = 0; i < value.EntryCount; ++i) {
    const Node& key = *value.Entries[i].Key;
    const Field* field = nullptr;
    // Names are unique within each table, so running on past a match cannot change the result.
    for (const Field& f : rule.Fields)
      if (f.Name == key.Text) field = &f;
    // Nested faults carry a dotted name, such as "BraceWrapping.AfterClass".
    std::string inner = std::string(option) + "." + std::string(key.Text);
    if (!field) {
      // An unknown key is reported at the key, under the name of the enclosing option, with the
      // permitted keys listed. UnknownKey lets the caller tell this from a bad value.
      fault->At = &key;
      fault->Option = std::string(option);
      fault->Expected = "allowed keys: " + fieldNames(rule.Fields);
      fault->UnknownKey = true;
      return false;
    }
    Node missing;
    missing.Line = key.Line;
    missing.Column = key.Column;
    const Node& fieldValue =
        value.Entries[i].Value ? *value.Entries[i].Value : missing;
    if (!check(field->R, inner, fieldValue, fault)) return false;
  }
  return true;
}

// Returns true without touching the fault when the value fits; each false return has filled it in
// first.
bool check(const Rule& rule, std::string_view option, const Node& value,
           ValueFault* fault) {
  bool scalar = value.NodeKind == Node::Kind::Scalar;
  switch (rule.K) {
    case Kind::Bool:
      return (scalar && isBool(value.Text)) || fail(value, option, rule, fault);
    case Kind::Unsigned:
      return (scalar && isInteger(value.Text, false)) ||
             fail(value, option, rule, fault);
    case Kind::Int:
      return (scalar && isInteger(value.Text, true)) ||
             fail(value, option, rule, fault);
    case Kind::String:
      // Content is not examined, so a malformed regular expression passes this check.
      return scalar || fail(value, option, rule, fault);
    case Kind::List:
      if (value.NodeKind != Node::Kind::Sequence)
        return fail(value, option, rule, fault);
      // An empty list passes. A nested list or mapping fails, and the fault is placed on that
      // element, not on the whole list.
      for (unsigned i = 0; i < value.ItemCount; ++i)
        if (value.Items[i]->NodeKind != Node::Kind::Scalar)
          return fail(*value.Items[i], option, rule, fault);
      return true;
    case Kind::EnumOrMap:
      // Only a mapping takes the newer form. Anything else falls through to the word check, where
      // a sequence fails with a message naming both forms.
      if (value.NodeKind == Node::Kind::Mapping)
        return checkMapping(rule, option, value, fault);
      [[fallthrough]];
    case Kind::Enum:
      if (scalar) {
        if (rule.AlsoBool && isBool(value.Text)) return true;
        // Comparison is exact and case-sensitive: "Left" matches, "left" does not.
        for (std::string_view word : rule.Words)
          if (value.Text == word) return true;
      }
      return fail(value, option, rule, fault);
    case Kind::Map:
      return checkMapping(rule, option, value, fault);
    case Kind::ListOfMaps:
      if (value.NodeKind != Node::Kind::Sequence)
        return fail(value, option, rule, fault);
      // Items share the option name without an index, so a bad Priority in any item is reported as
      // "IncludeCategories.Priority"; the node position tells which one.
      for (unsigned i = 0; i < value.ItemCount; ++i)
        if (!checkMapping(rule, option, *value.Items[i], fault)) return false;
      return true;
  }
  return true;
}

}  // namespace

// Matches the exact name by linear scan and returns null for an unknown one, which the caller must
// test before using the result. The pointer refers to the static table, so it stays valid and must
// not be freed.
const AcceptedKey* findAcceptedKey(std::string_view name) {
  for (const AcceptedKey& key : kAcceptedKeys)
    if (key.Name == name) return &key;
  return nullptr;
}

// Names come in table order, not sorted. The views refer to string literals, so they remain valid
// after the vector is gone.
std::vector<std::string_view> acceptedKeyNames() {
  std::vector<std::string_view> names;
  for (const AcceptedKey& key : kAcceptedKeys) names.push_back(key.Name);
  return names;
}

// The name serves only as the label in the fault and is not compared with the key's own name, so
// the caller must pass a matching pair.
bool checkAcceptedValue(const AcceptedKey& key, std::string_view name,
                        const Node& value, ValueFault* fault) {
  return check(key.R, name, value, fault);
}

}  // namespace quarn::format
