// File-system queries: file kinds and identities, directory listings, removal.
// Every failure is a std::error_code of the system category.
#ifndef VOLN_FS_H
#define VOLN_FS_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/voln/error.h"
#include "platform/voln/file_version.h"
#include "platform/voln/hashing.h"

namespace voln::sys::fs {

enum class file_type {
  status_error,
  file_not_found,
  regular_file,
  directory_file,
  symlink_file,
  block_file,
  character_file,
  fifo_file,
  socket_file,
  type_unknown
};

// Identifies a file on disk whatever path reaches it.
struct UniqueID {
  uint64_t Device = 0;
  uint64_t File = 0;
  bool operator==(const UniqueID&) const = default;
};

struct UniqueIDHash {
  size_t operator()(const UniqueID& id) const {
    return static_cast<size_t>(hashCombine(id.Device, id.File));
  }
};

struct file_status {
  file_type Type = file_type::status_error;
  UniqueID ID;
  uint64_t Size = 0;
  FileVersion Version;  // what the status was taken from
  file_type type() const { return Type; }
};

// The status of `path`, following a final symbolic link when `follow`.
ErrorOr<file_status> status(std::string_view path, bool follow = true);

class directory_entry {
 public:
  directory_entry() = default;
  // An entry reached by its path alone.
  directory_entry(std::string path, bool followSymlinks, file_type type)
      : Path(std::move(path)), FollowSymlinks(followSymlinks), Type(type) {}

  // Becomes the entry `name` of the directory at `directoryPath` (joined as
  // path::join does), reached through `directoryFd` (borrowed from the
  // listing) unless that is AT_FDCWD. Reuses the storage of its old path.
  void assign(std::string_view directoryPath, std::string_view name,
              int directoryFd, bool followSymlinks, file_type type);

  const std::string& path() const { return Path; }
  // The kind the listing reported (type_unknown when it did not say).
  file_type type() const { return Type; }
  // The entry's status, following links when the listing does; resolves
  // only the name when the entry has a directory descriptor.
  ErrorOr<file_status> status() const;

  // The entry as the *at() system calls take it: a directory descriptor
  // (AT_FDCWD for an entry reached by its path) and a name relative to it.
  // Valid while the listing that made the entry keeps its descriptor.
  int directoryFd() const { return DirectoryFd; }
  const char* relativeName() const { return Path.c_str() + NameStart; }

 private:
  std::string Path;
  int DirectoryFd = AT_FDCWD;
  size_t NameStart = 0;
  bool FollowSymlinks = true;
  file_type Type = file_type::type_unknown;
};

namespace detail {

struct ReadAhead;

// One directory listing and its current entry (an empty path once the
// listing is exhausted). "." and ".." are never reported. Entries are made
// relative to the directory's descriptor while the listing holds one.
struct DirIterState {
  DirIterState();
  ~DirIterState();
  DirIterState(DirIterState&&) noexcept;
  DirIterState& operator=(DirIterState&&) noexcept;

  void* IterationHandle = nullptr;  // the open stream, null once read ahead
  int DirectoryFd = -1;             // -1 once given back
  bool FollowSymlinks = true;
  std::string DirectoryPath;
  directory_entry CurrentEntry;
  // The rest of the listing, once it was read into memory to give its
  // descriptor back.
  std::unique_ptr<ReadAhead> Ahead;
};

std::error_code directory_iterator_construct(DirIterState& state,
                                             std::string_view path,
                                             bool followSymlinks);
std::error_code directory_iterator_increment(DirIterState& state);
std::error_code directory_iterator_destruct(DirIterState& state);

}  // namespace detail

// The listings along one descent through a directory tree: the starting
// directory's at the bottom, above it each directory entered from the top
// listing's current entry. Entering and leaving a directory costs the same
// at any depth:
//  - entries are reached relative to their directory's descriptor, so no
//    path is resolved from the start again, and paths beyond PATH_MAX work;
//  - only the top listing keeps its directory's path (the others' are
//    prefixes of it), so memory grows with the length of one path;
//  - only the bottom listing and the deepest ones, within a descriptor
//    budget, keep descriptors. Entering a directory past the budget reads
//    the rest of the shallowest other listing into memory and closes its
//    descriptor; leaving the directory above it reopens it through "..", or
//    where the descent followed a link there, by the names from the nearest
//    listing below that kept its descriptor, checking that it is the same
//    directory. When that fails (the tree was changed meanwhile) the
//    listing's remaining entries are reached by their whole paths.
// Entry paths are formed exactly as the listings form them: the directory's
// path joined with the entry's name.
class ListingStack {
 public:
  explicit ListingStack(bool followSymlinks,
                        size_t descriptorBudget = defaultDescriptorBudget());
  ~ListingStack();  // closes every listing
  ListingStack(const ListingStack&) = delete;
  ListingStack& operator=(const ListingStack&) = delete;

  bool empty() const { return Levels.empty(); }
  size_t size() const { return Levels.size(); }
  // The top listing's current entry: an empty path once it is exhausted.
  // Valid until the stack is next pushed, advanced or popped.
  const directory_entry& top() const { return Levels.back().State.CurrentEntry; }
  // The path of the top listing's directory, as its entries' paths begin.
  const std::string& topDirectory() const {
    return Levels.back().State.DirectoryPath;
  }

  // Opens a listing of `path` and pushes it, whatever the outcome (a listing
  // that failed to open is pushed exhausted). Requires an empty stack.
  std::error_code push(std::string_view path);
  // Opens a listing of the directory the top's current entry names and
  // pushes it, whatever the outcome. Out of descriptors (EMFILE, ENFILE), it
  // gives back those of shallower listings before it fails.
  std::error_code pushTopEntry();
  // Advances the top listing to its next entry.
  std::error_code increment();
  // Closes the top listing.
  void pop();

  // A quarter of the process's descriptor limit, within 2 to 256, so that a
  // walk leaves descriptors for the files it reads.
  static size_t defaultDescriptorBudget();

 private:
  struct Level {
    detail::DirIterState State;
    size_t PathSize = 0;   // the directory's path within the top's path
    size_t NameStart = 0;  // where its name begins there
  };
  bool giveBackDescriptor();
  void reacquireDescriptor(size_t index);

  std::vector<Level> Levels;
  bool FollowSymlinks;
  size_t Budget;
  // Levels from 1 to FirstHeld - 1 have given their descriptors back.
  size_t FirstHeld = 1;
};

// stat(2) of `path`, its links followed, also for a path longer than
// PATH_MAX (resolved then one directory at a time, as the walk reaches such
// files). Returns false, errno set, when it fails.
bool statFollowing(std::string_view path, struct stat& info);

// Removes a file or an empty directory. A missing path counts as removed
// when `ignoreNonExisting`.
std::error_code remove(std::string_view path, bool ignoreNonExisting = true);
// Removes a file (a link itself, not what it leads to), never a directory:
// a directory gives EISDIR. A missing path counts as removed.
std::error_code removeFile(std::string_view path);
// The same, unless `path` (its links followed) no longer leads to `version`
// of the file that was read, when that is known: then nothing is removed
// and `changed` is set. A path that leads nowhere is removed already.
std::error_code removeFileIfUnchanged(std::string_view path, const FileVersion& version,
                                      bool& changed);

}  // namespace voln::sys::fs

#endif  // VOLN_FS_H
