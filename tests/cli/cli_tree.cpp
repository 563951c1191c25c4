/*
 * Builds the inputs for tests that run the command-line binary, runs it through a shell and gives
 * back what it left on disk. Edits become YAML text, Tree::write puts that text and the sources
 * into a directory with set modification times, Tree::run starts the binary there, and Tree::read
 * fetches the results. A failed time change or link is reported as a test failure but does not
 * stop the test.
 */
#include "tests/cli/cli_tree.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace patchfold::testing {

// A directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(directory.c_str());
  if (!handle) return names;
  while (const dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  // readdir promises no order, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace stdfs = std::filesystem;

std::string yamlQuote(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the test for
  // control characters and UTF-8 text would be escaped byte by byte.
  for (unsigned char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default:
        // Remaining control characters become two hex digits: 0x1b gives \x1B, from 1 and 11.
        if (c < 0x20 || c == 0x7f) {
          quoted += "\\x";
          quoted += kHex[c >> 4];
          quoted += kHex[c & 15];
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

namespace {

// Writes nothing for an empty list, so the callers put " []" after the key themselves; a bare key
// would read as null in YAML.
std::string replacementEntries(const std::vector<Edit>& edits,
                               std::string_view indent) {
  std::string text;
  for (const Edit& edit : edits) {
    text.append(indent).append("- FilePath: ").append(yamlQuote(edit.FilePath));
    text.append("\n").append(indent).append("  Offset: ");
    text.append(std::to_string(edit.Offset));
    text.append("\n").append(indent).append("  Length: ");
    text.append(std::to_string(edit.Length));
    text.append("\n").append(indent).append("  ReplacementText: ");
    text.append(yamlQuote(edit.ReplacementText)).append("\n");
  }
  return text;
}

}  // namespace

std::string replacementsDocument(const std::vector<Edit>& edits) {
  std::string text = "---\nMainSourceFile: main.cpp\nReplacements:";
  text += edits.empty() ? " []\n" : "\n";
  text += replacementEntries(edits, "  ");
  return text + "...\n";
}

std::string diagnosticsDocument(const std::vector<DiagnosticFix>& diagnostics) {
  std::string text = "---\nMainSourceFile: main.cpp\nDiagnostics:";
  if (diagnostics.empty()) text += " []";
  text += "\n";
  for (const DiagnosticFix& diagnostic : diagnostics) {
    text += "  - DiagnosticName: test-check\n"
            "    DiagnosticMessage:\n"
            "      Message: 'a finding'\n"
            "      Replacements:";
    text += diagnostic.Fix.empty() ? " []\n" : "\n";
    // Eight spaces nest the entries below "Replacements:", which stands at six.
    text += replacementEntries(diagnostic.Fix, "        ");
    if (!diagnostic.BuildDirectory.empty())
      text.append("    BuildDirectory: ")
          .append(yamlQuote(diagnostic.BuildDirectory))
          .append("\n");
  }
  return text + "...\n";
}

// A file swapped for a new one shows in the inode, one rewritten in place in the time.
bool FileStamp::operator==(const FileStamp& other) const {
  return Inode == other.Inode && ModifiedAt.tv_sec == other.ModifiedAt.tv_sec &&
         ModifiedAt.tv_nsec == other.ModifiedAt.tv_nsec;
}

// Follows symbolic links. Two paths that cannot be examined get equal stamps.
FileStamp stampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_mtim};
}

std::string Tree::write(std::string_view relative, std::string_view content) const {
  std::string written = dir_.write(relative, content);
  // The size test comes first because size() - 5 would wrap around for a shorter name and make
  // substr throw.
  bool description = relative.size() >= 5 && relative.substr(relative.size() - 5) == ".yaml";
  // Must follow the write, which itself sets the time to now. For another time, call setModified
  // after write.
  setModified(relative, description ? kDescribedAt : kSourcesAt);
  return written;
}

// Sets access and modification time alike, and on a link changes the link, not its target.
void Tree::setModified(std::string_view relative, time_t seconds, long nanoseconds) const {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  if (::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    ADD_FAILURE() << "cannot set the time of " << path(relative) << ": "
                  << std::error_code(errno, std::system_category()).message();
}

std::string Tree::read(std::string_view relative) const {
  return readFile(path(relative));
}

void Tree::makeDirectory(std::string_view relative) const {
  stdfs::create_directories(path(relative));
}

// The target is stored as given and need not exist; a relative one is resolved from the link's
// directory.
void Tree::symlink(std::string_view relative, std::string_view target) const {
  std::string link = path(relative);
  stdfs::create_directories(stdfs::path(link).parent_path());
  if (::symlink(std::string(target).c_str(), link.c_str()) != 0)
    ADD_FAILURE() << "cannot create the link " << link << ": "
                  << std::error_code(errno, std::system_category()).message();
}

// lstat makes a dangling link count as existing.
bool Tree::exists(std::string_view relative) const {
  struct stat info {};
  return ::lstat(path(relative).c_str(), &info) == 0;
}

// The prefix goes unquoted directly before the binary, so it must bring its own trailing space. If
// cd fails, the binary is not started and the status is that of cd.
RunResult Tree::run(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& shellPrefix) const {
  std::string command = "cd ";
  command.append(shellQuote(cwd.empty() ? root() : cwd)).append(" && ");
  command.append(shellPrefix).append(shellQuote(PATCHFOLD_BINARY));
  for (const std::string& arg : args) command.append(" ").append(shellQuote(arg));
  RunResult result;
  result.status = runCommand(command, &result.out, &result.err);
  return result;
}

// Permission bits do not stop root, so root needs the immutable attribute instead. Where that
// cannot be set, active_ is not set to true and nothing is undone later.
WriteProtection::WriteProtection(std::string path) : path_(std::move(path)) {
  if (::geteuid() == 0) {
    immutable_ = runCommand("chattr +i " + shellQuote(path_) + " 2>/dev/null",
                            nullptr, nullptr) == 0;
    active_ = immutable_;
    return;
  }
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return;
  mode_ = info.st_mode & 07777;
  // Clears the write bits for owner, group and others: 0644 becomes 0444.
  active_ = ::chmod(path_.c_str(), mode_ & ~0222) == 0;
}

// Has to run before the path is deleted, since an immutable file cannot be removed.
WriteProtection::~WriteProtection() {
  if (!active_) return;
  if (immutable_)
    runCommand("chattr -i " + shellQuote(path_), nullptr, nullptr);
  else
    ::chmod(path_.c_str(), mode_);
}

// The system answers EPERM for an immutable file but EACCES for missing permission bits.
std::string WriteProtection::refusal() const {
  return std::error_code(immutable_ ? EPERM : EACCES, std::system_category())
      .message();
}

std::vector<std::string> linesStartingWith(std::string_view text,
                                           std::string_view prefix) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Without a further newline end is npos, and substr takes the rest as the last line. Text that
    // ends in a newline adds no empty line after it.
    std::string_view line = text.substr(0, end);
    if (line.substr(0, prefix.size()) == prefix) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace patchfold::testing
