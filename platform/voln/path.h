// Lexical path helpers (POSIX style). Nothing here touches the file system.
#ifndef VOLN_PATH_H
#define VOLN_PATH_H

#include <string>
#include <string_view>

namespace voln::sys::path {

enum class Style { native, posix };

// Last component; "" for a path ending in "/" and "/" for the root itself.
std::string_view filename(std::string_view path, Style style = Style::native);
// The filename from its last "." on, dot included; "" when it has none or
// the filename is "." or "..".
std::string_view extension(std::string_view path, Style style = Style::native);
// Everything before the last component, without the separator ("" if none).
std::string_view parent_path(std::string_view path, Style style = Style::native);
bool is_absolute(std::string_view path);
// `base` joined with `rest` by one "/"; `rest` wins when absolute.
std::string join(std::string_view base, std::string_view rest);
void append(std::string& path, std::string_view rest);

}  // namespace voln::sys::path

#endif  // VOLN_PATH_H
