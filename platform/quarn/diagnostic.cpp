/*
 * Picks one fix map out of a diagnostic, which keeps ownership, so the pointer must not outlive
 * it.
 */
#include "platform/quarn/diagnostic.h"

namespace quarn::tooling {

const quarn::tooling::FixMap* selectFirstFix(const Diagnostic& d) {
  if (!d.MainMessage.FixesByFile.empty()) return &d.MainMessage.FixesByFile;
  for (const DiagnosticMessage& note : d.Notes)
    if (!note.FixesByFile.empty()) return &note.FixesByFile;
  return nullptr;
}

}  // namespace quarn::tooling
