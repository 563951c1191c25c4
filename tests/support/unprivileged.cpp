/*
 * Runs a callback without root's rights by forking, dropping privileges in the child and sending
 * the returned string back through a pipe. The parent keeps its own identity and turns a failed
 * child into a gtest failure. The command prefix and the ownership change take their ids from the
 * same lookup, so fixtures handed over belong to the user the work runs as.
 */
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace patchfold::testing {

namespace {

struct User {
  uid_t Uid;
  gid_t Gid;
};

// "nobody", or the ids Debian and most others give it.
User unprivilegedUser() {
  if (const passwd* entry = ::getpwnam("nobody"))
    return {entry->pw_uid, entry->pw_gid};
  return {65534, 65534};
}

bool dropPrivileges() {
  User user = unprivilegedUser();
  // The order matters: changing groups needs root, so the uid goes last. Setting the real,
  // effective and saved ids together leaves no saved root id to return to.
  return ::setgroups(0, nullptr) == 0 &&
         ::setresgid(user.Gid, user.Gid, user.Gid) == 0 &&
         ::setresuid(user.Uid, user.Uid, user.Uid) == 0 && ::geteuid() != 0;
}

const char kFailed[] = "<unprivileged run failed>";

}  // namespace

std::string runUnprivileged(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe for the unprivileged child";
    return kFailed;
  }
  pid_t child = ::fork();
  if (child == -1) {
    ADD_FAILURE() << "cannot fork the unprivileged child";
    return kFailed;
  }
  if (child == 0) {
    ::close(channel[0]);
    // _exit skips the exit handlers and stdio buffers inherited from the parent. Status 2 marks a
    // failed privilege drop, which the parent reports separately; 3 marks a failed write.
    if (!dropPrivileges()) ::_exit(2);
    std::string result = work();
    for (size_t done = 0; done < result.size();) {
      ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) ::_exit(3);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  // The pipe is drained before waitpid because a result larger than its capacity would block the
  // child in write while the parent waited for it to exit. End of file comes once the child's
  // write end closes, as the parent has closed its own.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.append(buffer, static_cast<size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the unprivileged child "
                  << (WIFEXITED(status) && WEXITSTATUS(status) == 2
                          ? "could not drop its privileges"
                          : "failed");
    return kFailed;
  }
  return result;
}

std::string unprivilegedCommandPrefix() {
  if (::geteuid() != 0) return "";
  User user = unprivilegedUser();
  return "setpriv --reuid=" + std::to_string(user.Uid) +
         " --regid=" + std::to_string(user.Gid) + " --clear-groups ";
}

void giveToUnprivilegedUser(const std::string& path) {
  if (::geteuid() != 0) return;
  User user = unprivilegedUser();
  namespace stdfs = std::filesystem;
  auto give = [&](const stdfs::path& p) {
    // lchown changes a symlink itself, so a link's target keeps its owner.
    if (::lchown(p.c_str(), user.Uid, user.Gid) != 0)
      ADD_FAILURE() << "cannot give " << p << " to the unprivileged user";
  };
  give(path);
  std::error_code error;
  for (auto it = stdfs::recursive_directory_iterator(path, error);
       !error && it != stdfs::recursive_directory_iterator(); it.increment(error))
    give(it->path());
  if (error) ADD_FAILURE() << "cannot walk " << path << ": " << error.message();
}

}  // namespace patchfold::testing
