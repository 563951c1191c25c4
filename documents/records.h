// The two kinds of decoded description documents.
#ifndef PATCHFOLD_DOCUMENTS_RECORDS_H
#define PATCHFOLD_DOCUMENTS_RECORDS_H

#include <string>
#include <vector>

#include "platform/quarn/diagnostic.h"
#include "platform/quarn/replacement.h"

namespace patchfold {

using quarn::tooling::Diagnostic;
using quarn::tooling::DiagnosticMessage;
using quarn::tooling::FileByteRange;
using quarn::tooling::Replacement;
using quarn::tooling::Replacements;

// Replacements listed directly, in document order; duplicates and overlaps
// stay as written.
struct ReplacementsDocument {
  std::string MainSourceFile;
  std::vector<Replacement> Replacements;
};

struct DiagnosticsDocument {
  std::string MainSourceFile;
  std::vector<Diagnostic> Diagnostics;
};

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_RECORDS_H
