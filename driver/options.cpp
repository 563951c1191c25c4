/*
 * Defines the command-line options as global objects, which main has ParseCommandLineOptions fill
 * and then reads to choose threads, style, merging and output. No value is checked here: main
 * refuses an empty root name and an explicit -j 0.
 */
#include "driver/options.h"

#include "driver/version.h"
#include "platform/quarn/format/style.h"

namespace patchfold {

namespace cl = voln::cl;

// Registration order matters to the help: the positional first, then the
// categories, then the named options.
cl::opt<std::vector<std::string>> Inputs(cl::Positional,
                                         cl::desc("<root or description file>..."),
                                         cl::Required,
                                         cl::cat(cl::getGeneralCategory()));

cl::OptionCategory ReplacementCategory("Replacement Options");
cl::OptionCategory FormattingCategory("Formatting Options");

// mergeAndWrite still keeps the files when any description is stale, and keeps those that skipped
// fixes came from; with -diff this option has no effect.
cl::opt<bool> RemoveChangeDescFiles(
    "remove-change-desc-files",
    cl::desc("Remove the change description files regardless of successful\n"
             "merging/replacing."),
    cl::init(false), cl::cat(ReplacementCategory));

cl::opt<bool> AllowStale(
    "allow-stale",
    cl::desc("Apply description files even to target files modified after\n"
             "the description files were written."),
    cl::init(false), cl::cat(ReplacementCategory));

cl::opt<bool> SkipConflictingFixes(
    "skip-conflicting-fixes",
    cl::desc("Leave out each fix that conflicts with an earlier one, in every\n"
             "file it touches, and apply the others."),
    cl::init(false), cl::cat(ReplacementCategory));

// 0 stands for not given, so main counts occurrences to refuse a typed 0. It caps the result at
// 1024: -j 5000 runs with 1024.
cl::opt<unsigned> Jobs(
    "j",
    cl::desc("The number of threads (default: the processors this process\n"
             "may run on). Results do not depend on it."),
    cl::init(0u), cl::cat(ReplacementCategory));

cl::opt<bool> ShowDiff(
    "diff",
    cl::desc("Write nothing and remove nothing: print on standard output the\n"
             "unified diff of every file the run would change."),
    cl::init(false), cl::cat(ReplacementCategory));

cl::opt<bool> Verbose(
    "verbose",
    cl::desc("Report each written file with its number of replacements, and a\n"
             "summary of the run at the end, on standard error."),
    cl::init(false), cl::cat(ReplacementCategory));

// Chooses between kAll and kNone only; mergeAndWrite turns cleanup on either way.
cl::opt<bool> DoFormat(
    "format",
    cl::desc("Enable formatting of code changed by applying replacements.\n"
             "Use -style to choose formatting style.\n"),
    cl::cat(FormattingCategory));

cl::opt<std::string> StyleConfig(
    "style-config",
    cl::desc("Path to a directory containing a .quarn-format file\n"
             "describing a formatting style to use for formatting\n"
             "code when -style=file.\n"),
    cl::init(std::string()), cl::cat(FormattingCategory));

// A null help pointer gives an empty description. A style that getStyle cannot resolve ends the
// run before any root is locked.
cl::opt<std::string> FormatStyleOpt(
    "style",
    cl::desc(quarn::format::StyleOptionHelpDescription
                 ? quarn::format::StyleOptionHelpDescription
                 : ""),
    cl::init(std::string("VOLN")), cl::cat(FormattingCategory));

// PATCHFOLD_VERSION must expand to a string literal, since it is joined with its neighbours at
// compile time.
void printVersion(voln::raw_ostream& os) {
  os << "patchfold version " PATCHFOLD_VERSION "\n";
}

}  // namespace patchfold
