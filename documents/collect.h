// Finds the description files below a search root and decodes them.
//
// Walks the tree depth first (links followed; names beginning with "." are
// neither examined nor entered; a directory already on the current descent
// path is not entered again). Every file whose name ends in ".yaml" is
// appended to `descriptionFiles`, then read and decoded as the collection's
// document kind; documents that decode cleanly are appended to `documents`.
// An unreadable file is reported ("Error reading ..."); an undecodable one is
// dropped silently. Returns the walk status: 0, or the failure that stopped
// the walk (the root could not be opened, or a listing could not be read).
#ifndef PATCHFOLD_DOCUMENTS_COLLECT_H
#define PATCHFOLD_DOCUMENTS_COLLECT_H

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "documents/records.h"
#include "platform/quarn/diagnostics_engine.h"

namespace patchfold {

std::error_code collectReplacementsDocuments(
    std::string_view searchRoot, std::vector<ReplacementsDocument>& documents,
    std::vector<std::string>& descriptionFiles,
    quarn::DiagnosticsEngine& diagnostics);

std::error_code collectDiagnosticsDocuments(
    std::string_view searchRoot, std::vector<DiagnosticsDocument>& documents,
    std::vector<std::string>& descriptionFiles,
    quarn::DiagnosticsEngine& diagnostics);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_COLLECT_H
