#include "documents/decode_queue.h"

#include <optional>

#include "documents/mapping.h"
#include "documents/split_decoding.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

// Files of twice this size and more are decoded in pieces of about this
// size, at most two per thread, so that a few large files keep every thread
// busy.
constexpr size_t kPieceBytes = 1 << 20;
// No file is read while the files in flight hold this much.
constexpr size_t kBytesInFlight = 32 << 20;

size_t piecesFor(size_t size, unsigned threads) {
  if (threads <= 1) return 1;
  return std::min<size_t>(size / kPieceBytes, size_t(threads) * 2);
}

}  // namespace

struct DecodeQueue::File {
  std::string path;
  bool removable = false;
  std::error_code readError;
  std::unique_ptr<voln::FileReader> reader;
  std::string_view content;
  std::optional<SplitPlan> plan;
  std::vector<DecodedPiece> pieces;
  DecodedDocuments decoded;  // when decoded whole
};

DecodeQueue::DecodeQueue(unsigned threads, CollectedDocuments& into)
    : into_(into),
      threads_(threads),
      window_(std::max(1u, threads) * 4),
      ring_(window_),
      work_(
          threads, window_, [this](size_t i) { work(i); },
          [this](size_t i) { emit(i); }) {}

DecodeQueue::~DecodeQueue() { finish(); }

std::unique_ptr<voln::FileReader> DecodeQueue::takeReader() {
  std::unique_lock<std::mutex> hold(readersLock_);
  readerFree_.wait(hold, [&] { return bytesInFlight_ < kBytesInFlight; });
  if (readers_.empty()) return std::make_unique<voln::FileReader>();
  std::unique_ptr<voln::FileReader> reader = std::move(readers_.back());
  readers_.pop_back();
  return reader;
}

void DecodeQueue::add(std::string path, std::unique_ptr<voln::FileReader> reader,
                      std::string_view content, bool removable) {
  auto file = std::make_shared<File>();
  file->path = std::move(path);
  file->removable = removable;
  file->reader = std::move(reader);
  file->content = content;
  {
    std::lock_guard<std::mutex> hold(readersLock_);
    bytesInFlight_ += content.size();
  }
  file->plan = planSplit(content, piecesFor(content.size(), threads_));
  if (file->plan) file->pieces.resize(file->plan->pieces());
  submit(file);
}

void DecodeQueue::unreadable(std::string path,
                             std::unique_ptr<voln::FileReader> reader,
                             std::error_code error) {
  auto file = std::make_shared<File>();
  file->path = std::move(path);
  file->readError = error;
  file->reader = std::move(reader);
  submit(file);
}

void DecodeQueue::submit(const std::shared_ptr<File>& file) {
  size_t pieces = file->plan ? file->plan->pieces() : 1;
  for (size_t piece = 0; piece < pieces; ++piece) {
    size_t index = work_.add();
    ring_[index % window_] = {file, piece};
    work_.submit(index);
  }
}

void DecodeQueue::finish() { work_.finish(); }

void DecodeQueue::work(size_t index) {
  Item& item = ring_[index % window_];
  File& file = *item.file;
  if (file.readError) return;
  FixConflictOrigin origin(file.path);
  if (file.plan)
    file.pieces[item.piece] = decodePiece(file.content, *file.plan, item.piece);
  else
    file.decoded = decodeDescriptionFile(file.content);
}

void DecodeQueue::emit(size_t index) {
  Item item = std::move(ring_[index % window_]);
  File& file = *item.file;
  size_t pieces = file.plan ? file.plan->pieces() : 1;
  if (item.piece + 1 < pieces) return;
  if (file.readError) {
    voln::errs() << "Error reading " << file.path << ": "
                 << file.readError.message() << "\n";
  } else {
    if (file.plan) {
      FixConflictOrigin origin(file.path);
      file.decoded = joinPieces(file.content, *file.plan, file.pieces);
    }
    keepDecodedFile(file.path, file.reader->lastVersion(), std::move(file.decoded),
                    file.removable, into_);
  }
  {
    std::lock_guard<std::mutex> hold(readersLock_);
    readers_.push_back(std::move(file.reader));
    bytesInFlight_ -= file.content.size();
  }
  readerFree_.notify_one();
}

}  // namespace patchfold
