/*
 * Hands out file ids, packs them with byte offsets into locations, and turns offsets into lines
 * and columns. An id is a 1-based index into files_by_id_, which lets getFileEntryForLocation undo
 * what getLocForStartOfFile packed. Contents and line starts are filled in on first request and
 * kept per FileEntry pointer, the line starts being computed from the kept buffer.
 */
#include "platform/quarn/source_manager.h"

#include <algorithm>

namespace quarn {

SourceManager::SourceManager(DiagnosticsEngine&, FileManager& files, bool)
    : files_(files) {}

FileID SourceManager::getOrCreateFileID(const FileEntry* file,
                                        SrcMgr::CharacteristicKind) {
  // The proposed id is the slot the entry gets if pushed, plus one; emplace drops it when the file
  // already has an id, so map and vector grow together.
  auto [it, inserted] =
      ids_.emplace(file, static_cast<uint32_t>(files_by_id_.size() + 1));
  if (inserted) files_by_id_.push_back(file);
  return FileID(it->second);
}

SourceLocation SourceManager::getLocForStartOfFile(FileID id) const {
  SourceLocation loc;
  // Byte 5 of file 2 is 0x200000005. An invalid id leaves raw_ at 0.
  if (id.isValid()) loc.raw_ = uint64_t(id.index_) << 32;
  return loc;
}

const FileEntry* SourceManager::getFileEntryForLocation(
    SourceLocation loc) const {
  uint64_t index = loc.raw_ >> 32;
  if (index == 0 || index > files_by_id_.size()) return nullptr;
  return files_by_id_[index - 1];
}

const voln::MemoryBuffer* SourceManager::getBuffer(const FileEntry* file) {
  auto [it, inserted] = buffers_.try_emplace(file);
  // A failed read leaves the null entry in place, so later calls return null without reading
  // again.
  if (inserted) {
    auto buffer = files_.getBufferForFileImpl(file->getName());
    if (buffer) it->second = std::move(*buffer);
  }
  return it->second.get();
}

LineColumn SourceManager::getLineColumn(const FileEntry* file, uint32_t offset) {
  const voln::MemoryBuffer* buffer = getBuffer(file);
  if (!buffer) return LineColumn();
  std::string_view content = buffer->getBuffer();
  auto [it, inserted] = line_starts_.try_emplace(file);
  std::vector<size_t>& starts = it->second;
  if (inserted) {
    starts.push_back(0);
    for (size_t at = content.find('\n'); at != std::string_view::npos;
         at = content.find('\n', at + 1))
      starts.push_back(at + 1);
  }
  size_t end = std::min<size_t>(offset, content.size());
  // The starts at or before `end`: a line break just before it starts its line.
  size_t line = std::upper_bound(starts.begin(), starts.end(), end) - starts.begin();
  return {static_cast<uint32_t>(line), static_cast<uint32_t>(end - starts[line - 1] + 1)};
}

LineColumn lineColumnOf(std::string_view content, uint32_t offset) {
  size_t end = std::min<size_t>(offset, content.size());
  LineColumn position;
  size_t lineStart = 0;
  for (size_t i = 0; i < end; ++i) {
    if (content[i] == '\n') {
      ++position.Line;
      lineStart = i + 1;
    }
  }
  position.Column = static_cast<uint32_t>(end - lineStart + 1);
  return position;
}

}  // namespace quarn
