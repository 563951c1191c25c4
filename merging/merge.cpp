#include "merging/merge.h"

#include <algorithm>

#include "merging/gather.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

bool buildChangesByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager) {
  ReplacementsByFile gathered = gatherReplacementsByFile(
      replacementsDocuments, diagnosticsDocuments, sourceManager);

  std::vector<ReplacementsByFile::value_type*> files;
  files.reserve(gathered.size());
  for (auto& entry : gathered) files.push_back(&entry);
  std::sort(files.begin(), files.end(), [](const auto* a, const auto* b) {
    return ByFileName()(a->first, b->first);
  });

  bool conflict = false;
  for (auto* entry : files) {
    const quarn::FileEntry* file = entry->first;
    quarn::FileID id = sourceManager.getOrCreateFileID(file, quarn::SrcMgr::C_User);
    quarn::SourceLocation start = sourceManager.getLocForStartOfFile(id);
    quarn::tooling::AtomicChange change(file->getName(), file->getName());
    for (const Replacement* r : entry->second) {
      voln::Error refused = change.replace(sourceManager,
                                           start.getLocWithOffset(r->Offset),
                                           r->Length, r->ReplacementText);
      if (refused) {
        voln::errs() << voln::toString(std::move(refused)) << "\n";
        conflict = true;
      }
    }
    if (!changes.count(file)) changes[file].push_back(std::move(change));
  }
  return !conflict;
}

}  // namespace patchfold
