// Finding the namespaces a change emptied. Internal to the cleanup.
#ifndef QUARN_CLEANUP_NAMESPACES_H
#define QUARN_CLEANUP_NAMESPACES_H

#include <string_view>
#include <vector>

#include "platform/quarn/range/changed_range.h"
#include "platform/quarn/cleanup_origins.h"
#include "platform/quarn/cleanup_spans.h"
#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling::cleanup {

// Namespaces whose body holds nothing but whitespace (or namespaces removed
// for the same reason) and a changed range, and held a token in the original
// content: each is removed from its first
// token through the comment on its closing line. Inner ones are folded into
// the outer span when both go. A namespace whose name appears anywhere else
// in the file stays: a using-directive or a qualified name may need it.
// `tokens` have been through linkStructure; the spans come out sorted.
std::vector<Span> emptiedNamespaces(std::string_view code,
                                    std::vector<Token>& tokens,
                                    const std::vector<ChangedRange>& ranges,
                                    const Origins& origins);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_NAMESPACES_H
