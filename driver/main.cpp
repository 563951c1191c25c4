// patchfold: applies the changes that description files below a directory
// describe, each distinct change once.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "applying/apply_targets.h"
#include "applying/remove.h"
#include "applying/write.h"
#include "documents/collect.h"
#include "documents/inputs.h"
#include "driver/options.h"
#include "driver/run_lock.h"
#include "driver/run_summary.h"
#include "merging/merge.h"
#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"
#include "platform/quarn/file_manager.h"
#include "platform/quarn/format/style.h"
#include "platform/quarn/source_manager.h"
#include "platform/voln/huge_pages.h"
#include "platform/voln/parallel.h"
#include "platform/voln/raw_ostream.h"

using namespace patchfold;

namespace {

// The part of the run after the walk; its locals are released, managers
// first, before the caller's removal guard runs.
int mergeAndWrite(CollectedDocuments& documents,
                  const quarn::format::FormatStyle& style, unsigned threads,
                  quarn::DiagnosticsEngine& diagnostics,
                  DescriptionFileRemover* remover, RunSummary& summary) {
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::SourceManager sources(diagnostics, files, false);
  ChangesByFile changes;
  voln::sys::adviseHugePagesForNewHeap();
  MergeSettings settings;
  settings.RefuseStale = !AllowStale;
  settings.SkipConflictingFixes = SkipConflictingFixes;
  MergeOutcome merged = mergeDescriptions(documents.Replacements, documents.Diagnostics,
                                          changes, sources, settings);
  summary.ReplacementsSupplied = merged.Supplied;
  summary.DuplicatesDropped = merged.Duplicates;
  summary.Conflicts = merged.Conflicts;
  summary.StaleDescriptions = merged.StalePairs;
  summary.FixesSkipped = merged.SkippedFixes;
  // Stale descriptions are the only record of their changes.
  if (merged.StalePairs && remover) remover->keepFiles();
  // So are the description files of fixes that were left out.
  if (remover)
    for (const std::string& file : merged.SkippedFrom) remover->keepFile(file);
  if (!merged.Merged) return 1;

  std::vector<TargetChanges> targets;
  targets.reserve(changes.size());
  uint64_t largest = 0;
  for (const auto& [file, fileChanges] : changes) {
    targets.push_back({file->getName(), &fileChanges, file->getVersion()});
    largest = std::max(largest, file->getSize());
  }
  // Applying a large target takes several times its size on one thread, on
  // top of the records, which merging no longer needs: they are freed then
  // (for many records that takes a while) and their memory given back first.
  constexpr uint64_t kLargeTarget = 1 << 20;
  if (largest >= kLargeTarget) {
    releaseRecords(documents, threads);
    voln::sys::giveBackFreeMemory();
  }
  voln::sys::adviseHugePagesForNewHeap();

  quarn::tooling::ApplyChangesSpec spec;
  spec.Cleanup = true;
  spec.Style = style;
  spec.Format = DoFormat ? quarn::tooling::ApplyChangesSpec::kAll
                         : quarn::tooling::ApplyChangesSpec::kNone;

  TargetsSettings targetSettings;
  if (ShowDiff) targetSettings.Diff = &voln::outs();
  targetSettings.ReportWritten = Verbose;
  TargetsOutcome applied = applyAndWriteTargets(targets, spec, diagnostics, threads,
                                                voln::errs(), targetSettings);
  summary.FilesWritten = applied.Written;
  summary.FilesSkipped = applied.Skipped;
  return 0;
}

// Ends the run at the first allocation that fails, wherever it is, once
// it has been retried with the heap growing in small steps. Nothing is
// unwound: no destructor runs (the description files stay). The first
// thread to get here waits for the writes other threads are in the middle
// of, so every target is wholly old or wholly new, and says so once; any
// other waits for the end.
void outOfMemory() {
  thread_local bool retried = false;
  if (!retried) {
    retried = true;
    voln::sys::growHeapInSmallSteps();
    return;
  }
  static std::atomic<bool> stopping{false};
  if (stopping.exchange(true))
    for (;;) ::pause();
  stopWritingTargets();
  static const char kMessage[] =
      "Out of memory: the run stopped; every file written so far is complete, "
      "the others are untouched\n";
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(outOfMemory);
  // A file-size limit or a closed standard error must reach the writes as
  // errors (EFBIG, EPIPE), not end the run between two targets.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  voln::cl::HideUnrelatedOptions({&ReplacementCategory, &FormattingCategory});
  voln::cl::SetVersionPrinter(printVersion);
  voln::cl::ParseCommandLineOptions(argc, argv, "", nullptr, nullptr,
                                    /*longOptionsUseDoubleDash=*/false);
  for (const std::string& input : Inputs.getValue()) {
    if (!input.empty()) continue;
    voln::errs() << voln::cl::ProgramName()
                 << ": the search root is an empty name.  Try: '"
                 << voln::cl::ProgramName() << " --help'\n";
    return 1;
  }
  if (Jobs.getNumOccurrences() > 0 && Jobs == 0) {
    voln::errs() << voln::cl::ProgramName()
                 << ": Bad value '0' for option '-j' (expected 1 or more "
                    "threads).  Try: '"
                 << voln::cl::ProgramName() << " --help'\n";
    return 1;
  }
  // More threads than this only cost their stacks. By default, no more
  // than a limit on the address space leaves room for.
  constexpr unsigned kMaxThreads = 1024;
  const unsigned threads = std::min(
      Jobs > 0 ? Jobs.getValue()
               : voln::threadsWithinAddressSpace(voln::availableThreads()),
      kMaxThreads);
  voln::sys::growHeapInLargeSteps();

  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>(), nullptr,
      /*shouldOwnConsumer=*/true);

