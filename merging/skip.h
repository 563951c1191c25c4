// Which fixes to leave out so that the rest fit together.
#ifndef PATCHFOLD_MERGING_SKIP_H
#define PATCHFOLD_MERGING_SKIP_H

#include <cstdint>
#include <vector>

#include "merging/gather.h"

namespace patchfold {

struct SkippedFix {
  uint32_t Fix = 0;
  uint32_t ConflictsWith = 0;  // the earlier fix it collides with
  const quarn::FileEntry* File = nullptr;
  const Replacement* At = nullptr;  // its replacement that collides
};

// Takes the fixes of `gathered` in number order: a fix is kept when none of
// its replacements conflicts with a replacement of a fix kept before it,
// and skipped otherwise. Returns the skipped ones in number order. The
// conflict rule is the change's (quarn::tooling::replacementsConflict);
// replacements of one fix are not checked against each other. Each check
// is O(log n) in the file's kept replacements.
std::vector<SkippedFix> findFixesToSkip(const ReplacementsByFile& gathered,
                                        size_t fixCount);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_SKIP_H
