/*
 * Decodes YAML mappings into records by walking the schema's field table: mapRecord takes the
 * fields in table order, mapValue picks a reader by the field's kind, and nested mappings and
 * lists come back to mapRecord. Records travel as void pointers, so the record kind passed along
 * must match the object's real type; nothing checks it here. Two thread-local variables carry the
 * description file and the current diagnostic's name down to mapFix, which prints them under a fix
 * conflict. Both are put back when their scope ends.
 */
#include "documents/mapping.h"

#include <string>
#include <vector>

#include "documents/schema.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

using schema::Field;
using schema::Record;
using schema::Value;
using voln::yaml::IO;

void mapRecord(IO& io, Record kind, void* record);

template <typename T>
void mapScalar(IO& io, T& value) {
  voln::yaml::StringRef text;
  io.scalarText(text, voln::yaml::QuotingType::None);
  voln::yaml::StringRef problem =
      voln::yaml::ScalarTraits<T>::input(text, io.getContext(), value);
  // An empty text means the scalar was accepted. A refused one is only recorded, and the remaining
  // fields are still decoded.
  if (!problem.empty()) io.recordError(problem);
}

void mapString(IO& io, voln::RunString& value) {
  voln::yaml::StringRef text;
  io.scalarText(text, voln::yaml::QuotingType::None);
  value = text;
}

void mapLevel(IO& io, Diagnostic::Level& level) {
  // Stored before any name is compared, so a name outside the table leaves Warning rather than
  // what the record held.
  level = Diagnostic::Warning;
  io.beginEnumeration();
  for (const schema::LevelName& name : schema::levelNames())
    if (io.matchEnumerationName(name.Name, false)) level = name.Level;
  io.endEnumeration();
}

// Each element is decoded into a default-constructed record.
void mapSequence(IO& io, Record element, void* list) {
  const schema::ListAccess& access = schema::listOf(element);
  unsigned count = io.beginSequence();
  access.Reserve(list, access.Size(list) + count);
  for (unsigned i = 0; i < count; ++i) {
    void* token = nullptr;
    if (!io.preflightElement(i, token)) continue;
    // Element i goes to index i, not to the end, so the list must come in empty or its old records
    // are decoded over. If element 1 is passed over and element 2 is not, the list grows to 3 and
    // index 1 stays a default record.
    if (access.Size(list) < i + 1) access.Resize(list, i + 1);
    io.beginMapping();
    mapRecord(io, element, access.At(list, i));
    io.endMapping();
    io.postflightElement(token);
  }
  io.endSequence();
}

// The listed replacements join the message's fix in list order. The list
// itself is dropped; one per thread is reused rather than one allocated for
// every message.
// Where the fix being read comes from, for its conflict messages.
thread_local std::string_view decodedFile;
thread_local const voln::RunString* decodedDiagnostic = nullptr;

void mapFix(IO& io, quarn::tooling::FixMap& fixes) {
  // Sharing one list is possible because a replacement has no fix among its fields, so mapFix is
  // not entered again while the list is in use.
  thread_local std::vector<Replacement> listed;
  // With three records left over and one listed now, the size check in mapSequence would skip the
  // resize, and two old replacements would join this fix.
  listed.clear();
  mapSequence(io, Record::Replacement, &listed);
  for (Replacement& r : listed) {
    // The entry is looked up before r is moved from, while its FilePath is still intact.
    Replacements& fix = fixes[r.FilePath];
    voln::Error refused = fix.add(std::move(r));
    if (!refused) continue;
    void* context = io.getContext();
    voln::raw_ostream& messages =
        context ? *static_cast<voln::raw_ostream*>(context) : voln::errs();
    messages << "Fix conflicts with existing fix: "
             << voln::toString(std::move(refused)) << "\n";
    // With file a.yaml and name check the second line is "  in a.yaml (check)"; with the file
    // alone it is "  in a.yaml"; with neither there is no second line.
    bool named = decodedDiagnostic && !decodedDiagnostic->empty();
    if (!decodedFile.empty())
      messages << "  in " << decodedFile
               << (named ? " (" + *decodedDiagnostic + ")" : std::string()) << "\n";
    else if (named)
      messages << "  in the diagnostic " << *decodedDiagnostic << "\n";
  }
  listed.clear();
}

void mapValue(IO& io, const Field& field, void* value) {
  switch (field.Kind) {
    case Value::String:
      mapString(io, *static_cast<voln::RunString*>(value));
      break;
    case Value::Number:
      mapScalar(io, *static_cast<uint32_t*>(value));
      break;
    case Value::Level:
      mapLevel(io, *static_cast<Diagnostic::Level*>(value));
      break;
    case Value::Mapping:
      io.beginMapping();
      mapRecord(io, field.Element, value);
      io.endMapping();
      break;
    case Value::List:
      mapSequence(io, field.Element, value);
      break;
    case Value::Fix:
      mapFix(io, *static_cast<quarn::tooling::FixMap*>(value));
      break;
  }
}

// Reads into the fresh record's own fields: staging them and moving a built
// record in costs a move of every string, for every record.
void mapRecord(IO& io, Record kind, void* record) {
  // The schema reads a diagnostic's name before its messages.
  const voln::RunString* outerDiagnostic = decodedDiagnostic;
  // The address is kept, not the text: the name is read by the loop below, and a conflict deeper
  // down then sees it filled.
  if (kind == Record::Diagnostic)
    decodedDiagnostic = &static_cast<Diagnostic*>(record)->DiagnosticName;
  // Restoring on every exit keeps the pointer from outliving the record it points into.
  struct Restore {
    const voln::RunString* saved;
    ~Restore() { decodedDiagnostic = saved; }
  } restore{outerDiagnostic};
  for (const Field& field : schema::fieldsOf(kind)) {
    void* value = field.Member(record);
    // An optional list left empty need not be written.
    if (field.Kind == Value::List && !field.Required &&
        io.skipsEmptySequences() &&
        schema::listOf(field.Element).Size(value) == 0)
      continue;
    bool useDefault = false;
    void* token = nullptr;
    // On false the member keeps the value it had, which is how an absent optional key yields its
    // default.
    if (io.preflightKey(field.Key.data(), field.Required, false, useDefault, token)) {
      mapValue(io, field, value);
      io.postflightKey(token);
    }
  }
}

}  // namespace

// Only the view is stored, so the file name must outlive this object. Nested objects must end in
// reverse order, on the thread that made them.
FixConflictOrigin::FixConflictOrigin(std::string_view descriptionFile)
    : previous_(decodedFile) {
  decodedFile = descriptionFile;
}

FixConflictOrigin::~FixConflictOrigin() { decodedFile = previous_; }

void mapReplacement(IO& io, Replacement& replacement) {
  mapRecord(io, Record::Replacement, &replacement);
}

void mapFileByteRange(IO& io, FileByteRange& range) {
  mapRecord(io, Record::Range, &range);
}

void mapDiagnosticMessage(IO& io, DiagnosticMessage& message) {
  mapRecord(io, Record::Message, &message);
}

void mapDiagnostic(IO& io, Diagnostic& diagnostic) {
  mapRecord(io, Record::Diagnostic, &diagnostic);
}

// DescriptionFile is not in the schema, so decoding leaves it untouched, here and in a diagnostics
// document.
void mapReplacementsDocument(IO& io, ReplacementsDocument& doc) {
  mapRecord(io, Record::ReplacementsDocument, &doc);
}

void mapDiagnosticsDocument(IO& io, DiagnosticsDocument& doc) {
  mapRecord(io, Record::DiagnosticsDocument, &doc);
}

}  // namespace patchfold
