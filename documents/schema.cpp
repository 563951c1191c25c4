/*
 * Holds the constant tables that drive decoding, and the type-erased functions that reach into
 * records and lists. Each table entry is built from a member pointer, from which the value's kind,
 * the nested record's kind and the accessor all follow. A decoder asks fieldsOf for a record's
 * entries, calls Member for the address of a value, and goes through listOf when that value is a
 * list. The tables are compile-time constants, so the returned spans and references stay valid for
 * the whole run.
 */
#include "documents/schema.h"

#include <array>
#include <string>
#include <type_traits>
#include <vector>

namespace patchfold::schema {

namespace {

// Splits a member pointer type into its class and the member's type. The general form has no body,
// so anything but a member pointer fails to compile.
template <typename>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

// Each member gets its own instantiation, which lets a Field hold a plain function pointer. The
// cast is unchecked: the record must really be of the member's class.
template <auto M>
void* member(void* record) {
  return &(static_cast<typename MemberOf<decltype(M)>::Class*>(record)->*M);
}

// The record kind of each C++ record type.
template <typename T>
constexpr Record recordOf() {
  if constexpr (std::is_same_v<T, Diagnostic>) return Record::Diagnostic;
  else if constexpr (std::is_same_v<T, DiagnosticMessage>) return Record::Message;
  else if constexpr (std::is_same_v<T, Replacement>) return Record::Replacement;
  else if constexpr (std::is_same_v<T, FileByteRange>) return Record::Range;
  else static_assert(!sizeof(T), "not a nested record");
}

// Void marks a type that is not a list; field tests for it to tell a list from a nested mapping.
template <typename>
struct ListElement {
  using Type = void;
};
template <typename T>
struct ListElement<std::vector<T>> {
  using Type = T;
};
template <typename T, unsigned N>
struct ListElement<voln::SmallVector<T, N>> {
  using Type = T;
};

// The field for member M, its kind told by the member's type, so that the
// table cannot pair a key with a member of another kind.
template <auto M>
constexpr Field field(const char* key, bool required) {
  using T = typename MemberOf<decltype(M)>::Type;
  using Element = typename ListElement<T>::Type;
  // For example, Notes is a SmallVector of DiagnosticMessage and becomes a List of Message, while
  // MainMessage is a single DiagnosticMessage and becomes a Mapping of Message. For strings,
  // numbers and levels the element kind is only a filler. A member type that fits no branch ends
  // in recordOf, which refuses to compile.
  if constexpr (std::is_same_v<T, voln::RunString>)
    return {key, Value::String, required, Record::Diagnostic, &member<M>};
  else if constexpr (std::is_same_v<T, uint32_t>)
    return {key, Value::Number, required, Record::Diagnostic, &member<M>};
  else if constexpr (std::is_same_v<T, Diagnostic::Level>)
    return {key, Value::Level, required, Record::Diagnostic, &member<M>};
  else if constexpr (std::is_same_v<T, quarn::tooling::FixMap>)
    return {key, Value::Fix, required, Record::Replacement, &member<M>};
  else if constexpr (!std::is_void_v<Element>)
    return {key, Value::List, required, recordOf<Element>(), &member<M>};
  else
    return {key, Value::Mapping, required, recordOf<T>(), &member<M>};
}

constexpr bool kRequired = true;
constexpr bool kOptional = false;

constexpr std::array kDiagnosticsDocument = {
    field<&DiagnosticsDocument::MainSourceFile>("MainSourceFile", kRequired),
    field<&DiagnosticsDocument::Diagnostics>("Diagnostics", kRequired),
};
constexpr std::array kReplacementsDocument = {
    field<&ReplacementsDocument::MainSourceFile>("MainSourceFile", kRequired),
    field<&ReplacementsDocument::Replacements>("Replacements", kRequired),
};
// DiagnosticName must stay ahead of the messages: mapFix names the diagnostic in a conflict by
// what has been read so far. The key DiagnosticMessage fills the member MainMessage.
constexpr std::array kDiagnostic = {
    field<&Diagnostic::DiagnosticName>("DiagnosticName", kRequired),
    field<&Diagnostic::MainMessage>("DiagnosticMessage", kRequired),
    field<&Diagnostic::Notes>("Notes", kOptional),
    field<&Diagnostic::DiagnosticLevel>("Level", kOptional),
    field<&Diagnostic::BuildDirectory>("BuildDirectory", kOptional),
};
// The key Replacements appears here as well as at the root of a replacements document, but here it
// is folded into FixesByFile instead of being kept as a list.
constexpr std::array kMessage = {
    field<&DiagnosticMessage::Message>("Message", kRequired),
    field<&DiagnosticMessage::FilePath>("FilePath", kOptional),
    field<&DiagnosticMessage::FileOffset>("FileOffset", kOptional),
    field<&DiagnosticMessage::FixesByFile>("Replacements", kRequired),
    field<&DiagnosticMessage::Ranges>("Ranges", kOptional),
};
constexpr std::array kReplacement = {
    field<&Replacement::FilePath>("FilePath", kRequired),
    field<&Replacement::Offset>("Offset", kRequired),
    field<&Replacement::Length>("Length", kRequired),
    field<&Replacement::ReplacementText>("ReplacementText", kRequired),
};
constexpr std::array kRange = {
    field<&FileByteRange::FilePath>("FilePath", kRequired),
    field<&FileByteRange::FileOffset>("FileOffset", kRequired),
    field<&FileByteRange::Length>("Length", kRequired),
};

// Only the two longest tables are checked; the others have at most four fields. A ninth field
// would need a wider set of bits in the decoder.
static_assert(kDiagnostic.size() <= 8 && kMessage.size() <= 8,
              "a decoder keeps the fields it saw in eight bits");

constexpr std::array kLevels = {
    LevelName{"Warning", Diagnostic::Warning},
    LevelName{"Error", Diagnostic::Error},
    LevelName{"Remark", Diagnostic::Remark},
};

// The lambdas capture nothing, so they convert to plain function pointers. The index given to At
// must be below Size, and a record's address holds only until the list next reallocates.
template <typename List>
constexpr ListAccess access() {
  return {
      [](const void* list) { return static_cast<const List*>(list)->size(); },
      [](void* list, size_t count) { static_cast<List*>(list)->reserve(count); },
      [](void* list, size_t count) { static_cast<List*>(list)->resize(count); },
      [](void* list, size_t index) -> void* {
        return &(*static_cast<List*>(list))[index];
      },
      [](void* list) -> void* {
        return &static_cast<List*>(list)->emplace_back();
      },
  };
}

// Each kind of record is kept in one kind of list.
using DiagnosticList = std::vector<Diagnostic>;
using MessageList = voln::SmallVector<DiagnosticMessage, 1>;
using ReplacementList = std::vector<Replacement>;
using RangeList = voln::SmallVector<FileByteRange, 1>;
// listOf chooses by element kind alone and its functions cast blindly. If Notes became a
// std::vector, the code would still compile without these checks but treat it as a SmallVector.
static_assert(std::is_same_v<decltype(DiagnosticsDocument::Diagnostics),
                             DiagnosticList>);
static_assert(std::is_same_v<decltype(Diagnostic::Notes), MessageList>);
// mapFix also passes its own std::vector of replacements through this access, so a change of
// container must reach it too.
static_assert(std::is_same_v<decltype(ReplacementsDocument::Replacements),
                             ReplacementList>);
static_assert(std::is_same_v<decltype(DiagnosticMessage::Ranges), RangeList>);

constexpr ListAccess kDiagnostics = access<DiagnosticList>();
constexpr ListAccess kMessages = access<MessageList>();
constexpr ListAccess kReplacements = access<ReplacementList>();
constexpr ListAccess kRanges = access<RangeList>();

}  // namespace

std::span<const Field> fieldsOf(Record record) {
  switch (record) {
    case Record::DiagnosticsDocument: return kDiagnosticsDocument;
    case Record::ReplacementsDocument: return kReplacementsDocument;
    case Record::Diagnostic: return kDiagnostic;
    case Record::Message: return kMessage;
    case Record::Replacement: return kReplacement;
    case Record::Range: return kRange;
  }
  // Reached only by a value outside the enumeration; a decoder then sees a record without fields.
  return {};
}

const ListAccess& listOf(Record element) {
  switch (element) {
    case Record::Diagnostic: return kDiagnostics;
    case Record::Message: return kMessages;
    case Record::Range: return kRanges;
    // Serves Replacement, but also the two document kinds, which no list holds; callers must pass
    // the kind of a list's element.
    default: return kReplacements;
  }
}

std::span<const LevelName> levelNames() { return kLevels; }

// Returns the first List field's key, so DiagnosticsDocument gives "Diagnostics". A Fix field does
// not count as a list, and a record without a list, such as Range, gives an empty key.
std::string_view listKeyOf(Record document) {
  for (const Field& f : fieldsOf(document))
    if (f.Kind == Value::List) return f.Key;
  return "";
}

}  // namespace patchfold::schema
