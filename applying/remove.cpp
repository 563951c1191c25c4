#include "applying/remove.h"

#include "platform/voln/fs.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

bool removeDescriptionFiles(const std::vector<std::string>& files,
                            quarn::DiagnosticsEngine&) {
  bool success = true;
  for (const std::string& path : files) {
    std::error_code code = voln::sys::fs::removeFile(path);
    if (!code) continue;
    voln::errs() << "Error deleting file: " << path << "\n"
                 << code.message() << "\n"
                 << "Please delete the file manually\n";
    success = false;
  }
  return success;
}

}  // namespace patchfold
