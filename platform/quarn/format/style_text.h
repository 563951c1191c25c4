// Text helpers that reading styles and their messages share.
#ifndef QUARN_FORMAT_STYLE_TEXT_H
#define QUARN_FORMAT_STYLE_TEXT_H

#include <string>
#include <string_view>

#include "platform/voln/yaml_tree.h"

namespace quarn::format {

// Whether a and b are equal but for the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// `text` without leading and trailing blanks and line breaks.
std::string_view trimmed(std::string_view text);

// A value as it appears in a message: quoted, on one line.
std::string quoted(std::string_view text);

// "source:line:column" of `node`, for messages.
std::string at(std::string_view source, const voln::yaml::Node& node);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_TEXT_H
