#include "applying/apply_targets.h"

#include <string>

#include "applying/apply.h"
#include "applying/target_file.h"
#include "applying/write.h"
#include "platform/voln/parallel.h"

namespace patchfold {

namespace {

// Opens, applies and writes one target; returns its message, empty when
// all went well.
std::string applyAndWrite(const TargetChanges& target,
                          const quarn::tooling::ApplyChangesSpec& spec,
                          quarn::DiagnosticsEngine& diagnostics) {
  voln::Expected<TargetFile> file = openTargetFile(target.name);
  if (!file) return voln::toString(file.takeError()) + "\n";
  voln::Expected<std::string> content =
      applyChangesToFile(*file, *target.changes, spec, diagnostics);
  if (!content) return voln::toString(content.takeError()) + "\n";
  if (voln::Error failed = writeFileContent(*file, *content))
    return voln::toString(std::move(failed)) + "\n";
  return {};
}

}  // namespace

void applyAndWriteTargets(std::span<const TargetChanges> targets,
                          const quarn::tooling::ApplyChangesSpec& spec,
                          quarn::DiagnosticsEngine& diagnostics,
                          unsigned threads, voln::raw_ostream& messages) {
  std::vector<std::string> message(targets.size());
  voln::parallelForInOrder(
      threads, targets.size(),
      [&](size_t i) { message[i] = applyAndWrite(targets[i], spec, diagnostics); },
      [&](size_t i) {
        messages << message[i];
        std::string().swap(message[i]);
      });
}

}  // namespace patchfold
