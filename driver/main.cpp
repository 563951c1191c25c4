// patchfold: applies the changes that description files below a directory
// describe, each distinct change once.
#include <memory>
#include <string>
#include <vector>

#include "applying/apply.h"
#include "applying/remove.h"
#include "applying/write.h"
#include "documents/collect.h"
#include "driver/options.h"
#include "merging/merge.h"
#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"
#include "platform/quarn/file_manager.h"
#include "platform/quarn/format/style.h"
#include "platform/quarn/source_manager.h"
#include "platform/voln/huge_pages.h"
#include "platform/voln/raw_ostream.h"

using namespace patchfold;

namespace {

// The part of the run after the walk; its locals are released, managers
// first, before the caller's removal guard runs.
int mergeAndWrite(const std::vector<ReplacementsDocument>& replacementsDocuments,
                  const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
                  const quarn::format::FormatStyle& style,
                  quarn::DiagnosticsEngine& diagnostics) {
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::SourceManager sources(diagnostics, files, false);
  ChangesByFile changes;
  voln::sys::adviseHugePagesForNewHeap();
  if (!buildChangesByFile(replacementsDocuments, diagnosticsDocuments, changes,
                          sources))
    return 1;
  voln::sys::adviseHugePagesForNewHeap();

  quarn::tooling::ApplyChangesSpec spec;
  spec.Cleanup = true;
  spec.Style = style;
  spec.Format = DoFormat ? quarn::tooling::ApplyChangesSpec::kAll
                         : quarn::tooling::ApplyChangesSpec::kNone;

  for (const auto& [file, fileChanges] : changes) {
    const std::string& name = file->getName();
    voln::Expected<std::string> content =
        applyChangesToFile(name, fileChanges, spec, diagnostics);
    if (!content) {
      voln::errs() << voln::toString(content.takeError()) << "\n";
      continue;
    }
    if (voln::Error failed = writeFileContent(name, *content))
      voln::errs() << voln::toString(std::move(failed)) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  voln::cl::HideUnrelatedOptions({&ReplacementCategory, &FormattingCategory});
  voln::cl::SetVersionPrinter(printVersion);
  voln::cl::ParseCommandLineOptions(argc, argv, "", nullptr, nullptr,
                                    /*longOptionsUseDoubleDash=*/false);
  voln::sys::growHeapInLargeSteps();

  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>(), nullptr,
      /*shouldOwnConsumer=*/true);

  voln::Expected<quarn::format::FormatStyle> resolved = quarn::format::getStyle(
      FormatStyleOpt.getValue(), StyleConfig.getValue(),
      quarn::format::DefaultFallbackStyle ? quarn::format::DefaultFallbackStyle
                                          : "",
      "", nullptr, /*allowUnknownOptions=*/false);
  if (!resolved) {
    voln::errs() << voln::toString(resolved.takeError()) << "\n";
    return 1;
  }
  quarn::format::FormatStyle style = std::move(*resolved);

  // The records of every description file are most of the run's memory, in
  // millions of small blocks. The process's end gives them back at once;
  // freeing them one by one took 8% of a large run's instructions.
  static auto& replacementsDocuments = *new std::vector<ReplacementsDocument>;
  static auto& diagnosticsDocuments = *new std::vector<DiagnosticsDocument>;
  std::vector<std::string> descriptionFiles;

  // Every file is read by both passes; each kind decodes in its own pass.
  // The first pass's walk status is not examined: the second walks the same
  // tree and reports.
  (void)collectReplacementsDocuments(SearchRoot.getValue(), replacementsDocuments,
                                     descriptionFiles, diagnostics);
  descriptionFiles.clear();
  std::error_code walk = collectDiagnosticsDocuments(
      SearchRoot.getValue(), diagnosticsDocuments, descriptionFiles, diagnostics);
  if (walk) {
    voln::errs() << "Trouble iterating over directory '" << SearchRoot.getValue()
                 << "': " << walk.message() << "\n";
    return 1;
  }

  std::unique_ptr<DescriptionFileRemover> remover;
  if (RemoveChangeDescFiles)
    remover = std::make_unique<DescriptionFileRemover>(descriptionFiles,
                                                       diagnostics);
  return mergeAndWrite(replacementsDocuments, diagnosticsDocuments, style,
                       diagnostics);
}
