// Gathers every replacement of every document per target file.
//
// Files are found through the source manager's file manager, so all path
// spellings of one file share one list; a diagnostic's relative paths are
// resolved against its BuildDirectory, a replacements document's against the
// current directory. A path whose file is missing is reported once
// ("Described file '...' doesn't exist. Ignoring..."). A replacement (same
// offset, length and text in the same file) that an earlier document already
// supplied is dropped; one that the same document supplies again stays.
// Replacements documents are visited first. Every list comes out sorted.
// The lists point into the documents, which must outlive them.
#ifndef PATCHFOLD_MERGING_GATHER_H
#define PATCHFOLD_MERGING_GATHER_H

#include <unordered_map>
#include <vector>

#include "documents/records.h"
#include "platform/quarn/source_manager.h"

namespace patchfold {

using ReplacementsByFile =
    std::unordered_map<const quarn::FileEntry*, std::vector<const Replacement*>>;

ReplacementsByFile gatherReplacementsByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    quarn::SourceManager& sourceManager);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_GATHER_H
