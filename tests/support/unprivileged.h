// Running part of a test as a user whom permission bits stop.
//
// The suite runs as root in CI, and root reads and enters anything, so a test
// of an unreadable file or directory would check nothing there. These helpers
// run the part that must meet the refusal as "nobody" when the test runs as
// root, and as the test's own user otherwise (who is then unprivileged
// already). They never skip.
#ifndef PATCHFOLD_TESTS_SUPPORT_UNPRIVILEGED_H
#define PATCHFOLD_TESTS_SUPPORT_UNPRIVILEGED_H

#include <functional>
#include <string>

namespace patchfold::testing {

// Runs `work` in a child process as the unprivileged user and returns the
// text it returned. The child cannot report through gtest: return what the
// test should assert on. A child that cannot drop its privileges, or that
// dies, fails the calling test and yields "<unprivileged run failed>".
std::string runUnprivileged(const std::function<std::string()>& work);

// Put before a command in a /bin/sh command line (for instance as
// Tree::run's prefix) to run that command as the unprivileged user; empty
// when the test does not run as root.
std::string unprivilegedCommandPrefix();

// Gives `path` and everything below it to the unprivileged user, so that it
// may read and change the fixture a test built as root; does nothing when
// the test does not run as root. Entries the test then locks (chmod 0) stay
// locked for that user.
void giveToUnprivilegedUser(const std::string& path);

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_SUPPORT_UNPRIVILEGED_H
