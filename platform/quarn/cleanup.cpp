// The content is scanned once into coarse tokens: whitespace and comments
// are dropped, literals and preprocessor lines stay whole, so nothing inside
// them can ever look like punctuation. A structure pass then links brackets
// and recognises initialiser lists and template lists. The gap between two
// consecutive tokens is where a list element stood: a gap between two
// separators of one list is an empty element, and only empty elements that a
// changed range lies in are mended.

#include "platform/quarn/cleanup.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/quarn/cleanup_harmless.h"
#include "platform/quarn/cleanup_namespaces.h"
#include "platform/quarn/cleanup_origins.h"
#include "platform/quarn/cleanup_punctuation.h"
#include "platform/quarn/cleanup_ranges.h"
#include "platform/quarn/cleanup_spans.h"
#include "platform/quarn/cleanup_structure.h"
#include "platform/quarn/cleanup_tokens.h"

namespace quarn::tooling {

using namespace cleanup;

namespace {

// `owned`, when given, holds `code` and is taken over when nothing is
// removed.
CleanupResult cleanUp(std::string_view original, std::string_view code,
                      const std::vector<AppliedReplacement>& replacements,
                      std::string* owned) {
  auto unchanged = [&] { return owned ? std::move(*owned) : std::string(code); };
  std::vector<ChangedRange> ranges;
  ranges.reserve(replacements.size());
  for (const AppliedReplacement& r : replacements) ranges.push_back(r.Range);
  std::vector<ChangedRange> sorted = normaliseRanges(ranges, code.size());
  if (sorted.empty()) return {unchanged(), {}};
  // Insertions alone (of attributes or qualifiers) and renames mostly leave
  // nothing to mend: the content is then not scanned at all.
  if (onlyHarmlessChanges(original, code, replacements))
    return {unchanged(), std::move(sorted)};
  Origins origins(original, code, replacements);

  std::vector<Token> tokens = scanTokens(code);
  linkStructure(tokens);

  std::vector<Span> punctuation;
  // Only a list element the change emptied is mended: with none (as after
  // insertions alone, mostly) the lists need not be walked.
  std::vector<uint8_t> emptied = emptiedGaps(tokens, sorted, origins);
  if (std::find(emptied.begin(), emptied.end(), 1) != emptied.end())
    for (const Removal& removal : brokenPunctuation(code, tokens, emptied))
      removeTokens(code, tokens, removal, punctuation);
  std::vector<Span> namespaces =
      emptiedNamespaces(code, tokens, sorted, origins);
  if (punctuation.empty() && namespaces.empty())
    return {unchanged(), std::move(sorted)};

  std::vector<Span> merged;
  merged.reserve(punctuation.size() + namespaces.size());
  size_t p = 0;
  size_t n = 0;
  while (p < punctuation.size() || n < namespaces.size()) {
    bool takePunctuation =
        n == namespaces.size() ||
        (p < punctuation.size() && punctuation[p].Begin < namespaces[n].Begin);
    const Span& next = takePunctuation ? punctuation[p++] : namespaces[n++];
    addSpan(merged, next.Begin, next.End);
  }
  std::vector<Span> spans = removeBlankedLines(code, merged);

  CleanupResult result;
  size_t removed = 0;
  for (const Span& span : spans) removed += span.End - span.Begin;
  result.Code.reserve(code.size() - removed);
  size_t copied = 0;
  for (const Span& span : spans) {
    result.Code.append(code.substr(copied, span.Begin - copied));
    copied = span.End;
  }
  result.Code.append(code.substr(copied));
  result.Ranges = mapRanges(result.Code, sorted, spans);
  return result;
}

}  // namespace

CleanupResult cleanupAroundChanges(std::string_view original, std::string_view code,
                                   const std::vector<AppliedReplacement>& replacements) {
  return cleanUp(original, code, replacements, nullptr);
}

CleanupResult cleanupAroundChanges(std::string_view original, std::string&& code,
                                   const std::vector<AppliedReplacement>& replacements) {
  return cleanUp(original, code, replacements, &code);
}

}  // namespace quarn::tooling
