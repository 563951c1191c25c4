// Telling, without scanning the content, that the cleanup has nothing to
// mend. Internal to the cleanup.
#ifndef QUARN_CLEANUP_INSERTIONS_H
#define QUARN_CLEANUP_INSERTIONS_H

#include <string_view>
#include <vector>

#include "platform/quarn/cleanup.h"

namespace quarn::tooling::cleanup {

// True when every replacement only inserted text, and neither the text nor
// the place it went can have turned what the original held into a comment,
// a literal or a preprocessor line: the text holds none of / * " ' \ # and
// no line break, it splits no "/*", "*/", "//", escape, line continuation
// or digit separator, and the original holds no raw string (whose
// delimiter an insertion could change). Every token of the original is
// then still part of a token, so no list element or namespace body that
// held one is empty now, and the cleanup would remove nothing. False
// tells nothing. Costs a look at each inserted byte and one search of the
// original.
bool onlyHarmlessInsertions(std::string_view original, std::string_view code,
                            const std::vector<AppliedReplacement>& replacements);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_INSERTIONS_H
