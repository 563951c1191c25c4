#include "documents/mapping.h"

#include <string>
#include <vector>

#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

using voln::yaml::IO;

template <typename T>
void mapScalar(IO& io, T& value) {
  voln::yaml::StringRef text;
  io.scalarText(text, voln::yaml::QuotingType::None);
  voln::yaml::StringRef problem =
      voln::yaml::ScalarTraits<T>::input(text, io.getContext(), value);
  if (!problem.empty()) io.recordError(problem);
}

template <typename T>
void mapScalarKey(IO& io, const char* key, bool required, T& value) {
  bool useDefault = false;
  void* token = nullptr;
  if (io.preflightKey(key, required, false, useDefault, token)) {
    mapScalar(io, value);
    io.postflightKey(token);
  }
}

// Each element is decoded into a default-constructed record.
template <typename List, typename Map>
void mapSequence(IO& io, List& list, Map mapElement) {
  unsigned count = io.beginSequence();
  list.reserve(list.size() + count);
  for (unsigned i = 0; i < count; ++i) {
    void* token = nullptr;
    if (!io.preflightElement(i, token)) continue;
    if (list.size() < i + 1) list.resize(i + 1);
    io.beginMapping();
    mapElement(io, list[i]);
    io.endMapping();
    io.postflightElement(token);
  }
  io.endSequence();
}

template <typename List, typename Map>
void mapSequenceKey(IO& io, const char* key, bool required, List& list,
                    Map mapElement) {
  if (!required && io.skipsEmptySequences() && list.empty()) return;
  bool useDefault = false;
  void* token = nullptr;
  if (io.preflightKey(key, required, false, useDefault, token)) {
    mapSequence(io, list, mapElement);
    io.postflightKey(token);
  }
}

}  // namespace

// Like every record here, read into the fresh record's own fields.
void mapReplacement(IO& io, Replacement& replacement) {
  mapScalarKey(io, "FilePath", true, replacement.FilePath);
  mapScalarKey(io, "Offset", true, replacement.Offset);
  mapScalarKey(io, "Length", true, replacement.Length);
  mapScalarKey(io, "ReplacementText", true, replacement.ReplacementText);
}

void mapFileByteRange(IO& io, FileByteRange& range) {
  mapScalarKey(io, "FilePath", true, range.FilePath);
  mapScalarKey(io, "FileOffset", true, range.FileOffset);
  mapScalarKey(io, "Length", true, range.Length);
}

void mapDiagnosticMessage(IO& io, DiagnosticMessage& message) {
  mapScalarKey(io, "Message", true, message.Message);
  mapScalarKey(io, "FilePath", false, message.FilePath);
  mapScalarKey(io, "FileOffset", false, message.FileOffset);

  // The list is folded and dropped; one per thread is reused rather than
  // one allocated for every message.
  thread_local std::vector<Replacement> listed;
  listed.clear();
  mapSequenceKey(io, "Replacements", true, listed, mapReplacement);
  for (Replacement& r : listed) {
    Replacements& fix = message.FixesByFile[r.FilePath];
    voln::Error refused = fix.add(std::move(r));
    if (refused)
      voln::errs() << "Fix conflicts with existing fix: "
                   << voln::toString(std::move(refused)) << "\n";
  }
  listed.clear();

  mapSequenceKey(io, "Ranges", false, message.Ranges, mapFileByteRange);
}

// Decodes into the fresh record's own fields: staging them and moving a
// built record in costs a move of every string, for every diagnostic.
void mapDiagnostic(IO& io, Diagnostic& diagnostic) {
  mapScalarKey(io, "DiagnosticName", true, diagnostic.DiagnosticName);
  bool useDefault = false;
  void* token = nullptr;
  if (io.preflightKey("DiagnosticMessage", true, false, useDefault, token)) {
    io.beginMapping();
    mapDiagnosticMessage(io, diagnostic.MainMessage);
    io.endMapping();
    io.postflightKey(token);
  }
  mapSequenceKey(io, "Notes", false, diagnostic.Notes, mapDiagnosticMessage);
  Diagnostic::Level level = Diagnostic::Warning;
  if (io.preflightKey("Level", false, false, useDefault, token)) {
    io.beginEnumeration();
    if (io.matchEnumerationName("Warning", false)) level = Diagnostic::Warning;
    if (io.matchEnumerationName("Error", false)) level = Diagnostic::Error;
    if (io.matchEnumerationName("Remark", false)) level = Diagnostic::Remark;
    io.endEnumeration();
    io.postflightKey(token);
  }
  diagnostic.DiagnosticLevel = level;
  mapScalarKey(io, "BuildDirectory", false, diagnostic.BuildDirectory);
}

void mapReplacementsDocument(IO& io, ReplacementsDocument& doc) {
  mapScalarKey(io, "MainSourceFile", true, doc.MainSourceFile);
  mapSequenceKey(io, "Replacements", true, doc.Replacements, mapReplacement);
}

void mapDiagnosticsDocument(IO& io, DiagnosticsDocument& doc) {
  mapScalarKey(io, "MainSourceFile", true, doc.MainSourceFile);
  mapSequenceKey(io, "Diagnostics", true, doc.Diagnostics, mapDiagnostic);
}

}  // namespace patchfold
