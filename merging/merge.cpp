#include "merging/merge.h"

#include <algorithm>
#include <string_view>

#include "merging/gather.h"
#include "merging/report.h"
#include "merging/skip.h"
#include "merging/staleness.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

// A refused replacement and the fix of the one it collides with.
struct Refusal {
  const quarn::FileEntry* File;
  GatheredReplacement Refused;
  uint32_t KeptFix;  // UINT32_MAX when it cannot be told
  voln::Error Error;
};

// The fix of the kept replacement equal to `clash`, among those of `list`
// offered before `end`. The list is by offset; the first of equal ones is
// the one kept. Looked for only when a conflict is reported.
uint32_t fixOf(const GatheredReplacement* begin, const GatheredReplacement* end,
               const Replacement& clash) {
  const GatheredReplacement* it = std::lower_bound(
      begin, end, clash.Offset,
      [](const GatheredReplacement& g, uint32_t offset) { return g.R->Offset < offset; });
  for (; it != end && it->R->Offset == clash.Offset; ++it)
    if (it->R->Length == clash.Length && it->R->ReplacementText == clash.ReplacementText)
      return it->Fix;
  return UINT32_MAX;
}

// One change per file of `gathered`, in name order; every refusal is handed
// to `refused`. Returns whether none was refused.
template <typename OnRefusal>
bool buildChanges(ReplacementsByFile& gathered, ChangesByFile& changes,
                  quarn::SourceManager& sourceManager, OnRefusal&& refused) {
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
    const std::vector<GatheredReplacement>& list = entry->second;
    change.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const Replacement& r = *list[i].R;
      voln::Error error = change.replace(
          sourceManager, start.getLocWithOffset(r.Offset), r.Length, r.ReplacementText);
      if (!error) continue;
      conflict = true;
      const Replacement* clash = change.findConflict(
          Replacement(file->getName(), r.Offset, r.Length, r.ReplacementText));
      Refusal refusal{file, list[i],
                      clash ? fixOf(list.data(), list.data() + i, *clash) : UINT32_MAX,
                      std::move(error)};
      refused(refusal);
      voln::consumeError(std::move(refusal.Error));
    }
    if (!changes.count(file)) changes[file].push_back(std::move(change));
  }
  return !conflict;
}

std::string_view contentOf(quarn::SourceManager& sourceManager,
                           const quarn::FileEntry* file) {
  const voln::MemoryBuffer* buffer = sourceManager.getBuffer(file);
  return buffer ? buffer->getBuffer() : std::string_view();
}

}  // namespace

MergeOutcome mergeDescriptions(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager,
    const MergeSettings& settings) {
  MergeOutcome outcome;
  GatherDetails details;
  ReplacementsByFile gathered = gatherReplacementsByFile(
      replacementsDocuments, diagnosticsDocuments, sourceManager, &details);
  outcome.Supplied = details.Supplied;
  outcome.Duplicates = details.Duplicates;
  if (settings.RefuseStale) {
    outcome.StalePairs = reportStaleDescriptions(details.Named);
    if (outcome.StalePairs) return outcome;
  }
  // Who supplied what is only needed once something is reported, or to
  // skip fixes.
  std::vector<FixOrigin> fixes;
  bool listed = false;
  auto allFixes = [&]() -> const std::vector<FixOrigin>& {
    if (!listed) fixes = listFixes(replacementsDocuments, diagnosticsDocuments);
    listed = true;
    return fixes;
  };
  auto origin = [&](uint32_t fix) {
    const std::vector<FixOrigin>& all = allFixes();
    return fix < all.size() ? describeFixOrigin(all[fix])
                            : std::string("an unknown supplier");
  };

  if (!settings.SkipConflictingFixes) {
    outcome.Merged = buildChanges(gathered, changes, sourceManager, [&](Refusal& refusal) {
      ++outcome.Conflicts;
      const Replacement& r = *refusal.Refused.R;
      voln::errs() << voln::toString(std::move(refusal.Error)) << "\n"
                   << "  the conflicting one is from " << origin(refusal.Refused.Fix)
                   << "\n  the one it overlaps is from " << origin(refusal.KeptFix)
                   << "\n"
                   << sourceExcerpt(contentOf(sourceManager, refusal.File), r.Offset,
                                    r.Length,
                                    sourceManager.getLineColumn(refusal.File, r.Offset).Line);
    });
    return outcome;
  }

  // Leaving a fix out can bring back a replacement that it had supplied
  // first and another fix supplied again, so each round gathers anew
  // without the fixes left out so far, until the changes fit.
  const size_t fixCount = allFixes().size();
  std::vector<bool> leftOut(fixCount, false);
  auto skip = [&](uint32_t fix, uint32_t with, const quarn::FileEntry* file,
                  const Replacement& at) {
    if (fix >= leftOut.size() || leftOut[fix]) return;
    leftOut[fix] = true;
    ++outcome.SkippedFixes;
    const std::string* from = allFixes()[fix].DescriptionFile;
    if (from && std::find(outcome.SkippedFrom.begin(), outcome.SkippedFrom.end(), *from) ==
                    outcome.SkippedFrom.end())
      outcome.SkippedFrom.push_back(*from);
    std::string_view content = contentOf(sourceManager, file);
    quarn::LineColumn place = sourceManager.getLineColumn(file, at.Offset);
    voln::errs() << "skipped fix from " << origin(fix) << ": conflicts with the fix from "
                 << origin(with) << " in " << file->getName() << " at " << place.Line
                 << ":" << place.Column << "\n"
                 << sourceExcerpt(content, at.Offset, at.Length, place.Line);
  };
  for (bool first = true;; first = false) {
    if (!first)
      gathered = gatherReplacementsByFile(replacementsDocuments, diagnosticsDocuments,
                                          sourceManager, nullptr, &leftOut);
    std::vector<SkippedFix> found = findFixesToSkip(gathered, fixCount);
    for (const SkippedFix& s : found) skip(s.Fix, s.ConflictsWith, s.File, *s.At);
    if (!found.empty()) continue;
    // The check above does not compare the replacements of one fix with
    // each other; the changes themselves judge every pair.
    ChangesByFile built;
    size_t before = outcome.SkippedFixes;
    buildChanges(gathered, built, sourceManager, [&](Refusal& refusal) {
      uint32_t a = refusal.Refused.Fix, b = refusal.KeptFix;
      if (b == UINT32_MAX) b = a;
      skip(std::max(a, b), std::min(a, b), refusal.File, *refusal.Refused.R);
    });
    if (outcome.SkippedFixes != before) continue;
    outcome.Conflicts = outcome.SkippedFixes;  // each skip settled one conflict
    for (auto& entry : built)
      if (!changes.count(entry.first)) changes.insert(std::move(entry));
    outcome.Merged = true;
    return outcome;
  }
}

bool buildChangesByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    ChangesByFile& changes, quarn::SourceManager& sourceManager) {
  return mergeDescriptions(replacementsDocuments, diagnosticsDocuments, changes,
                           sourceManager, MergeSettings())
      .Merged;
}

}  // namespace patchfold
