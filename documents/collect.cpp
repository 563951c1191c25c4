#include "documents/collect.h"

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "documents/event_decoding.h"
#include "documents/mapping.h"
#include "documents/schema.h"
#include "platform/voln/fs.h"
#include "platform/voln/memory_buffer.h"
#include "platform/voln/path.h"
#include "platform/voln/raw_ostream.h"
#include "platform/voln/yaml.h"
#include "platform/voln/yaml_scanner.h"

namespace patchfold {

namespace {

namespace fs = voln::sys::fs;

void discardMessage(std::string_view, void*) {}

void decodeInto(voln::yaml::IO& io, ReplacementsDocument& doc) {
  mapReplacementsDocument(io, doc);
}
void decodeInto(voln::yaml::IO& io, DiagnosticsDocument& doc) {
  mapDiagnosticsDocument(io, doc);
}

// The root key each kind requires.
std::string_view listKey(const ReplacementsDocument&) {
  return schema::listKeyOf(schema::Record::ReplacementsDocument);
}
std::string_view listKey(const DiagnosticsDocument&) {
  return schema::listKeyOf(schema::Record::DiagnosticsDocument);
}

template <typename Document>
void processDescriptionFile(const fs::directory_entry& entry,
                            voln::FileReader& reader,
                            std::vector<Document>& documents,
                            std::vector<std::string>& descriptionFiles) {
  const std::string& path = entry.path();
  descriptionFiles.push_back(path);
  voln::ErrorOr<std::string_view> content =
      reader.readAt(entry.directoryFd(), entry.relativeName());
  if (!content) {
    voln::errs() << "Error reading " << path << ": "
                 << content.getError().message() << "\n";
    return;
  }
  // Every file is read in both passes but holds one kind: a document whose
  // root cannot hold this kind's list key would only fail to decode, without
  // a message, so it is not parsed.
  std::string_view text = *content;
  Document doc;
  if (!voln::yaml::rootMayHoldKey(text, listKey(doc))) return;
  if (decodeFromEvents(text, doc)) {
    documents.push_back(std::move(doc));
    return;
  }
  doc = Document();
  voln::yaml::Input input(text, nullptr, discardMessage);
  input.setCurrentDocument();
  input.beginMapping();
  decodeInto(input, doc);
  input.endMapping();
  if (!input.error()) documents.push_back(std::move(doc));
}

// The kind of the entry's file, links followed; unknown when it cannot be
// found out.
bool isDirectory(const fs::directory_entry& entry, fs::UniqueID& id) {
  fs::file_type type = entry.type();
  if (type != fs::file_type::directory_file &&
      type != fs::file_type::type_unknown &&
      type != fs::file_type::symlink_file)
    return false;
  auto status = entry.status();
  if (!status || status->type() != fs::file_type::directory_file) return false;
  id = status->ID;
  return true;
}

template <typename Document>
std::error_code collect(std::string_view searchRoot,
                        std::vector<Document>& documents,
                        std::vector<std::string>& descriptionFiles) {
  fs::ListingStack stack(/*followSymlinks=*/true);
  // The directories on the descent path, one per listing, so that a link
  // back to one of them is not entered: a set, as a chain of directories
  // can be far deeper than a scan of them per step could afford.
  std::vector<fs::UniqueID> pathIDs;
  std::unordered_set<fs::UniqueID, fs::UniqueIDHash> onPath;
  // The documents own copies of what they keep, so one buffer serves every
  // file of the pass.
  voln::FileReader reader;
  auto entered = [&](fs::UniqueID id) {
    pathIDs.push_back(id);
    onPath.insert(id);
  };
  auto pop = [&] {
    stack.pop();
    onPath.erase(pathIDs.back());
    pathIDs.pop_back();
  };
  auto hasEntry = [&] { return !stack.top().path().empty(); };

  fs::UniqueID rootID;
  if (auto rootStatus = fs::status(searchRoot)) rootID = rootStatus->ID;
  std::error_code status = stack.push(searchRoot);
  entered(rootID);
  if (!hasEntry()) return status;

  while (!status && !stack.empty()) {
    const fs::directory_entry& entry = stack.top();
    std::string_view name = voln::sys::path::filename(entry.path());
    bool skipDescent = !name.empty() && name.front() == '.';
    if (!skipDescent && voln::sys::path::extension(entry.path()) == ".yaml")
      processDescriptionFile(entry, reader, documents, descriptionFiles);

    // Advance: enter the entry if it is a directory not already being walked,
    // otherwise move to the next entry, popping exhausted listings.
    fs::UniqueID id;
    if (!skipDescent && isDirectory(entry, id) && !onPath.count(id)) {
      status = stack.pushTopEntry();
      entered(id);
      if (hasEntry()) continue;
      pop();
    }
    while (!stack.empty()) {
      status = stack.increment();
      if (status || hasEntry()) break;
      pop();
    }
  }
  return status;
}

}  // namespace

std::error_code collectReplacementsDocuments(
    std::string_view searchRoot, std::vector<ReplacementsDocument>& documents,
    std::vector<std::string>& descriptionFiles, quarn::DiagnosticsEngine&) {
  return collect(searchRoot, documents, descriptionFiles);
}

std::error_code collectDiagnosticsDocuments(
    std::string_view searchRoot, std::vector<DiagnosticsDocument>& documents,
    std::vector<std::string>& descriptionFiles, quarn::DiagnosticsEngine&) {
  return collect(searchRoot, documents, descriptionFiles);
}

}  // namespace patchfold
