#include "applying/apply.h"

#include "platform/quarn/file_manager.h"
#include "platform/quarn/source_manager.h"

namespace patchfold {

voln::Expected<std::string> applyChangesToFile(
    std::string_view fileName,
    const std::vector<quarn::tooling::AtomicChange>& changes,
    const quarn::tooling::ApplyChangesSpec& spec,
    quarn::DiagnosticsEngine& diagnostics) {
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::SourceManager sources(diagnostics, files, false);
  auto content = sources.getFileManager().getBufferForFileImpl(
      fileName, -1, /*requiresNullTerminator=*/true, /*isVolatile=*/false);
  if (!content) return voln::errorCodeToError(content.getError());
  return quarn::tooling::applyAtomicChanges(fileName, (*content)->getBuffer(),
                                            changes, spec);
}

}  // namespace patchfold
