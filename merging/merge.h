// Merges the gathered replacements into one AtomicChange per target file.
//
// Files are visited in order of name, so messages are reproducible. Each
// replacement the change refuses is reported on standard error; the result is
// false when any was refused. Every file that received a replacement gets an
// entry, also one whose replacements were partly refused; an entry already in
// `changes` stays as it was.
#ifndef PATCHFOLD_MERGING_MERGE_H
#define PATCHFOLD_MERGING_MERGE_H

#include <map>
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

bool buildChangesByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_MERGE_H
