// The comments that close namespaces ("} // namespace a::b"), which
// FixNamespaceComments keeps on the closing braces that changes touch.
#ifndef QUARN_FORMAT_NAMESPACE_COMMENTS_H
#define QUARN_FORMAT_NAMESPACE_COMMENTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/structure.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

// What the logical line `line` should end with when it is the closing brace
// of a namespace, or the braces of compacted ones ("}}"), with a ';' at most
// after them, whose body holds more than ShortNamespaceLines logical lines:
// the comment that names the namespace, such as "// namespace a::b" (for
// "}}" too) or "// namespace" for an anonymous one.
// Empty when the line is no such brace. `comment` is then set to the
// comment the line already ends with (a token index), or -1.
std::string namespaceEndComment(std::string_view code,
                                const std::vector<Token>& tokens,
                                const Structure& structure, uint32_t line,
                                const FormatStyle& style, int64_t* comment);

// Whether a comment reads as one that closes a namespace ("// namespace x",
// "/* namespace x */", "// end namespace x", "// end of namespace x"), and
// may be corrected; other comments are the writer's and stay.
bool readsAsNamespaceEndComment(std::string_view comment);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_NAMESPACE_COMMENTS_H
