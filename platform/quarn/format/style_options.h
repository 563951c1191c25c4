// The options a style document sets: the table of option names, what each
// value may be and how it is read into a FormatStyle.
#ifndef QUARN_FORMAT_STYLE_OPTIONS_H
#define QUARN_FORMAT_STYLE_OPTIONS_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/quarn/format/style.h"
#include "platform/voln/error.h"
#include "platform/voln/yaml_tree.h"

namespace quarn::format {

// Option parsers share one signature so that they fit in one table.
using ValueParser = bool (*)(std::string_view text, FormatStyle* style,
                             std::string* expected);

struct Option {
  std::string_view Name;
  ValueParser Parse;
};

struct NodeOption {
  std::string_view Name;
  voln::Error (*Read)(const voln::yaml::Node& value, std::string_view source,
                      FormatStyle* style);
};

constexpr std::string_view kBasedOnStyleKey = "BasedOnStyle";
constexpr std::string_view kLanguageKey = "Language";

// Languages a style document may name; only Cpp documents apply here, and
// one naming None applies as if it named none.
constexpr std::array<std::string_view, 11> kLanguageNames = {
    "None", "Cpp",  "C",     "CSharp",   "Java",     "JavaScript",
    "Json", "ObjC", "Proto", "TableGen", "TextProto"};

// BasedOnStyle's word for "the style of the next style file up".
constexpr std::string_view kInheritParentConfig = "InheritParentConfig";

template <size_t N>
std::string allowedValues(const std::array<std::string_view, N>& names) {
  std::string text = "allowed values: ";
  for (size_t i = 0; i < N; ++i) {
    if (i) text += ", ";
    text += names[i];
  }
  return text;
}

// The option of that name (exact spelling), or null.
const Option* findOption(std::string_view name);

// The option read from a list or a mapping of that name, or null.
const NodeOption* findNodeOption(std::string_view name);

// The known key a misspelt one most likely meant, or empty.
std::string_view suggestKey(std::string_view key);

// The error for a value of `option` that is not what `expected` says.
voln::Error badValue(std::string_view source, const voln::yaml::Node& value,
                     std::string_view option, std::string_view expected);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_OPTIONS_H
