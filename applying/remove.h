// Removal of the description files at the end of a run.
#ifndef PATCHFOLD_APPLYING_REMOVE_H
#define PATCHFOLD_APPLYING_REMOVE_H

#include <string>
#include <vector>

#include "platform/quarn/diagnostics_engine.h"
#include "platform/voln/file_version.h"

namespace patchfold {

// Removes every listed file, never a directory (one already gone counts as
// removed; a directory that took a file's place is refused with EISDIR). A
// file whose name no longer leads to the version that was read (rewritten,
// replaced or appended to since) holds what the run did not apply: it is
// kept, and reported as "NAME changed during the run; not removed"; a file
// listed without a known version is removed unchecked. Each other failure
// is reported on standard error ("Error deleting file: ...", the system's
// message, "Please delete the file manually") and the others are still
// tried. True when every listed file was removed.
bool removeDescriptionFiles(const std::vector<voln::sys::PathVersion>& files,
                            quarn::DiagnosticsEngine& diagnostics);

// Removes the listed description files when destroyed.
class DescriptionFileRemover {
 public:
  DescriptionFileRemover(const std::vector<voln::sys::PathVersion>& files,
                         quarn::DiagnosticsEngine& diagnostics)
      : files_(files), diagnostics_(diagnostics) {}
  ~DescriptionFileRemover();
  // Leaves the files in place after all: they are still needed.
  void keepFiles() { kept_ = true; }
  // Leaves this one file in place (its path as listed).
  void keepFile(std::string path) { keptFiles_.push_back(std::move(path)); }
  DescriptionFileRemover(const DescriptionFileRemover&) = delete;
  DescriptionFileRemover& operator=(const DescriptionFileRemover&) = delete;

 private:
  const std::vector<voln::sys::PathVersion>& files_;
  quarn::DiagnosticsEngine& diagnostics_;
  bool kept_ = false;
  std::vector<std::string> keptFiles_;
};

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_REMOVE_H
