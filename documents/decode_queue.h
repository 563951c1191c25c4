// Reading description files and decoding them on several threads while the
// walk goes on, the documents kept in the order the files were read.
//
// The thread that walks hands in each file. A small file is opened there and
// read whole and decoded whole by one of the decoding threads, each reading
// one file at a time; while the files waiting to be read hold a sixteenth of
// the process's limit on descriptors, the walk reads the next one itself, as
// it does a large one the cutter does not read. Of a large one the walk reads
// only a head window, cut after its last list item (split_decoding.h); the
// rest is split into shares of a window each, which the decoding threads read
// themselves (pread), each share's piece running from its first item start to
// the next share's. Every piece's text is dropped once decoded, so a file of
// any size holds only a few windows at a time. When a piece does not decode
// the file is read again whole, from the descriptor kept open for that, and
// decoded whole: the documents and messages are always those of decoding the
// file whole. Its shares not read by then are not read. A file read in windows that changed while it was read (its size
// or modification time moved), or before it had to be read again, may mix its
// versions and is not used: "Error reading NAME: changed during the run".
//
// What a file decodes to, and its messages ("Error reading NAME: REASON",
// "Fix conflicts with existing fix: ..."), join the collection in the order
// the files were handed in, so the collection and standard error are those of
// one thread. Memory stays bounded: the walk reads no whole file while those
// it read and that wait to be decoded hold 32 MB, and no head window while
// the windows in flight hold one per thread and two more; each thread reads
// its shares into one buffer of its own, at most four pieces per thread wait
// to be joined, and at most 16 files read in windows are in flight.
#ifndef PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H
#define PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H

#include <atomic>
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
  // Files of twice this size and more are read in windows of this size (a
  // window holding no whole item grows).
  static constexpr size_t kWindowBytes = 256 << 10;

  // `into` must outlive the queue; it is complete once finish() returned.
  // `windowBytes` is for tests, to cut small files as large ones are cut.
  DecodeQueue(unsigned threads, CollectedDocuments& into,
              size_t windowBytes = kWindowBytes);
  ~DecodeQueue();
  DecodeQueue(const DecodeQueue&) = delete;
  DecodeQueue& operator=(const DecodeQueue&) = delete;

  // Reads the file `name`, relative to the open directory `directoryFd` as
  // openat() takes them, and hands it to decoding; it is reported as `path`
  // and, with `removable`, may be removed when a document is decoded from
  // it. A file that cannot be read is reported ("Error reading PATH:
  // REASON") in its turn.
  void read(int directoryFd, const char* name, std::string path, bool removable);
  // Decodes what is left and waits for it.
  void finish();

 private:
  struct File;
  struct Piece;
  struct Window {
    voln::ReadBuffer data;
    size_t capacity = 0;
  };
  struct Item {
    std::shared_ptr<File> file;
    std::unique_ptr<Piece> piece;  // none: the file whole
  };
  // Reads `file` in windows and hands in its pieces; false, with nothing
  // handed in and `opened` back at its start, when its head is not of a
  // shape the cutter reads.
  bool readInWindows(std::shared_ptr<File>& file, voln::OpenedFile& opened);
  // Doubles the window, keeping its first `used` bytes; false when memory
  // ran out (the window is then as it was).
  bool growWindow(Window& window, size_t used);
  // A window of windowBytes_, once the windows in flight, apart from the
  // `held` bytes the caller holds, leave room; none when memory ran out.
  Window takeWindow(size_t held);
  void giveBack(Window window);
  // Reads the share of its file that `piece` stands for, on the calling
  // thread, into that thread's buffer: the piece's text, which stays valid
  // until the thread reads another share; empty when the share holds no
  // item or could not be read (noted in the piece).
  std::string_view readShare(Piece& piece);
  std::unique_ptr<voln::FileReader> takeReader();
  void submit(std::shared_ptr<File> file, std::unique_ptr<Piece> piece);
  void work(size_t index);
  void emit(size_t index);
  void finishWindowed(File& file);

  CollectedDocuments& into_;
  unsigned threads_;
  size_t windowBytes_;
  size_t windowsInFlightBytes_;  // no window is taken while these are held
  size_t ringSize_;
  std::vector<Item> ring_;
  std::mutex lock_;
  std::condition_variable bytesFreed_;  // also: a windowed file emitted
  std::vector<std::unique_ptr<voln::FileReader>> readers_;
  size_t waitingFilesLimit_;
  std::atomic<size_t> waitingFiles_{0};  // opened, not yet read
  std::vector<Window> windows_;
  size_t bytesInFlight_ = 0;  // whole files not yet decoded, windows taken
  bool readWindows_ = false;  // a file was read in windows
  size_t windowedFiles_ = 0;  // read in windows and not yet emitted
  voln::OrderedWork work_;
};

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_DECODE_QUEUE_H
