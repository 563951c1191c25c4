/*
 * Forks the patchfold binary under ptrace and steps it from one system call stop to the next until
 * the watched file reaches the requested moment. The caller's action then runs in the parent while
 * the child sits stopped, after which the child is detached and runs to its end. Arguments show at
 * a call's entry and its result at the exit, so flags set at the entry stop are carried over to
 * the matching exit stop.
 */
#include "tests/cli/faults/traced_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace patchfold::testing {

namespace {

// The NUL-terminated string at `address` in the child's memory.
std::string childString(pid_t pid, unsigned long long address) {
  // Sizes go 4096, 2048, down to 64; if even 64 bytes can't be read, the result is empty.
  std::string text(4096, '\0');
  iovec local{text.data(), text.size()};
  // A string near the end of a mapping is read in smaller steps.
  for (size_t size = text.size(); size >= 64; size /= 2) {
    local.iov_len = size;
    iovec remote{reinterpret_cast<void*>(address), size};
    ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got > 0) {
      text.resize(::strnlen(text.data(), static_cast<size_t>(got)));
      return text;
    }
  }
  return "";
}

}  // namespace

TracedResult runTraced(const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& path, Moment moment,
                       const std::function<void()>& action) {
  TracedResult result;
  // A file, unlike a pipe, can't fill up and block the child while nobody reads it.
  char errName[] = "/tmp/patchfold-traced-XXXXXX";
  int errFd = ::mkstemp(errName);
  if (errFd < 0) return result;
  ::unlink(errName);

  // Only the thread that was started is traced, so the run keeps to it.
  std::vector<std::string> argv = {PATCHFOLD_BINARY, "-j", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // Taken only once argv is complete, as growing it could move the strings.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(errFd, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    ::execv(PATCHFOLD_BINARY, pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);

  long watchedFd = -1;       // the file's descriptor, once opened
  bool openingWatched = false;
  bool readingWatched = false;
  // Starts at 0 so that the child's own SIGSTOP is dropped, not delivered.
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) break;
    signal = 0;
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status))
      break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // The exec event is ours; any other signal is the child's own.
      if (status >> 16 == 0) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      unsigned long long nr = info.entry.nr;
      // An entry stop comes before the call takes effect, so an action run here precedes the open
      // itself.
      openingWatched =
          (nr == SYS_openat && childString(pid, info.entry.args[1]) == path) ||
          (nr == SYS_open && childString(pid, info.entry.args[0]) == path);
      readingWatched = watchedFd >= 0 && (nr == SYS_read || nr == SYS_pread64) &&
                       static_cast<long>(info.entry.args[0]) == watchedFd;
      if ((openingWatched && moment == Moment::BeforeOpen) ||
          (readingWatched && moment == Moment::BeforeRead)) {
        action();
        result.acted = true;
        break;
      }
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      // A failed open leaves watchedFd at -1, so a later open of the same path can still set it.
      if (openingWatched && watchedFd < 0 && info.exit.rval >= 0)
        watchedFd = static_cast<long>(info.exit.rval);
      // The moment needs no test here: the other two have left the loop before any watched read
      // returns.
      if (readingWatched && info.exit.rval == 0) {
        action();
        result.acted = true;
        break;
      }
      openingWatched = readingWatched = false;
    }
  }
  if (result.acted) {
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    ::waitpid(pid, &status, 0);
  }
  // A child killed by signal 11 gives 139, as a shell would report it.
  result.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(errFd, 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t got; (got = ::read(errFd, chunk, sizeof chunk)) > 0;)
    result.run.err.append(chunk, static_cast<size_t>(got));
  ::close(errFd);
  return result;
}

}  // namespace patchfold::testing
