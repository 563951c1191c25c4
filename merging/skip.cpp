#include "merging/skip.h"

#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/quarn/atomic_change.h"

namespace patchfold {

namespace {

struct Kept {
  const Replacement* R;
  uint32_t Fix;
};

// The kept replacements of one file. Kept ranges never overlap, so a new
// one can only collide with the last range starting before its end, or with
// an insertion strictly inside it.
struct KeptInFile {
  std::map<uint32_t, Kept> Ranges;      // by offset
  std::map<uint32_t, Kept> Insertions;  // the first at each offset

  const Kept* conflictOf(const Replacement& r) const {
    uint64_t until = r.Length ? r.end() : uint64_t(r.Offset);
    auto range = until > UINT32_MAX ? Ranges.end()
                                    : Ranges.lower_bound(static_cast<uint32_t>(until));
    if (range != Ranges.begin() &&
        quarn::tooling::replacementsConflict(*std::prev(range)->second.R, r))
      return &std::prev(range)->second;
    if (r.Length == 0) return nullptr;
    auto insertion = Insertions.upper_bound(r.Offset);
    if (insertion != Insertions.end() && insertion->first < r.end())
      return &insertion->second;
    return nullptr;
  }

  void keep(const Replacement& r, uint32_t fix) {
    (r.Length ? Ranges : Insertions).emplace(r.Offset, Kept{&r, fix});
  }
};

struct Placed {
  const quarn::FileEntry* File;
  const Replacement* R;
};

}  // namespace

std::vector<SkippedFix> findFixesToSkip(const ReplacementsByFile& gathered,
                                        size_t fixCount) {
  // The replacements of each fix, grouped by a counting sort on the fix.
  std::vector<uint32_t> start(fixCount + 1, 0);
  for (const auto& [file, list] : gathered)
    for (const GatheredReplacement& g : list) ++start[g.Fix + 1];
  for (size_t i = 0; i < fixCount; ++i) start[i + 1] += start[i];
  std::vector<Placed> byFix(start[fixCount]);
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (const auto& [file, list] : gathered)
    for (const GatheredReplacement& g : list) byFix[next[g.Fix]++] = {file, g.R};

  std::unordered_map<const quarn::FileEntry*, KeptInFile> kept;
  std::vector<SkippedFix> skipped;
  for (uint32_t fix = 0; fix < fixCount; ++fix) {
    const Placed* first = byFix.data() + start[fix];
    const Placed* last = byFix.data() + start[fix + 1];
    const Placed* clash = nullptr;
    const Kept* with = nullptr;
    for (const Placed* p = first; p != last && !with; ++p) {
      auto it = kept.find(p->File);
      if (it != kept.end() && (with = it->second.conflictOf(*p->R))) clash = p;
    }
    if (with) {
      skipped.push_back({fix, with->Fix, clash->File, clash->R});
      continue;
    }
    for (const Placed* p = first; p != last; ++p) kept[p->File].keep(*p->R, fix);
  }
  return skipped;
}

}  // namespace patchfold
