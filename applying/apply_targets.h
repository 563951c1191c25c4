// Applies and writes every target file, several at a time.
//
// Each target is one task: open and read, apply its changes (cleanup and
// formatting included), write. A task's messages are kept with it and put
// out in the order of `targets`, each task's as soon as those before it are
// done, so the output is the one a single thread gives for any number of
// threads.
#ifndef PATCHFOLD_APPLYING_APPLY_TARGETS_H
#define PATCHFOLD_APPLYING_APPLY_TARGETS_H

#include <span>
#include <string_view>
#include <vector>

#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"
#include "platform/voln/file_version.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

struct TargetChanges {
  std::string_view name;  // the target's path as merging knows it
  const std::vector<quarn::tooling::AtomicChange>* changes;
  // The file as merging saw it (when known): one that changed before its
  // turn came is not the one the changes were merged for.
  voln::sys::FileVersion version;
};

struct TargetsSettings {
  // Set: a preview. Nothing is written; the unified diff of each target whose
  // content would change goes here instead (unified_diff.h), in the order of
  // `targets`.
  voln::raw_ostream* Diff = nullptr;
  // Each written (or, in a preview, changed) target is reported on
  // `messages` as "NAME: N replacements".
  bool ReportWritten = false;
};

struct TargetsOutcome {
  size_t Written = 0;  // in a preview: the targets the diff shows
  size_t Skipped = 0;  // failed, and reported
};

// Every failure (the target cannot be opened or read, is no longer the
// version merging saw, the changes cannot be applied, the write fails or
// finds the file changed) is one line on
// `messages` and leaves that target as it was; the others go on.
TargetsOutcome applyAndWriteTargets(std::span<const TargetChanges> targets,
                                    const quarn::tooling::ApplyChangesSpec& spec,
                                    quarn::DiagnosticsEngine& diagnostics,
                                    unsigned threads, voln::raw_ostream& messages,
                                    const TargetsSettings& settings = {});

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_APPLY_TARGETS_H
