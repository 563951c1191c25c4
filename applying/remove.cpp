/*
 * Deletes description files either on a direct call or when the remover object is destroyed. The
 * destructor only works out which files may go and drops the result of the call, so a removal that
 * fails at that point shows on standard error alone.
 */
#include "applying/remove.h"

#include <algorithm>

#include "platform/voln/fs.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

bool removeDescriptionFiles(const std::vector<voln::sys::PathVersion>& files,
                            quarn::DiagnosticsEngine&) {
  bool success = true;
  for (const voln::sys::PathVersion& file : files) {
    bool changed = false;
    std::error_code code =
        voln::sys::fs::removeFileIfUnchanged(file.Path, file.Version, changed);
    // Tested before the error code, so a changed file gets its own message instead of the deletion
    // error.
    if (changed) {
      voln::errs() << file.Path << " changed during the run; not removed\n";
      success = false;
      continue;
    }
    if (!code) continue;
    voln::errs() << "Error deleting file: " << file.Path << "\n"
                 << code.message() << "\n"
                 << "Please delete the file manually\n";
    success = false;
  }
  return success;
}

DescriptionFileRemover::~DescriptionFileRemover() {
  if (kept_) return;
  if (keptFiles_.empty()) {
    removeDescriptionFiles(files_, diagnostics_);
    return;
  }
  std::vector<voln::sys::PathVersion> removable;
  // Paths are compared as plain strings: keeping "./a.yaml" does not spare a file listed as
  // "a.yaml".
  for (const voln::sys::PathVersion& file : files_)
    if (std::find(keptFiles_.begin(), keptFiles_.end(), file.Path) == keptFiles_.end())
      removable.push_back(file);
  removeDescriptionFiles(removable, diagnostics_);
}

}  // namespace patchfold
