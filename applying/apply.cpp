/*
 * Passes the buffer that openTargetFile loaded to the platform's change engine and returns its new
 * text or its error untouched.
 */
#include "applying/apply.h"

namespace patchfold {

voln::Expected<std::string> applyChangesToFile(
    const TargetFile& file,
    const std::vector<quarn::tooling::AtomicChange>& changes,
    const quarn::tooling::ApplyChangesSpec& spec, quarn::DiagnosticsEngine&) {
  return quarn::tooling::applyAtomicChanges(file.name, file.content->getBuffer(),
                                            changes, spec);
}

}  // namespace patchfold
