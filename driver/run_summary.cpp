/*
 * Prints the counters that main and mergeAndWrite filled in, as they stand: a run that ended at
 * merging shows 0 files written.
 */
#include "driver/run_summary.h"

namespace patchfold {

void printRunSummary(voln::raw_ostream& os, const RunSummary& s) {
  os << "description files read: " << s.DescriptionFilesRead << "\n"
     << "documents decoded: " << s.DocumentsDecoded << "\n"
     << "replacements supplied: " << s.ReplacementsSupplied << "\n"
     << "duplicates dropped: " << s.DuplicatesDropped << "\n"
     << (s.Preview ? "files changed in the diff: " : "files written: ") << s.FilesWritten
     << "\n"
     << "files skipped: " << s.FilesSkipped << "\n"
     << "conflicts: " << s.Conflicts << "\n";
  if (s.StaleDescriptions) os << "stale descriptions: " << s.StaleDescriptions << "\n";
  // Keyed on the option, not the count, so skipping with nothing skipped prints 0.
  if (s.SkippingFixes) os << "fixes skipped: " << s.FixesSkipped << "\n";
}

}  // namespace patchfold
