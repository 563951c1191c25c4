// The command-line options of patchfold and its version text.
#ifndef PATCHFOLD_DRIVER_OPTIONS_H
#define PATCHFOLD_DRIVER_OPTIONS_H

#include <string>
#include <vector>

#include "platform/voln/cl.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

// Search roots and description files named directly, in command-line order.
extern voln::cl::opt<std::vector<std::string>> Inputs;
extern voln::cl::OptionCategory ReplacementCategory;
extern voln::cl::OptionCategory FormattingCategory;
extern voln::cl::opt<bool> RemoveChangeDescFiles;
extern voln::cl::opt<bool> AllowStale;
extern voln::cl::opt<bool> SkipConflictingFixes;
// The threads of the run; 0 (the initial value) means not given.
extern voln::cl::opt<unsigned> Jobs;
extern voln::cl::opt<bool> ShowDiff;
extern voln::cl::opt<bool> Verbose;
extern voln::cl::opt<bool> DoFormat;
extern voln::cl::opt<std::string> StyleConfig;
extern voln::cl::opt<std::string> FormatStyleOpt;

// Writes "patchfold version " PATCHFOLD_VERSION and a newline.
void printVersion(voln::raw_ostream& os);

}  // namespace patchfold

#endif  // PATCHFOLD_DRIVER_OPTIONS_H
