/*
 * Splits and joins paths by searching for slashes alone, so "." and ".." components are never
 * resolved; non-empty views point into the caller's string, except the literal "/" that `filename`
 * gives.
 */
#include "platform/voln/path.h"

namespace voln::sys::path {

std::string_view filename(std::string_view path, Style) {
  if (path.empty()) return path;
  if (path.find_first_not_of('/') == std::string_view::npos) return "/";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return path;
  return path.substr(slash + 1);
}

std::string_view extension(std::string_view path, Style style) {
  std::string_view name = filename(path, style);
  if (name == "." || name == "..") return {};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The last dot counts even when it comes first: "a.tar.gz" gives ".gz", ".profile" all of
  // itself.
  return name.substr(dot);
}

std::string_view parent_path(std::string_view path, Style) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return path.substr(0, 1);
  // Skips a run of slashes: "a//b" has its last slash at 2 and the character before the run at 0,
  // giving "a"; "//b" has none and gives "/".
  size_t end = path.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return path.substr(0, 1);
  return path.substr(0, end + 1);
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

void append(std::string& path, std::string_view rest) {
  if (rest.empty()) return;
  if (is_absolute(rest) || path.empty()) {
    path.assign(rest);
    return;
  }
  if (path.back() != '/') path += '/';
  path.append(rest);
}

std::string join(std::string_view base, std::string_view rest) {
  std::string result(base);
  append(result, rest);
  return result;
}

}  // namespace voln::sys::path
