/*
 * Serialises runs over the same directories through flock. lockSearchRoots narrows the inputs to
 * distinct directories and lockSearchRoot locks one; main holds the descriptors until it returns.
 */
#include "driver/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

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
    // A signal can interrupt the wait with EINTR, so it starts again; another error ends it.
    while (::flock(directory.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Any other failure (a file system without locks) leaves the run unlocked
  // rather than refused.
  return directory;
}

std::vector<voln::sys::FileDescriptor> lockSearchRoots(
    const std::vector<std::string>& inputs) {
  struct Root {
    dev_t Device;
    ino_t Inode;
    const std::string* Name;
  };
  std::vector<Root> roots;
  for (const std::string& input : inputs) {
    struct stat info;
    if (::stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      roots.push_back({info.st_dev, info.st_ino, &input});
  }
  auto key = [](const Root& r) { return std::pair(r.Device, r.Inode); };
  std::stable_sort(roots.begin(), roots.end(),
                   [&](const Root& a, const Root& b) { return key(a) < key(b); });
  std::vector<voln::sys::FileDescriptor> locks;
  // Equal identities are adjacent after the sort, so a and ./a give one lock. A second open of one
  // directory would carry its own flock request, which would wait forever for the first.
  for (size_t i = 0; i < roots.size(); ++i)
    if (i == 0 || key(roots[i]) != key(roots[i - 1]))
      locks.push_back(lockSearchRoot(*roots[i].Name));
  return locks;
}

}  // namespace patchfold
