/*
 * Searches a directory and then each parent up to the root for a style file, and returns the path
 * of the first regular file found. findStyleFile first checks that a non-empty starting directory
 * exists, then has absoluteComponents split its absolute path into names, and rebuilds shorter and
 * shorter prefixes from them. Finding nothing is a successful, empty result; an error means the
 * search could not be completed.
 */
#include "platform/quarn/format/style_file_search.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/voln/fs.h"

namespace quarn::format {

namespace {

// Order is priority within one directory only: either name in a nearer directory beats both names
// further up.
constexpr std::string_view kStyleFileNames[] = {".quarn-format",
                                                "_quarn-format"};

// `dir` made absolute against the current directory, with "." and ".."
// resolved lexically, so that walking up follows the path as written.
voln::Expected<std::vector<std::string_view>> absoluteComponents(
    std::string_view dir, std::string* storage) {
  if (!dir.empty() && dir.front() == '/') {
    storage->assign(dir);
  } else {
    std::vector<char> buffer(256);
    while (!::getcwd(buffer.data(), buffer.size())) {
      // ERANGE means the buffer is too small, so it doubles (256, 512, ...) and retries; other
      // errors end the search.
      if (errno != ERANGE)
        return voln::createStringError(
            "cannot look for a style file: the current directory is "
            "unknown: " +
            std::error_code(errno, std::system_category()).message());
      buffer.resize(buffer.size() * 2);
    }
    storage->assign(buffer.data());
    if (!dir.empty()) {
      *storage += '/';
      storage->append(dir);
    }
  }
  std::vector<std::string_view> components;
  std::string_view rest = *storage;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to drop, so "/.." stays "/". For example, "/a/./b/../c"
      // yields a, c.
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(part);
  }
  return components;
}

}  // namespace

// The nearest style file from `dir` upwards, or nullopt when there is none.
voln::Expected<std::optional<std::string>> findStyleFile(std::string_view dir) {
  namespace fs = voln::sys::fs;
  if (!dir.empty()) {
    voln::ErrorOr<fs::file_status> status = fs::status(dir);
    if (!status)
      return voln::createStringError(
          "cannot look for a style file in '" + std::string(dir) +
          "': " + status.getError().message());
    if (status->type() != fs::file_type::directory_file)
      return voln::createStringError("cannot look for a style file in '" +
                                     std::string(dir) +
                                     "': not a directory");
  }
  // The components are views into this string, so it must outlive them and stay unmodified during
  // the walk.
  std::string storage;
  voln::Expected<std::vector<std::string_view>> components =
      absoluteComponents(dir, &storage);
  if (!components) return components.takeError();

  // Counts from all components down to zero: "/a/b" tries "/a/b", "/a", then an empty base, which
  // gives "/.quarn-format".
  for (size_t depth = components->size() + 1; depth-- > 0;) {
    std::string base;
    for (size_t i = 0; i < depth; ++i) {
      base += '/';
      base += (*components)[i];
    }
    for (std::string_view name : kStyleFileNames) {
      std::string candidate = base + "/" + std::string(name);
      voln::ErrorOr<fs::file_status> status = fs::status(candidate);
      if (!status) {
        std::error_code code = status.getError();
        // Only a missing path moves on to the next candidate. Other failures, such as denied
        // permission, are reported, since skipping them could silently pick a file further up.
        if (code == std::errc::no_such_file_or_directory ||
            code == std::errc::not_a_directory)
          continue;
        return voln::createStringError("cannot check style file " + candidate +
                                       ": " + code.message());
      }
      // A directory of that name is not a style file.
      if (status->type() == fs::file_type::regular_file)
        return std::optional<std::string>(std::move(candidate));
    }
  }
  return std::optional<std::string>();
}

}  // namespace quarn::format
