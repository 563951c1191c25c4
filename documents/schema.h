// The schema of description documents: for each record, its keys in the
// order they are decoded, the kind of each key's value, and whether the key
// is required. Both decoders follow it: the mapping functions over the YAML
// reader (mapping.h) and the decoder over the scanner's events
// (event_decoding.h), so the two cannot disagree about what a document is.
#ifndef PATCHFOLD_DOCUMENTS_SCHEMA_H
#define PATCHFOLD_DOCUMENTS_SCHEMA_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "documents/records.h"

namespace patchfold::schema {

enum class Record : uint8_t {
  DiagnosticsDocument,
  ReplacementsDocument,
  Diagnostic,
  Message,      // DiagnosticMessage
  Replacement,
  Range,        // FileByteRange
};

enum class Value : uint8_t {
  String,   // a voln::RunString
  Number,   // a uint32_t, decimal
  Level,    // a Diagnostic::Level by name; any other name keeps Warning
  Mapping,  // one nested record of kind `Element`
  List,     // a sequence of records of kind `Element`, kept in order
  // A sequence of replacements folded, in order, into a message's fix
  // (FixesByFile); one that collides with an earlier one is refused.
  Fix,
};

struct Field {
  std::string_view Key;  // a literal: NUL-terminated
  Value Kind;
  bool Required;
  Record Element;  // Mapping, List and Fix: the kind of the nested records
  // The field's member in a record of its kind.
  void* (*Member)(void* record);
};

// The fields of `record`, at most eight, in decoding order.
std::span<const Field> fieldsOf(Record record);

// The list that a List field holds, as records of kind `element`
// (Diagnostic, Message, Replacement or Range) are kept there.
struct ListAccess {
  size_t (*Size)(const void* list);
  void (*Reserve)(void* list, size_t count);
  void (*Resize)(void* list, size_t count);  // default records added
  void* (*At)(void* list, size_t index);
  void* (*Append)(void* list);  // a default record, grown geometrically
};
const ListAccess& listOf(Record element);

// The names of the diagnostic levels, matched exactly.
struct LevelName {
  const char* Name;
  Diagnostic::Level Level;
};
std::span<const LevelName> levelNames();

// The key of a document record's list (its Diagnostics or Replacements).
std::string_view listKeyOf(Record document);

}  // namespace patchfold::schema

#endif  // PATCHFOLD_DOCUMENTS_SCHEMA_H
