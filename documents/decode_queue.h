// Decoding description files on several threads while they are being read,
// the documents kept in the order the files were read.
//
// The thread that walks and reads hands in each file as it is read; other
// threads decode, a large file in pieces (split_decoding.h) on several at
// once. What a file decodes to, and its messages ("Error reading NAME:
// REASON", "Fix conflicts with existing fix: ..."), join the collection in
// the order the files were handed in, so the collection and standard error
// are those of one thread. A few files are in flight at once, so memory
// stays bounded by those and their readers' buffers.
#ifndef PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H
#define PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "documents/collect.h"
#include "platform/voln/memory_buffer.h"
#include "platform/voln/parallel.h"

namespace patchfold {

class DecodeQueue {
 public:
  // `into` must outlive the queue; it is complete once finish() returned.
  DecodeQueue(unsigned threads, CollectedDocuments& into);
  ~DecodeQueue();
  DecodeQueue(const DecodeQueue&) = delete;
  DecodeQueue& operator=(const DecodeQueue&) = delete;

  // A reader to read the next file with; pass it back to add or unreadable.
  // Waits while the files in flight hold many bytes, so that a large file's
  // buffer is reused for the next rather than a fresh one filled.
  std::unique_ptr<voln::FileReader> takeReader();
  // The file at `path` was read by `reader` as `content`; with `removable`
  // it may be removed when a document is decoded from it.
  void add(std::string path, std::unique_ptr<voln::FileReader> reader,
           std::string_view content, bool removable);
  // The file at `path` could not be read.
  void unreadable(std::string path, std::unique_ptr<voln::FileReader> reader,
                  std::error_code error);
  // Decodes what is left and waits for it.
  void finish();

 private:
  struct File;
  struct Item {
    std::shared_ptr<File> file;
    size_t piece = 0;
  };
  void submit(const std::shared_ptr<File>& file);
  void work(size_t index);
  void emit(size_t index);

  CollectedDocuments& into_;
  unsigned threads_;
  size_t window_;
  std::vector<Item> ring_;
  std::mutex readersLock_;
  std::condition_variable readerFree_;
  std::vector<std::unique_ptr<voln::FileReader>> readers_;
  size_t bytesInFlight_ = 0;  // the content of the files not yet emitted
  voln::OrderedWork work_;
};

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H
