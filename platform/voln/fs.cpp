#include "platform/voln/fs.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/voln/path.h"

namespace voln::sys::fs {

namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

file_type typeFromMode(mode_t mode) {
  if (S_ISREG(mode)) return file_type::regular_file;
  if (S_ISDIR(mode)) return file_type::directory_file;
  if (S_ISLNK(mode)) return file_type::symlink_file;
  if (S_ISBLK(mode)) return file_type::block_file;
  if (S_ISCHR(mode)) return file_type::character_file;
  if (S_ISFIFO(mode)) return file_type::fifo_file;
  if (S_ISSOCK(mode)) return file_type::socket_file;
  return file_type::type_unknown;
}

file_type typeFromDirent(unsigned char type) {
  switch (type) {
    case DT_REG: return file_type::regular_file;
    case DT_DIR: return file_type::directory_file;
    case DT_LNK: return file_type::symlink_file;
    case DT_BLK: return file_type::block_file;
    case DT_CHR: return file_type::character_file;
    case DT_FIFO: return file_type::fifo_file;
    case DT_SOCK: return file_type::socket_file;
    default: return file_type::type_unknown;
  }
}

UniqueID idOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

ErrorOr<file_status> statusAt(int directoryFd, const char* name, bool follow) {
  struct stat info;
  if (::fstatat(directoryFd, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return lastError();
  file_status status;
  status.Type = typeFromMode(info.st_mode);
  status.ID = idOf(info);
  status.Size = static_cast<uint64_t>(info.st_size);
  status.Version = FileVersion::of(info);
  return status;
}

int openDirectoryAt(int directoryFd, const char* name) {
  return ::openat(directoryFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

ErrorOr<file_status> status(std::string_view path, bool follow) {
  return statusAt(AT_FDCWD, std::string(path).c_str(), follow);
}

ErrorOr<file_status> directory_entry::status() const {
  return statusAt(DirectoryFd, relativeName(), FollowSymlinks);
}

void directory_entry::assign(std::string_view directoryPath,
                             std::string_view name, int directoryFd,
                             bool followSymlinks, file_type type) {
  Path.assign(directoryPath);
  path::append(Path, name);
  DirectoryFd = directoryFd;
  NameStart = directoryFd == AT_FDCWD ? 0 : Path.size() - name.size();
  FollowSymlinks = followSymlinks;
  Type = type;
}

namespace detail {

struct ReadAhead {
  std::string Names;  // each followed by a NUL
  std::string Types;  // one file_type per name
  size_t NextName = 0;
  size_t NextType = 0;
  std::error_code Error;  // what ended the reading, reported in its place
  UniqueID ID;            // of the directory, to know it again
};

DirIterState::DirIterState() = default;
DirIterState::~DirIterState() = default;
DirIterState::DirIterState(DirIterState&&) noexcept = default;
DirIterState& DirIterState::operator=(DirIterState&&) noexcept = default;

namespace {

void setCurrentEntry(DirIterState& state, std::string_view name, file_type type) {
  state.CurrentEntry.assign(state.DirectoryPath, name,
                            state.DirectoryFd < 0 ? AT_FDCWD : state.DirectoryFd,
                            state.FollowSymlinks, type);
}

// Starts `state`, a listing of `path`, on the stream of directory descriptor
// `fd` (-1 when opening it failed with `opened`), which it owns from here on.
std::error_code startListing(DirIterState& state, int fd, std::error_code opened,
                             std::string path, bool followSymlinks) {
  state.FollowSymlinks = followSymlinks;
  state.DirectoryPath = std::move(path);
  if (fd < 0) return opened;
  DIR* handle = ::fdopendir(fd);
  if (!handle) {
    std::error_code code = lastError();
    ::close(fd);
    return code;
  }
  state.IterationHandle = handle;
  state.DirectoryFd = fd;
  return directory_iterator_increment(state);
}

// Reads the rest of the listing into memory and closes its descriptor,
// noting the directory's identity to reopen it later.
std::error_code giveBack(DirIterState& state) {
  if (state.DirectoryFd < 0) return {};
  struct stat info;
  if (::fstat(state.DirectoryFd, &info) != 0) return lastError();
  if (!state.Ahead) {
    auto ahead = std::make_unique<ReadAhead>();
    DIR* handle = static_cast<DIR*>(state.IterationHandle);
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(handle);
      if (!entry) {
        if (errno) ahead->Error = lastError();
        break;
      }
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      ahead->Names.append(name).push_back('\0');
      ahead->Types.push_back(static_cast<char>(typeFromDirent(entry->d_type)));
    }
    state.Ahead = std::move(ahead);
  }
  state.Ahead->ID = idOf(info);
  if (state.IterationHandle)
    ::closedir(static_cast<DIR*>(state.IterationHandle));
  else
    ::close(state.DirectoryFd);
  state.IterationHandle = nullptr;
  state.DirectoryFd = -1;
  return {};
}

// Makes `fd` the descriptor of `state`, which gave its own back, when it
// opens the same directory; closes it otherwise.
bool adoptDescriptor(DirIterState& state, int fd) {
  if (fd < 0) return false;
  struct stat info;
  if (state.Ahead && ::fstat(fd, &info) == 0 && idOf(info) == state.Ahead->ID) {
    state.DirectoryFd = fd;
    return true;
  }
  ::close(fd);
  return false;
}

}  // namespace

std::error_code directory_iterator_construct(DirIterState& state,
                                             std::string_view path,
                                             bool followSymlinks) {
  std::string name(path.empty() ? std::string_view(".") : path);
  int fd = openDirectoryAt(AT_FDCWD, name.c_str());
  if (fd < 0) return lastError();
  return startListing(state, fd, {}, std::string(path), followSymlinks);
}

std::error_code directory_iterator_increment(DirIterState& state) {
  if (ReadAhead* ahead = state.Ahead.get()) {
    if (ahead->NextType == ahead->Types.size()) {
      state.CurrentEntry = directory_entry();
      return std::exchange(ahead->Error, {});
    }
    std::string_view name(ahead->Names.c_str() + ahead->NextName);
    ahead->NextName += name.size() + 1;
    auto type = static_cast<file_type>(ahead->Types[ahead->NextType++]);
    setCurrentEntry(state, name, type);
    return {};
  }
  DIR* handle = static_cast<DIR*>(state.IterationHandle);
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(handle);
    if (!entry) {
      std::error_code code = errno ? lastError() : std::error_code();
      state.CurrentEntry = directory_entry();
      return code;
    }
    std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    setCurrentEntry(state, entryName, typeFromDirent(entry->d_type));
    return {};
  }
}

std::error_code directory_iterator_destruct(DirIterState& state) {
  if (state.IterationHandle)
    ::closedir(static_cast<DIR*>(state.IterationHandle));
  else if (state.DirectoryFd >= 0)
    ::close(state.DirectoryFd);
  state.IterationHandle = nullptr;
  state.DirectoryFd = -1;
  state.Ahead.reset();
  state.CurrentEntry = directory_entry();
  return {};
}

}  // namespace detail

ListingStack::ListingStack(bool followSymlinks, size_t descriptorBudget)
    : FollowSymlinks(followSymlinks),
      Budget(descriptorBudget < 2 ? 2 : descriptorBudget) {}

ListingStack::~ListingStack() {
  for (Level& level : Levels) detail::directory_iterator_destruct(level.State);
}

size_t ListingStack::defaultDescriptorBudget() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 256;
  rlim_t quarter = limit.rlim_cur / 4;
  return quarter < 2 ? 2 : quarter > 256 ? 256 : static_cast<size_t>(quarter);
}

std::error_code ListingStack::push(std::string_view path) {
  Levels.emplace_back();
  Levels.back().PathSize = path.size();
  return detail::directory_iterator_construct(Levels.back().State, path,
                                              FollowSymlinks);
}

std::error_code ListingStack::pushTopEntry() {
  detail::DirIterState& parent = Levels.back().State;
  const directory_entry& entry = parent.CurrentEntry;
  int fd = openDirectoryAt(entry.directoryFd(), entry.relativeName());
  int error = errno;
  while (fd < 0 && (error == EMFILE || error == ENFILE) && giveBackDescriptor()) {
    fd = openDirectoryAt(entry.directoryFd(), entry.relativeName());
    error = errno;
  }
  std::error_code opened(fd < 0 ? error : 0, std::system_category());

  // One path string goes down with the top listing and back up when it is
  // popped: a copy per level, or even a fresh allocation per level, would
  // cost memory with the square of the depth.
  Level level;
  std::string directoryPath = std::move(parent.DirectoryPath);
  std::string_view name = path::filename(entry.path());
  path::append(directoryPath, name);
  level.PathSize = directoryPath.size();
  level.NameStart = directoryPath.size() - name.size();
  // Moved from rather than assigned an empty entry, which would keep the
  // storage of its path.
  directory_entry released(std::move(parent.CurrentEntry));
  std::error_code code = detail::startListing(
      level.State, fd, opened, std::move(directoryPath), FollowSymlinks);
  Levels.push_back(std::move(level));
  if (Levels.back().State.DirectoryFd >= 0)
    while (1 + Levels.size() - FirstHeld > Budget && giveBackDescriptor()) {
    }
  return code;
}

std::error_code ListingStack::increment() {
  return detail::directory_iterator_increment(Levels.back().State);
}

void ListingStack::pop() {
  size_t top = Levels.size() - 1;
  if (top > 0) {
    size_t parentIndex = top - 1;
    if (parentIndex > 0 && parentIndex < FirstHeld) {
      reacquireDescriptor(parentIndex);
      FirstHeld = parentIndex;
    }
    std::string& path = Levels[top].State.DirectoryPath;
    path.resize(Levels[parentIndex].PathSize);
    Levels[parentIndex].State.DirectoryPath = std::move(path);
  }
  detail::directory_iterator_destruct(Levels[top].State);
  Levels.pop_back();
}

// Gives back the descriptor of the shallowest listing that holds one, apart
// from the bottom and the top; false when there is none.
bool ListingStack::giveBackDescriptor() {
  if (FirstHeld + 1 >= Levels.size()) return false;
  // A listing that cannot note its identity keeps its descriptor; it is then
  // merely one more than the budget.
  std::error_code ignored = detail::giveBack(Levels[FirstHeld].State);
  (void)ignored;
  ++FirstHeld;
  return true;
}

// Reopens the listing at `index`, whose descriptor was given back, while the
// one above it (the top) is still open.
void ListingStack::reacquireDescriptor(size_t index) {
  detail::DirIterState& state = Levels[index].State;
  if (state.DirectoryFd >= 0) return;
  const detail::DirIterState& child = Levels[index + 1].State;
  if (child.DirectoryFd >= 0 &&
      detail::adoptDescriptor(state, openDirectoryAt(child.DirectoryFd, "..")))
    return;
  // The descent followed a link into the child: come down again from the
  // nearest listing that kept its descriptor, by the names that led here,
  // which the top's path holds.
  size_t held = index - 1;
  while (held > 0 && Levels[held].State.DirectoryFd < 0) --held;
  int fd = Levels[held].State.DirectoryFd;
  if (fd < 0) return;
  const std::string& path = child.DirectoryPath;
  std::string name;
  for (size_t level = held + 1; level <= index && fd >= 0; ++level) {
    name.assign(path, Levels[level].NameStart,
                Levels[level].PathSize - Levels[level].NameStart);
    int next = openDirectoryAt(fd, name.c_str());
    if (level > held + 1) ::close(fd);
    fd = next;
  }
  detail::adoptDescriptor(state, fd);
}

namespace {

// `act` on the last component of a path too long to name at once, relative
// to the directory that holds it: each directory on the way is opened
// relative to the one before, as the kernel would resolve them.
template <typename Act>
int atLastComponent(std::string_view path, Act act) {
  int fd = path.front() == '/' ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : AT_FDCWD;
  if (fd == -1) return -1;
  auto closeHeld = [&] {
    if (fd != AT_FDCWD) ::close(fd);
  };
  size_t start = 0;
  for (;;) {
    while (start < path.size() && path[start] == '/') ++start;
    size_t end = path.find('/', start);
    size_t afterSlashes = end == std::string_view::npos
                              ? std::string_view::npos
                              : path.find_first_not_of('/', end);
    std::string component(path.substr(start, end - start));
    if (afterSlashes == std::string_view::npos) {
      // The last component (a trailing slash makes it name a directory).
      int result = act(fd, component.c_str());
      int saved = errno;
      closeHeld();
      errno = saved;
      return result;
    }
    int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int saved = errno;
    closeHeld();
    if (next == -1) {
      errno = saved;
      return -1;
    }
    fd = next;
    start = afterSlashes;
  }
}

int removeStepwise(std::string_view path, bool directoriesToo) {
  return atLastComponent(path, [&](int fd, const char* name) {
    int result = ::unlinkat(fd, name, 0);
    if (result != 0 && directoriesToo && (errno == EISDIR || errno == EPERM))
      result = ::unlinkat(fd, name, AT_REMOVEDIR);
    return result;
  });
}

}  // namespace

bool statFollowing(std::string_view path, struct stat& info) {
  std::string name(path);
  int result = ::stat(name.c_str(), &info);
  if (result != 0 && errno == ENAMETOOLONG && !path.empty())
    result = atLastComponent(
        path, [&](int fd, const char* last) { return ::fstatat(fd, last, &info, 0); });
  return result == 0;
}

std::error_code remove(std::string_view path, bool ignoreNonExisting) {
  std::string name(path);
  int result = ::remove(name.c_str());
  if (result != 0 && errno == ENAMETOOLONG && !path.empty())
    result = removeStepwise(path, /*directoriesToo=*/true);
  if (result == 0) return {};
  if (errno == ENOENT && ignoreNonExisting) return {};
  return lastError();
}

std::error_code removeFile(std::string_view path) {
  std::string name(path);
  int result = ::unlink(name.c_str());
  if (result != 0 && errno == ENAMETOOLONG && !path.empty())
    result = removeStepwise(path, /*directoriesToo=*/false);
  if (result == 0 || errno == ENOENT) return {};
  // Linux says EISDIR for a directory; POSIX allows EPERM.
  struct stat info;
  if (errno == EPERM && ::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return {EISDIR, std::system_category()};
  return lastError();
}

std::error_code removeFileIfUnchanged(std::string_view path, const FileVersion& version,
                                      bool& changed) {
  changed = false;
  if (version.known()) {
    std::string name(path);
    struct stat now;
    int result = ::stat(name.c_str(), &now);
    if (result != 0 && errno == ENAMETOOLONG && !path.empty())
      result = atLastComponent(
          path, [&](int fd, const char* last) { return ::fstatat(fd, last, &now, 0); });
    if (result == 0 && FileVersion::of(now) != version) {
      changed = true;
      return {};
    }
  }
  return removeFile(path);
}

}  // namespace voln::sys::fs
