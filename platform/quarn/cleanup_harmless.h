// Telling, without scanning the content, that the cleanup has nothing to
// mend. Internal to the cleanup.
#ifndef QUARN_CLEANUP_HARMLESS_H
#define QUARN_CLEANUP_HARMLESS_H

#include <string_view>
#include <vector>

#include "platform/quarn/cleanup.h"

namespace quarn::tooling::cleanup {

// True when every replacement either only inserted text or put an
// identifier in place of an identifier (or of part of one), and neither the
// text nor the place can have turned what the original held into a
// comment, a literal or a preprocessor line: an inserted text holds none of
// / * " ' \ # and no line break, and splits no "/*", "*/", "//", escape,
// line continuation or digit separator; a renamed identifier has no quote
// on either side; and the original holds no raw string (whose delimiter a
// change could alter). Every token of the original is then still part of
// a token, or was replaced by one, so no list element or namespace body
// that held a token is empty now, and the cleanup would remove nothing.
// False tells nothing. Costs a look at each replaced and inserted byte and
// one search of the original.
bool onlyHarmlessChanges(std::string_view original, std::string_view code,
                         const std::vector<AppliedReplacement>& replacements);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_HARMLESS_H
