// The new content of one target file.
#ifndef PATCHFOLD_APPLYING_APPLY_H
#define PATCHFOLD_APPLYING_APPLY_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"

namespace patchfold {

// Reads `fileName` anew and returns its content with `changes` applied,
// cleaned up and formatted as `spec` says, or an error (the file cannot be
// read, or the changes cannot be applied). Writes and prints nothing.
voln::Expected<std::string> applyChangesToFile(
    std::string_view fileName,
    const std::vector<quarn::tooling::AtomicChange>& changes,
    const quarn::tooling::ApplyChangesSpec& spec,
    quarn::DiagnosticsEngine& diagnostics);

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_APPLY_H
