/*
 * Takes each target through opening, version check, applying and writing or diffing as a task of
 * its own, with one directory cache shared by them all. A task leaves its text and flags in its
 * own result slot; a second callback, run in target order, prints the slot and adds it to the
 * totals. A failure therefore ends one target, not the run.
 */
#include "applying/apply_targets.h"

#include <string>

#include "applying/apply.h"
#include "applying/target_file.h"
#include "applying/unified_diff.h"
#include "applying/write.h"
#include "platform/voln/parallel.h"

namespace patchfold {

namespace {

struct TaskResult {
  std::string Message;  // a failure, or the report of a written target
  std::string Diff;
  bool Written = false;
  bool Failed = false;
};

TaskResult failure(voln::Error error) {
  return {voln::toString(std::move(error)) + "\n", {}, false, true};
}

// Opens, applies and writes (or, in a preview, diffs) one target.
TaskResult applyAndWrite(const TargetChanges& target,
                         const quarn::tooling::ApplyChangesSpec& spec,
                         quarn::DiagnosticsEngine& diagnostics,
                         const TargetsSettings& settings, TargetDirectories& directories) {
  voln::Expected<TargetFile> file = openTargetFile(target.name, &directories);
  if (!file) return failure(file.takeError());
  // The state comes from the open descriptor, so this judges the very file whose content was read;
  // a target without a known version skips the check.
  if (target.version.known() &&
      voln::sys::FileVersion::of(file->readState) != target.version)
    return failure(changedDuringTheRun(target.name));
  voln::Expected<std::string> content =
      applyChangesToFile(*file, *target.changes, spec, diagnostics);
  if (!content) return failure(content.takeError());
  TaskResult result;
  if (settings.Diff) {
    std::string_view before = file->content->getBuffer();
    // An unchanged target in a preview returns with both flags false, so it counts neither as
    // written nor as skipped.
    if (*content == before) return result;
    result.Diff = unifiedDiff(diffPathOf(file->name), before, *content);
  } else if (voln::Error failed = writeFileContent(*file, *content)) {
    return failure(std::move(failed));
  }
  result.Written = true;
  if (settings.ReportWritten) {
    // Two changes holding 2 and 1 replacements are reported as 3.
    size_t count = 0;
    for (const auto& change : *target.changes) count += change.getReplacements().size();
    result.Message = std::string(target.name) + ": " + std::to_string(count) +
                     (count == 1 ? " replacement\n" : " replacements\n");
  }
  return result;
}

}  // namespace

TargetsOutcome applyAndWriteTargets(std::span<const TargetChanges> targets,
                                    const quarn::tooling::ApplyChangesSpec& spec,
                                    quarn::DiagnosticsEngine& diagnostics,
                                    unsigned threads, voln::raw_ostream& messages,
                                    const TargetsSettings& settings) {
  // Sized before the tasks start, so each fills its own element without a lock or a reallocation.
  std::vector<TaskResult> results(targets.size());
  TargetsOutcome outcome;
  // Must outlive every task, since an open target may point to a directory in it.
  TargetDirectories directories;
  voln::parallelForInOrder(
      threads, targets.size(),
      [&](size_t i) {
        results[i] = applyAndWrite(targets[i], spec, diagnostics, settings, directories);
      },
      [&](size_t i) {
        TaskResult& result = results[i];
        if (settings.Diff) *settings.Diff << result.Diff;
        messages << result.Message;
        outcome.Written += result.Written;
        outcome.Skipped += result.Failed;
        // Frees the text once printed, so that finished diffs do not pile up until the run ends.
        result = TaskResult();
      });
  return outcome;
}

}  // namespace patchfold
