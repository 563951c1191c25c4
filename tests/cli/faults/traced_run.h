// Runs of the built binary that stop at one exact moment of the run, for a
// test to change the file system there, as a concurrent process could.
//
// The child is traced (ptrace) at its system calls, so the moment is exact
// and no test waits on timing: the child sits stopped while the action runs.
#ifndef PATCHFOLD_TESTS_CLI_FAULTS_TRACED_RUN_H
#define PATCHFOLD_TESTS_CLI_FAULTS_TRACED_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {

enum class Moment {
  // Just before the run first opens the file: after merging, before the
  // file is applied and written.
  BeforeOpen,
  // Just after the run has read the file opened under that name to its end
  // (a read or pread that returned 0 bytes): before anything is written to it.
  AfterRead,
  // Just before the run's first read (or pread) of the file opened under
  // that name: after it was opened and its size noted, before any byte of it
  // is read.
  BeforeRead,
};

struct TracedResult {
  RunResult run;
  bool acted = false;  // whether the moment came and `action` ran
};

// Runs patchfold with "-j 1" and `args` in `cwd`; at `moment` for the file that the
// run opens under exactly the name `path`, runs `action` once, then lets the
// run go on untraced.
TracedResult runTraced(const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& path, Moment moment,
                       const std::function<void()>& action);

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_CLI_FAULTS_TRACED_RUN_H
