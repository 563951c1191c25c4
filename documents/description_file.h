// Decoding the content of one description file as both kinds of document.
//
// The unit of work of a collection: it touches nothing but its arguments,
// so files can be decoded on several threads at once. What decoding itself
// reports (a fix conflict inside one diagnostic message, "Fix conflicts with
// existing fix: ...") is kept in Messages for the caller to print. Only the text's first YAML document is read; a text that does not
// decode as a kind (broken YAML, a missing required key, a bad number)
// gives no document of that kind and no message.
#ifndef PATCHFOLD_DOCUMENTS_DESCRIPTION_FILE_H
#define PATCHFOLD_DOCUMENTS_DESCRIPTION_FILE_H

#include <optional>
#include <string>
#include <string_view>

#include "documents/records.h"

namespace patchfold {

struct DecodedDocuments {
  std::optional<ReplacementsDocument> Replacements;
  std::optional<DiagnosticsDocument> Diagnostics;
  std::string Messages;  // whole lines, each ending in a newline
  bool any() const { return Replacements || Diagnostics; }
};

DecodedDocuments decodeDescriptionFile(std::string_view content);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_DESCRIPTION_FILE_H
