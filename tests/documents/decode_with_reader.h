// Decoding a text the way the collection's reader path does: the YAML
// reader and the mapping functions, the document kept only without error.
#ifndef PATCHFOLD_TESTS_DOCUMENTS_DECODE_WITH_READER_H
#define PATCHFOLD_TESTS_DOCUMENTS_DECODE_WITH_READER_H

#include <optional>
#include <string_view>
#include <type_traits>

#include "documents/mapping.h"
#include "platform/voln/yaml.h"

namespace patchfold::testing {

template <typename Document>
std::optional<Document> decodeWithReader(std::string_view text) {
  voln::yaml::Input input(text);
  input.setCurrentDocument();
  Document doc;
  input.beginMapping();
  if constexpr (std::is_same_v<Document, ReplacementsDocument>)
    mapReplacementsDocument(input, doc);
  else
    mapDiagnosticsDocument(input, doc);
  input.endMapping();
  if (input.error()) return std::nullopt;
  return doc;
}

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_DOCUMENTS_DECODE_WITH_READER_H
