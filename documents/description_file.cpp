#include "documents/description_file.h"

#include "documents/event_decoding.h"
#include "documents/mapping.h"
#include "documents/schema.h"
#include "platform/voln/raw_ostream.h"
#include "platform/voln/yaml.h"
#include "platform/voln/yaml_scanner.h"

namespace patchfold {

namespace {

void discardMessage(std::string_view, void*) {}

void mapDocument(voln::yaml::IO& io, ReplacementsDocument& doc) {
  mapReplacementsDocument(io, doc);
}
void mapDocument(voln::yaml::IO& io, DiagnosticsDocument& doc) {
  mapDiagnosticsDocument(io, doc);
}

schema::Record recordOf(const ReplacementsDocument&) {
  return schema::Record::ReplacementsDocument;
}
schema::Record recordOf(const DiagnosticsDocument&) {
  return schema::Record::DiagnosticsDocument;
}

// Through the reader, into a fresh document, with its own verdict and
// messages: for a text outside the event decoder's subset.
template <typename Document>
std::optional<Document> decodeWithReader(std::string_view text,
                                         std::string& messages) {
  Document doc;
  voln::raw_string_ostream sink(messages);
  voln::yaml::Input input(text, static_cast<voln::raw_ostream*>(&sink),
                          discardMessage);
  input.setCurrentDocument();
  input.beginMapping();
  mapDocument(input, doc);
  input.endMapping();
  if (input.error()) return std::nullopt;
  return doc;
}

template <typename Document>
std::optional<Document> decodeAs(std::string_view text, std::string& messages) {
  Document doc;
  // A file holds one kind: a text whose root cannot hold this kind's list
  // key would only fail to decode, without a message, so it is not parsed.
  if (!voln::yaml::rootMayHoldKey(text, schema::listKeyOf(recordOf(doc))))
    return std::nullopt;
  if (decodeFromEvents(text, doc)) return doc;
  return decodeWithReader<Document>(text, messages);
}

}  // namespace

DecodedDocuments decodeDescriptionFile(std::string_view content) {
  DecodedDocuments decoded;
  // Most files are diagnostics documents, decoded by the event decoder,
  // which also sees every root key: without a "Replacements" key there the
  // text cannot be a replacements document, and it is not looked through
  // again for one. A replacements document's decoding prints nothing, so
  // the messages are the same whichever kind is decoded first.
  DiagnosticsDocument diagnostics;
  bool mayBeDiagnostics = voln::yaml::rootMayHoldKey(
      content, schema::listKeyOf(recordOf(diagnostics)));
  bool holdsReplacementsKey = true;
  bool byEvents = mayBeDiagnostics &&
                  decodeFromEvents(content, diagnostics, holdsReplacementsKey);
  if (holdsReplacementsKey)
    decoded.Replacements =
        decodeAs<ReplacementsDocument>(content, decoded.Messages);
  if (byEvents)
    decoded.Diagnostics = std::move(diagnostics);
  else if (mayBeDiagnostics)
    decoded.Diagnostics =
        decodeWithReader<DiagnosticsDocument>(content, decoded.Messages);
  return decoded;
}

}  // namespace patchfold
