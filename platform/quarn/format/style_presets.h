// The preset styles, by name.
#ifndef QUARN_FORMAT_STYLE_PRESETS_H
#define QUARN_FORMAT_STYLE_PRESETS_H

#include <string>
#include <string_view>

#include "platform/quarn/format/style.h"

namespace quarn::format {

struct Preset {
  std::string_view Name;
  FormatStyle (*Make)();
};

// The preset of that name (case-insensitive), or null.
const Preset* findPreset(std::string_view name);

// The presets' names, comma-separated, in the order of the help text.
std::string presetNames();

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_PRESETS_H
