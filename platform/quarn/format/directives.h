// Preprocessor lines indented by how deep they lie in conditionals, for
// IndentPPDirectives.
#ifndef QUARN_FORMAT_DIRECTIVES_H
#define QUARN_FORMAT_DIRECTIVES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

// For each token, the depth of the conditional (#if ... #endif) that the
// preprocessor line it starts lies in (0: none), or -1 for a token that
// starts none. #else, #elif and #endif count at their #if's depth. An
// include guard (a file whose first line of code is #ifndef X, followed by
// #define X, whose last is the matching #endif) adds no depth.
std::vector<int32_t> directiveDepths(std::string_view code,
                                     const std::vector<Token>& tokens);

// The preprocessor line whose '#' is token `hash`, with the '#' and the
// directive's name placed as the style says for a line at `depth`: "#" then
// the indentation (AfterHash) or the indentation then "#" (BeforeHash);
// everything from the name on is kept as written, up to `end` (an offset of
// `code`).
void appendIndentedDirective(std::string_view code,
                             const std::vector<Token>& tokens, uint32_t hash,
                             uint32_t end, int32_t depth,
                             const FormatStyle& style, std::string* out);

// A preprocessor line continued over several lines, with the backslashes
// that continue it placed as AlignEscapedNewlines says: one space after the
// text (DontAlign), one column past the longest line (Left), or in the last
// column of the limit (Right; one space after a longer line). The text of
// each line is kept; only the blanks before its backslash change.
void appendAlignedEscapes(std::string_view directive, const FormatStyle& style,
                          std::string* out);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_DIRECTIVES_H
