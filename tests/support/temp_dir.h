// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away, and small file helpers for
// building fixtures in it.
#ifndef PATCHFOLD_TESTS_SUPPORT_TEMP_DIR_H
#define PATCHFOLD_TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <string_view>

namespace patchfold::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` joined to the directory.
  std::string file(std::string_view relative) const;
  // Writes `content` to `relative`, creating parent directories.
  std::string write(std::string_view relative, std::string_view content) const;

 private:
  std::string path_;
};

// The whole content of `path`; "<missing>" when it cannot be read.
std::string readFile(const std::string& path);

// Runs `command` with /bin/sh; returns its exit status and fills `output`
// with what it wrote to standard output and `errors` with standard error.
int runCommand(const std::string& command, std::string* output,
               std::string* errors);

// Makes `path` refuse writes (to the file, or new entries in the directory):
// by permission bits, or as root, whom those do not stop, by the immutable
// attribute. False when neither works here. The TempDir undoes it.
bool makeUnwritable(const std::string& path);

// `text` quoted for /bin/sh.
std::string shellQuote(std::string_view text);

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_SUPPORT_TEMP_DIR_H
