// Sorting one block of #include lines.
#ifndef QUARN_FORMAT_INCLUDES_H
#define QUARN_FORMAT_INCLUDES_H

#include <string_view>
#include <vector>

#include "platform/quarn/format/style.h"

namespace quarn::format {

// The header as written, quotes or angle brackets included ("a.h", <map>),
// of an #include or #import line; empty for any other line.
std::string_view includeSpelling(std::string_view line);

// The lines of one include block in sorted order: the main header of a
// source file first (a quoted header named like `fileName` less a suffix
// that the style's IncludeIsMainRegex matches), then by the style's
// IncludeCategories (without any: quoted headers, then angled ones), each
// group by spelling (ignoring case if the style says so). Identical lines
// are kept once (the first). The order of equal keys is kept. An empty
// `fileName` names no main header.
// With `groups`, each sorted line's group for IncludeBlocks: Regroup (the
// main header's, or its category's Priority).
std::vector<std::string_view> sortIncludeBlock(
    const std::vector<std::string_view>& lines, std::string_view fileName,
    const FormatStyle& style, std::vector<int>* groups = nullptr);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_INCLUDES_H
