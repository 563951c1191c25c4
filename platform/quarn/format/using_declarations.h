// Blocks of using-declarations ("using std::string;"), which
// SortUsingDeclarations sorts like include blocks.
#ifndef QUARN_FORMAT_USING_DECLARATIONS_H
#define QUARN_FORMAT_USING_DECLARATIONS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/structure.h"

namespace quarn::format {

// The name that the logical line declares when it is a using-declaration
// and nothing else but a trailing comment ("std::string" for
// "using std::string;", "Base::type" for "using typename Base::type;"), or
// empty: using-directives and alias declarations are none.
std::string_view usingDeclarationName(std::string_view code,
                                      const std::vector<Token>& tokens,
                                      const LogicalLine& line);

// The order the declarations of these names sort in, as indexes into
// `names`: split at "::", compared part by part ignoring case, where the
// last part (a name that is no namespace) sorts before namespaces at the
// same depth; ties keep their order.
std::vector<size_t> usingDeclarationOrder(
    const std::vector<std::string_view>& names);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_USING_DECLARATIONS_H
