/*
 * Creates a uniquely named scratch directory, writes fixtures below it and deletes the tree on
 * destruction. Shell commands go through runCommand, which sends both output streams to temporary
 * files and reads them back with readFile. As root, makeUnwritable sets the immutable attribute,
 * which the destructor has to clear before it can delete anything.
 */
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace patchfold::testing {

namespace stdfs = std::filesystem;

TempDir::TempDir() {
  std::string pattern =
      (stdfs::temp_directory_path() / "patchfold-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (::geteuid() == 0)
    runCommand("chattr -R -i " + shellQuote(path_) + " 2>/dev/null", nullptr,
               nullptr);
  // Give back write permission that a test may have taken away.
  for (auto it = stdfs::recursive_directory_iterator(path_, ignored);
       it != stdfs::recursive_directory_iterator(); it.increment(ignored)) {
    // Access is added before increment() descends, so a directory locked by a test can still be
    // entered. Symlinks are skipped because permissions() would follow them to a target that may
    // lie outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      stdfs::permissions(it->path(), stdfs::perms::owner_all,
                         stdfs::perm_options::add, ignored);
  }
  stdfs::remove_all(path_, ignored);
  // Trees deeper than a path can name defeat remove_all; rm walks them.
  if (stdfs::exists(path_, ignored))
    runCommand("rm -rf " + shellQuote(path_), nullptr, nullptr);
}

std::string TempDir::file(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative,
                           std::string_view content) const {
  std::string path = file(relative);
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool makeUnwritable(const std::string& path) {
  if (::geteuid() != 0) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    // The mask clears the write bits of owner, group and others: 0644 becomes 0444, 0755 becomes
    // 0555.
    return ::chmod(path.c_str(), info.st_mode & 0555) == 0;
  }
  return runCommand("chattr +i " + shellQuote(path), nullptr, nullptr) == 0;
}

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

int runCommand(const std::string& command, std::string* output,
               std::string* errors) {
  char outName[] = "/tmp/patchfold-out-XXXXXX";
  char errName[] = "/tmp/patchfold-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  ::close(outFd);
  ::close(errFd);
  // The parentheses make the redirections cover a whole list such as "a; b", not just its last
  // command.
  std::string full = "(" + command + ") >" + outName + " 2>" + errName +
                     " </dev/null";
  int status = std::system(full.c_str());
  if (output) *output = readFile(outName);
  if (errors) *errors = readFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  // A shell ended by a signal has no exit status and also yields -1.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace patchfold::testing
