// Gathers every replacement of every document per target file.
//
// Files are found through the source manager's file manager, so all path
// spellings of one file share one list; a diagnostic's relative paths are
// resolved against its BuildDirectory, a replacements document's against the
// current directory. A path whose file is missing is reported once
// ("Described file '...' doesn't exist. Ignoring..."). A replacement (same
// offset, length and text in the same file) that an earlier document already
// supplied is dropped; one that the same document supplies again stays.
// Replacements documents are visited first, then the diagnostics documents,
// each in document order. Every list comes out sorted by offset, insertions
// before a range replaced at the same offset; replacements at one offset
// otherwise keep the order they were supplied in.
// The lists point into the documents, which must outlive them.
#ifndef PATCHFOLD_MERGING_GATHER_H
#define PATCHFOLD_MERGING_GATHER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "documents/records.h"
#include "platform/quarn/source_manager.h"

namespace patchfold {

// A fix is what is applied or left out as a whole: one replacement of a
// replacements document, or the chosen fix of one diagnostic (its
// replacements in every file). Fixes are numbered in the order gathering
// visits them, which is the merge order: a higher number comes later.
struct FixOrigin {
  const std::string* DescriptionFile = nullptr;  // the document's
  const voln::RunString* DiagnosticName = nullptr;  // null: a replacements document
  // 1-based place of the replacement, or of the diagnostic, in its document.
  uint32_t Index = 0;
};

struct GatheredReplacement {
  const Replacement* R = nullptr;
  uint32_t Fix = 0;
};

using ReplacementsByFile =
    std::unordered_map<const quarn::FileEntry*, std::vector<GatheredReplacement>>;

// What gathering learnt besides the lists.
struct GatherDetails {
  // Each target file with each description file that named it, duplicates
  // and left-out fixes included, every pair once, in the order first met.
  std::vector<std::pair<const quarn::FileEntry*, const std::string*>> Named;
  size_t Supplied = 0;    // replacements met, also those of missing files
  size_t Duplicates = 0;  // dropped because an earlier document supplied them
};

// Every fix of the documents, indexed by the numbers gathering gives them.
std::vector<FixOrigin> listFixes(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments);

// `leftOut`, when given, holds a flag per fix number; the replacements of a
// flagged fix are not gathered, as if its document did not hold it.
ReplacementsByFile gatherReplacementsByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    quarn::SourceManager& sourceManager, GatherDetails* details = nullptr,
    const std::vector<bool>* leftOut = nullptr);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_GATHER_H