  voln::Expected<quarn::format::FormatStyle> resolved = quarn::format::getStyle(
      FormatStyleOpt.getValue(), StyleConfig.getValue(),
      quarn::format::DefaultFallbackStyle ? quarn::format::DefaultFallbackStyle
                                          : "",
      "", nullptr, /*allowUnknownOptions=*/false);
  if (!resolved) {
    voln::errs() << voln::toString(resolved.takeError()) << "\n";
    return 1;
  }
  quarn::format::FormatStyle style = std::move(*resolved);
  std::vector<voln::sys::FileDescriptor> runLocks = lockSearchRoots(Inputs.getValue());

  // The records of every description file are most of the run's memory, in
  // millions of small blocks. The process's end gives them back at once;
  // freeing them one by one took 8% of a large run's instructions, so they
  // are freed early only where a large target needs the room.
  static auto& documents = *new CollectedDocuments;

  // One walk per root reads each description file once; only the files
  // documents were decoded from are ever removed. A root that cannot be
  // walked is reported on its own; the run then changes nothing.
  std::vector<WalkFailure> walks = collectInputs(Inputs.getValue(), documents, threads);
  for (const WalkFailure& walk : walks)
    voln::errs() << "Trouble iterating over directory '" << walk.Directory
                 << "': " << walk.Error.message() << "\n";
  if (!walks.empty()) return 1;

  RunSummary summary;
  summary.DescriptionFilesRead = documents.DescriptionFilesRead;
  summary.DocumentsDecoded = documents.Replacements.size() + documents.Diagnostics.size();
  summary.Preview = ShowDiff;
  summary.SkippingFixes = SkipConflictingFixes;
  int status;
  {
    // A preview removes nothing.
    std::unique_ptr<DescriptionFileRemover> remover;
    if (RemoveChangeDescFiles && !ShowDiff)
      remover = std::make_unique<DescriptionFileRemover>(documents.RemovableFiles,
                                                         diagnostics);
    status = mergeAndWrite(documents, style, threads, diagnostics, remover.get(),
                           summary);
  }
  voln::outs().flush();
  // The diff is what a preview is run for: one that did not reach standard
  // output whole (a full disk, a closed pipe) must not pass for a complete
  // preview, say as the input of `&& git apply`.
  if (ShowDiff && voln::outs().error()) {
    voln::errs() << "Could not write the diff to standard output: "
                 << voln::outs().error().message() << "\n";
    status = 1;
  }
  if (Verbose) printRunSummary(voln::errs(), summary);
  return status;
}
