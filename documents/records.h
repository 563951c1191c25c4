// The two kinds of decoded description documents.
#ifndef PATCHFOLD_DOCUMENTS_RECORDS_H
#define PATCHFOLD_DOCUMENTS_RECORDS_H

#include <string>
#include <vector>

#include "platform/quarn/diagnostic.h"
#include "platform/quarn/replacement.h"
#include "platform/voln/run_string.h"

namespace patchfold {

using quarn::tooling::Diagnostic;
using quarn::tooling::DiagnosticMessage;
using quarn::tooling::FileByteRange;
using quarn::tooling::Replacement;
using quarn::tooling::Replacements;

// Replacements listed directly, in document order; duplicates and overlaps
// stay as written.
struct ReplacementsDocument {
  voln::RunString MainSourceFile;
  std::vector<Replacement> Replacements;
  // The path of the description file it was read from, as the collection
  // met it; empty for a document built in memory.
  std::string DescriptionFile;
};

struct DiagnosticsDocument {
  voln::RunString MainSourceFile;
  std::vector<Diagnostic> Diagnostics;
  std::string DescriptionFile;  // as above
};

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_RECORDS_H
