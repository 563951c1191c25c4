/*
 * Compares the modification time of a target with that of its description and warns on standard
 * error when the target is strictly newer. A version the file entry already knows is used as it
 * is; other times come from a stat, remembered for the length of one call. A pair with either time
 * missing is passed over silently.
 */
#include "merging/staleness.h"

#include <sys/stat.h>

#include <optional>
#include <unordered_map>

#include "platform/voln/fs.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

std::optional<timespec> modifiedAt(const std::string& path) {
  struct stat info {};
  if (!voln::sys::fs::statFollowing(path, info)) return std::nullopt;
  return info.st_mtim;
}

// Equal times do not count as after: 5 s 10 ns is after 5 s 9 ns, but not after 5 s 10 ns.
bool isAfter(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

size_t reportStaleDescriptions(
    const std::vector<std::pair<const quarn::FileEntry*, const std::string*>>& named) {
  std::unordered_map<const void*, std::optional<timespec>> times;
  auto timeOf = [&](const void* key, const std::string& path) {
    auto [it, fresh] = times.try_emplace(key);
    // A failed read is remembered as nullopt too, so it is not tried again for the same key.
    if (fresh) it->second = modifiedAt(path);
    return it->second;
  };
  size_t stale = 0;
  for (const auto& [file, description] : named) {
    if (!description || description->empty()) continue;
    // The file manager already holds the version its lookup found.
    const voln::sys::FileVersion& version = file->getVersion();
    std::optional<timespec> target =
        version.known() ? std::optional<timespec>(timespec{
                              static_cast<time_t>(version.ModifiedSeconds),
                              static_cast<long>(version.ModifiedNanoseconds)})
                        : timeOf(file, file->getName());
    std::optional<timespec> written = timeOf(description, *description);
    if (!target || !written || !isAfter(*target, *written)) continue;
    voln::errs() << "stale description: " << file->getName()
                 << " was modified after " << *description
                 << " was written; its offsets may no longer fit\n";
    ++stale;
  }
  return stale;
}

}  // namespace patchfold
