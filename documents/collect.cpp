#include "documents/collect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include "documents/decode_queue.h"
#include "documents/description_file.h"
#include "platform/voln/fs.h"
#include "platform/voln/memory_buffer.h"
#include "platform/voln/parallel.h"
#include "platform/voln/path.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

namespace fs = voln::sys::fs;

// Hands one description file to the queue, which reads it.
void processDescriptionFile(const fs::directory_entry& entry, DecodeQueue& queue,
                            bool removable, ReadFiles* readOnce) {
  if (readOnce) {
    struct stat info;
    if (::fstatat(entry.directoryFd(), entry.relativeName(), &info, 0) == 0 &&
        !readOnce->insert({static_cast<uint64_t>(info.st_dev),
                           static_cast<uint64_t>(info.st_ino)})
             .second)
      return;
  }
  queue.read(entry.directoryFd(), entry.relativeName(), entry.path(), removable);
}

struct DirectoryKind {
  bool Directory = false;
  bool Link = false;  // reached through a symbolic link
  fs::UniqueID ID;
};

// The kind of the entry's file, links followed; not a directory when that
// cannot be found out.
DirectoryKind kindOf(const fs::directory_entry& entry) {
  DirectoryKind kind;
  fs::file_type type = entry.type();
  if (type != fs::file_type::directory_file &&
      type != fs::file_type::type_unknown &&
      type != fs::file_type::symlink_file)
    return kind;
  auto status = entry.status();
  if (!status || status->type() != fs::file_type::directory_file) return kind;
  kind.Directory = true;
  kind.ID = status->ID;
  kind.Link = type == fs::file_type::symlink_file;
  if (type == fs::file_type::type_unknown) {
    struct stat own;
    kind.Link = ::fstatat(entry.directoryFd(), entry.relativeName(), &own,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(own.st_mode);
  }
  return kind;
}

fs::UniqueID idOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Whether the directory a link entry leads to is the root or below it: its
// ancestors are climbed through ".." until the root or the top of the file
// system. When that cannot be found out, it counts as outside.
bool leadsBelowRoot(const fs::directory_entry& entry, fs::UniqueID root) {
  int fd = ::openat(entry.directoryFd(), entry.relativeName(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool below = false;
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0) {
    fs::UniqueID at = idOf(info);
    while (!(below = at == root)) {
      int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = parent;
      if (fd < 0 || ::fstat(fd, &info) != 0) break;
      fs::UniqueID up = idOf(info);
      if (up == at) break;  // the top: ".." is itself
      at = up;
    }
  }
  if (fd >= 0) ::close(fd);
  return below;
}

}  // namespace

void releaseRecords(CollectedDocuments& documents, unsigned threads) {
  // A record holds blocks of its own: freeing many takes a while.
  size_t replacements = documents.Replacements.size();
  voln::parallelFor(threads, replacements + documents.Diagnostics.size(),
                    [&](size_t i) {
                      if (i < replacements)
                        std::vector<Replacement>().swap(
                            documents.Replacements[i].Replacements);
                      else
                        std::vector<Diagnostic>().swap(
                            documents.Diagnostics[i - replacements].Diagnostics);
                    });
  std::vector<ReplacementsDocument>().swap(documents.Replacements);
  std::vector<DiagnosticsDocument>().swap(documents.Diagnostics);
}

void keepDecodedFile(const std::string& path, const voln::sys::FileVersion& version,
                     DecodedDocuments decoded, bool removable, CollectedDocuments& into) {
  ++into.DescriptionFilesRead;
  voln::errs() << decoded.Messages;
  bool any = decoded.any();
  if (decoded.Replacements) {
    decoded.Replacements->DescriptionFile = path;
    into.Replacements.push_back(std::move(*decoded.Replacements));
  }
  if (decoded.Diagnostics) {
    decoded.Diagnostics->DescriptionFile = path;
    into.Diagnostics.push_back(std::move(*decoded.Diagnostics));
  }
  if (any && removable) into.RemovableFiles.push_back({path, version});
}

WalkFailure collectDocuments(std::string_view searchRoot,
                             CollectedDocuments& into, ReadFiles* readOnce,
                             DecodeQueue* queue) {
  std::optional<DecodeQueue> own;
  if (!queue) queue = &own.emplace(1, into);
  fs::ListingStack stack(/*followSymlinks=*/true);
  // One per listing: the directory, so that a link back to one on the
  // descent path is not entered (a set, as a chain of directories can be far
  // deeper than a scan of them per step could afford), and whether the
  // descent left the search root through a link.
  struct Level {
    fs::UniqueID ID;
    bool Outside;
  };
  std::vector<Level> levels;
  std::unordered_set<fs::UniqueID, fs::UniqueIDHash> onPath;
  auto entered = [&](fs::UniqueID id, bool outside) {
    levels.push_back({id, outside});
    onPath.insert(id);
  };
  auto pop = [&] {
    stack.pop();
    onPath.erase(levels.back().ID);
    levels.pop_back();
  };
  auto hasEntry = [&] { return !stack.top().path().empty(); };
  auto failure = [&](std::error_code error) {
    return WalkFailure{error, stack.topDirectory()};
  };

  fs::UniqueID rootID;
  if (auto rootStatus = fs::status(searchRoot)) rootID = rootStatus->ID;
  if (std::error_code error = stack.push(searchRoot))
    return {error, std::string(searchRoot)};
  entered(rootID, false);

  while (!stack.empty()) {
    if (!hasEntry()) {
      pop();
      if (stack.empty()) break;
    } else {
      const fs::directory_entry& entry = stack.top();
      std::string_view name = voln::sys::path::filename(entry.path());
      if (!name.empty() && name.front() == '.') {
        // Neither examined nor entered.
      } else {
        if (voln::sys::path::extension(entry.path()) == ".yaml")
          processDescriptionFile(entry, *queue, !levels.back().Outside, readOnce);
        DirectoryKind kind = kindOf(entry);
        if (kind.Directory && !onPath.count(kind.ID)) {
          bool outside = levels.back().Outside ||
                         (kind.Link && !leadsBelowRoot(entry, rootID));
          // A directory that cannot be listed ends the walk: what it holds
          // would be lost without a word.
          if (std::error_code error = stack.pushTopEntry()) return failure(error);
          entered(kind.ID, outside);
          continue;
        }
      }
    }
    if (std::error_code error = stack.increment()) return failure(error);
  }
  return {};
}

}  // namespace patchfold
