// Finding the style file that applies to a directory.
#ifndef QUARN_FORMAT_STYLE_FILE_SEARCH_H
#define QUARN_FORMAT_STYLE_FILE_SEARCH_H

#include <optional>
#include <string>
#include <string_view>

#include "platform/voln/error.h"

namespace quarn::format {

// The nearest style file (".quarn-format", then "_quarn-format") from `dir`
// upwards, the current directory when `dir` is empty; nullopt when there is
// none.
voln::Expected<std::optional<std::string>> findStyleFile(std::string_view dir);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_FILE_SEARCH_H
