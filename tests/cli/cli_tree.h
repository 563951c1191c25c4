// A temporary tree of source and description files, and runs of the built
// patchfold binary over it.
#ifndef PATCHFOLD_TESTS_CLI_CLI_TREE_H
#define PATCHFOLD_TESTS_CLI_CLI_TREE_H

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace patchfold::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// One replacement as a description document spells it.
struct Edit {
  std::string FilePath;
  unsigned Offset = 0;
  unsigned Length = 0;
  std::string ReplacementText;
};

// A diagnostic whose main message proposes `Fix`; the build directory key is
// left out when `BuildDirectory` is empty.
struct DiagnosticFix {
  std::vector<Edit> Fix;
  std::string BuildDirectory;
};

// `text` as a YAML double-quoted scalar; control bytes are escaped, bytes
// from 0x80 on are kept raw.
std::string yamlQuote(std::string_view text);
std::string replacementsDocument(const std::vector<Edit>& edits);
std::string diagnosticsDocument(const std::vector<DiagnosticFix>& diagnostics);

// What tells a rewritten file (new inode, since it is replaced by a rename)
// from one left alone.
struct FileStamp {
  ino_t Inode = 0;
  timespec ModifiedAt{};
  bool operator==(const FileStamp& other) const;
};
FileStamp stampOf(const std::string& path);

// The names in `directory`, sorted, "." and ".." left out; none when it
// cannot be listed.
std::vector<std::string> entriesOf(const std::string& directory);

class Tree {
 public:
  const std::string& root() const { return dir_.path(); }
  std::string path(std::string_view relative) const { return dir_.file(relative); }
  // Creates `relative` with `content`, parent directories included; returns
  // its full path. The file's modification time is set on purpose, as a
  // tree an analyser left behind would have it: kDescribedAt for a
  // description file (a name ending in ".yaml"), kSourcesAt, a minute
  // earlier, for any other file.
  std::string write(std::string_view relative, std::string_view content) const;
  static constexpr time_t kSourcesAt = 1700000000;
  static constexpr time_t kDescribedAt = kSourcesAt + 60;
  // Sets the modification time of `relative` to `seconds` and `nanoseconds`.
  void setModified(std::string_view relative, time_t seconds, long nanoseconds = 0) const;
  std::string read(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;
  void symlink(std::string_view relative, std::string_view target) const;
  // Whether `relative` exists itself (a dangling link counts).
  bool exists(std::string_view relative) const;

  // Runs patchfold with `args` in `cwd` (the tree's root when empty).
  // `shellPrefix` is prepended to the command line, e.g. "ulimit -f 1; ".
  RunResult run(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& shellPrefix = "") const;

 private:
  TempDir dir_;
};

// Makes a file or directory unwritable for the test's user: `chattr +i` when
// running as root (permission bits do not stop root), the write bits removed
// otherwise. Undone when the object goes away.
class WriteProtection {
 public:
  explicit WriteProtection(std::string path);
  ~WriteProtection();
  WriteProtection(const WriteProtection&) = delete;
  WriteProtection& operator=(const WriteProtection&) = delete;

  bool active() const { return active_; }
  // The system's message for an operation the protection refuses.
  std::string refusal() const;

 private:
  std::string path_;
  bool immutable_ = false;
  bool active_ = false;
  mode_t mode_ = 0;
};

// The lines of `text` that begin with `prefix`, each without its newline.
std::vector<std::string> linesStartingWith(std::string_view text,
                                           std::string_view prefix);

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_CLI_CLI_TREE_H
