// Decoding of description documents straight from the YAML fast path's
// events, without building a node tree first.
//
// It takes only what decodes cleanly: block-style YAML within the fast
// path's subset, no key repeated in any mapping (unknown keys and their
// values are ignored, as the mapping functions ignore them), every required
// key present, every value of its field's kind, no scalar refused, and no
// fix conflict (which would need a message). For such a text the
// document is the one the reader and the mapping functions build. Anything
// else returns false, prints nothing, and leaves `doc` in no particular
// state: the caller decodes the text the usual way into a fresh document,
// which gives that text's verdict and messages.
#ifndef PATCHFOLD_DOCUMENTS_EVENT_DECODING_H
#define PATCHFOLD_DOCUMENTS_EVENT_DECODING_H

#include <string_view>
#include <vector>

#include "documents/records.h"

namespace patchfold {

// `doc` must be empty. Only the text's first document is read.
bool decodeFromEvents(std::string_view text, DiagnosticsDocument& doc);
bool decodeFromEvents(std::string_view text, ReplacementsDocument& doc);

// As above; when it returns true, `rootHoldsReplacementsKey` tells whether
// the document's root mapping has a "Replacements" key, without which the
// text cannot decode as a replacements document.
bool decodeFromEvents(std::string_view text, DiagnosticsDocument& doc,
                      bool& rootHoldsReplacementsKey);

// The items of a document's list standing alone: `text` is a block list of
// diagnostics (or replacements), as the list stands under its key in a
// document, and nothing else. Each item decodes as it would in the
// document, under the same conditions; the items are appended to `items`
// (which must be empty). Anything else returns false.
bool decodeListFromEvents(std::string_view text, std::vector<Diagnostic>& items);
bool decodeListFromEvents(std::string_view text, std::vector<Replacement>& items);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_EVENT_DECODING_H
