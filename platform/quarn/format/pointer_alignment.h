// The pointer alignment a file already uses, for DerivePointerAlignment.
#ifndef QUARN_FORMAT_POINTER_ALIGNMENT_H
#define QUARN_FORMAT_POINTER_ALIGNMENT_H

#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

// How the file's declarators are written, as a reader would judge it: each
// '*', '&' or '&&' between a type name and a name on one line with a space
// on one side only ("int* p" Left, "int *p" Right) is a vote; the side with
// more votes wins, and `fallback` is kept on a tie or without votes.
FormatStyle::PointerAlignmentStyle derivePointerAlignment(
    const std::vector<Token>& tokens,
    FormatStyle::PointerAlignmentStyle fallback);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_POINTER_ALIGNMENT_H
