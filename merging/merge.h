// Merges the gathered replacements into one AtomicChange per target file.
//
// Files are visited in order of name, so messages are reproducible. Each
// replacement the change refuses is reported on standard error; the result is
// false when any was refused. Every file that received a replacement gets an
// entry, also one whose replacements were partly refused; an entry already in
// `changes` stays as it was.
#ifndef PATCHFOLD_MERGING_MERGE_H
#define PATCHFOLD_MERGING_MERGE_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "documents/records.h"
#include "platform/quarn/atomic_change.h"
#include "platform/quarn/source_manager.h"

namespace patchfold {

struct ByFileName {
  bool operator()(const quarn::FileEntry* a, const quarn::FileEntry* b) const {
    if (a->getName() != b->getName()) return a->getName() < b->getName();
    return a < b;
  }
};

using ChangesByFile =
    std::map<const quarn::FileEntry*, std::vector<quarn::tooling::AtomicChange>,
             ByFileName>;

struct MergeSettings {
  // Refuse targets modified after a description file naming them was
  // written (reported as "stale description: ..."); nothing is merged then.
  bool RefuseStale = false;
  // Leave out, whole, every fix that conflicts with an earlier one
  // ("skipped fix ..."), instead of refusing the merge.
  bool SkipConflictingFixes = false;
};

struct MergeOutcome {
  bool Merged = false;  // no stale target and no conflict left
  size_t StalePairs = 0;
  size_t Conflicts = 0;     // refused replacements reported; skipped fixes when skipping
  size_t SkippedFixes = 0;
  // The description files that supplied a skipped fix, each once, in the
  // order of their first skip: the only record of what was left out.
  std::vector<std::string> SkippedFrom;
  size_t Supplied = 0;      // replacements the documents supplied
  size_t Duplicates = 0;    // of them, dropped as supplied before
};

// Conflict reports name both suppliers (description file, and the
// diagnostic's name or the replacement's place) and show the source line.
MergeOutcome mergeDescriptions(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager,
    const MergeSettings& settings);

// mergeDescriptions with the default settings; true when merged.
bool buildChangesByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_MERGE_H
