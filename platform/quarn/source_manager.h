// File ids and source locations: byte k of a file lies at the file's start
// location advanced by k.
#ifndef QUARN_SOURCE_MANAGER_H
#define QUARN_SOURCE_MANAGER_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/quarn/diagnostics_engine.h"
#include "platform/quarn/file_manager.h"

namespace quarn {

namespace SrcMgr {
enum CharacteristicKind { C_User = 0 };
}

class FileID {
 public:
  FileID() = default;
  bool isValid() const { return index_ != 0; }
  bool operator==(const FileID&) const = default;

 private:
  friend class SourceManager;
  explicit FileID(uint32_t index) : index_(index) {}
  uint32_t index_ = 0;  // 1-based; 0 is invalid
};

// A file id in the upper half and a byte offset in the lower half, so every
// 32-bit offset of a file has a location of its own.
class SourceLocation {
 public:
  SourceLocation() = default;
  bool isValid() const { return raw_ != 0; }
  SourceLocation getLocWithOffset(uint64_t offset) const {
    SourceLocation loc;
    loc.raw_ = raw_ + offset;
    return loc;
  }

 private:
  friend class SourceManager;
  uint64_t raw_ = 0;
};

// A 1-based line and column (columns count bytes).
struct LineColumn {
  uint32_t Line = 1;
  uint32_t Column = 1;
};

class SourceManager {
 public:
  // `diagnostics` and `userFilesAreVolatile` are unused: errors travel as
  // values, and file contents are read once and kept.
  SourceManager(DiagnosticsEngine& diagnostics, FileManager& files,
                bool userFilesAreVolatile = false);
  SourceManager(const SourceManager&) = delete;
  SourceManager& operator=(const SourceManager&) = delete;

  FileManager& getFileManager() { return files_; }

  // `kind` is unused: every file is a user file.
  FileID getOrCreateFileID(const FileEntry* file,
                           SrcMgr::CharacteristicKind kind);
  SourceLocation getLocForStartOfFile(FileID id) const;

  // The file and offset a location names; null / 0 for an invalid one.
  const FileEntry* getFileEntryForLocation(SourceLocation loc) const;
  uint32_t getFileOffset(SourceLocation loc) const {
    return static_cast<uint32_t>(loc.raw_ & 0xffffffffu);
  }

  // The file's content, read on first use and kept; null when unreadable.
  const voln::MemoryBuffer* getBuffer(const FileEntry* file);

  // Line and column of byte `offset` of the file's content, as lineColumnOf
  // gives them ({1, 1} when the file is unreadable). The file's line starts
  // are found on the first call and kept, so a report that places many
  // replacements in one large file costs a binary search each.
  LineColumn getLineColumn(const FileEntry* file, uint32_t offset);

 private:
  FileManager& files_;
  std::vector<const FileEntry*> files_by_id_;  // index = FileID - 1
  std::unordered_map<const FileEntry*, uint32_t> ids_;
  std::unordered_map<const FileEntry*, std::unique_ptr<voln::MemoryBuffer>>
      buffers_;
  std::unordered_map<const FileEntry*, std::vector<size_t>> line_starts_;
};

// 1-based line and column of byte `offset` of `content` (columns count bytes).
LineColumn lineColumnOf(std::string_view content, uint32_t offset);

}  // namespace quarn

#endif  // QUARN_SOURCE_MANAGER_H
