// Decoding of description documents from the YAML reader into records.
//
// Each function reads the keys of one mapping; the caller brackets it with
// beginMapping/endMapping. Decoding never stops early: problems are recorded
// in the reader, whose error() tells whether the document failed. A fix
// conflict inside one message is no failure: it is reported ("Fix conflicts
// with existing fix: ...") on the voln::raw_ostream that the reader's context
// points to, or on standard error when the context is null, and the refused
// replacement is dropped.
#ifndef PATCHFOLD_DOCUMENTS_MAPPING_H
#define PATCHFOLD_DOCUMENTS_MAPPING_H

#include <string_view>

#include "documents/records.h"
#include "platform/voln/yaml.h"

namespace patchfold {

// While one exists, the fix conflict messages of the decodings this thread
// runs name where the conflict is, on a line beneath each: "  in DESC
// (CHECK)", the diagnostic's name as far as it was read before its fix.
class FixConflictOrigin {
 public:
  explicit FixConflictOrigin(std::string_view descriptionFile);
  ~FixConflictOrigin();
  FixConflictOrigin(const FixConflictOrigin&) = delete;
  FixConflictOrigin& operator=(const FixConflictOrigin&) = delete;

 private:
  std::string_view previous_;
};

void mapReplacementsDocument(voln::yaml::IO& io, ReplacementsDocument& doc);
void mapDiagnosticsDocument(voln::yaml::IO& io, DiagnosticsDocument& doc);
void mapDiagnostic(voln::yaml::IO& io, Diagnostic& diagnostic);
void mapDiagnosticMessage(voln::yaml::IO& io, DiagnosticMessage& message);
void mapReplacement(voln::yaml::IO& io, Replacement& replacement);
void mapFileByteRange(voln::yaml::IO& io, FileByteRange& range);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_MAPPING_H
