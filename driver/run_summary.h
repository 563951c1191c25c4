// What one run did, for -verbose.
#ifndef PATCHFOLD_DRIVER_RUN_SUMMARY_H
#define PATCHFOLD_DRIVER_RUN_SUMMARY_H

#include <cstddef>

#include "platform/voln/raw_ostream.h"

namespace patchfold {

struct RunSummary {
  size_t DescriptionFilesRead = 0;
  size_t DocumentsDecoded = 0;
  size_t ReplacementsSupplied = 0;
  size_t DuplicatesDropped = 0;
  size_t FilesWritten = 0;  // with -diff: the files the diff shows
  size_t FilesSkipped = 0;  // could not be opened, applied or written
  size_t Conflicts = 0;
  size_t StaleDescriptions = 0;
  size_t FixesSkipped = 0;
  bool Preview = false;     // -diff: nothing was written
  bool SkippingFixes = false;
};

// One "name: count" line per figure; the stale and skipped-fix lines only
// when there were any or fixes were being skipped.
void printRunSummary(voln::raw_ostream& os, const RunSummary& summary);

}  // namespace patchfold

#endif  // PATCHFOLD_DRIVER_RUN_SUMMARY_H
