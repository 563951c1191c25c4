#include "driver/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/voln/raw_ostream.h"

namespace patchfold {

voln::sys::FileDescriptor lockSearchRoot(const std::string& root) {
  voln::sys::FileDescriptor directory(
      ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return directory;
  if (::flock(directory.get(), LOCK_EX | LOCK_NB) == 0) return directory;
  if (errno == EWOULDBLOCK) {
    voln::errs() << "Waiting for another patchfold run over '" << root
                 << "' to finish\n";
    while (::flock(directory.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Any other failure (a file system without locks) leaves the run unlocked
  // rather than refused.
  return directory;
}

}  // namespace patchfold
