#include "documents/decode_queue.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "documents/mapping.h"
#include "documents/split_decoding.h"
#include "platform/voln/huge_pages.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

// No whole file is read while the files in flight hold this much.
constexpr size_t kBytesInFlight = 32 << 20;
// A file's head is looked for this far; one that is longer, or not of the
// shape the cutter reads, is read and decoded whole.
constexpr size_t kHeadSearchBytes = 256 << 10;
// A piece grows to at most this many windows (64 MB): past it the file is
// read whole, as one that is not cut would be (a sparse file of zeros then
// fails that read at once, for want of memory, instead of filling memory a
// window at a time).
constexpr size_t kLongestPieceWindows = 256;
// A share is read this far past its end at first, to the start of the
// item that ends its piece.
constexpr size_t kShareSlack = 8 << 10;
// Files read in windows in flight at once: each keeps its descriptor open
// until its documents join the collection.
constexpr size_t kWindowedFilesInFlight = 16;

std::error_code lastError() { return {errno, std::system_category()}; }
std::error_code outOfMemory() { return {ENOMEM, std::system_category()}; }

// Whether the file open as `fd` still has the version it was opened as: a
// file read in windows, over the time its pieces take to decode, that
// changed meanwhile may mix its versions. (A file read whole in one go is
// used as read: its removal is what checks its version.)
bool unchangedSince(int fd, const voln::sys::FileVersion& version) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && voln::sys::FileVersion::of(info) == version;
}

// The buffer a thread reads its shares of files into, kept from one share
// to the next.
struct ShareBuffer {
  voln::ReadBuffer data;
  size_t capacity = 0;
};
thread_local ShareBuffer shareBuffer;
// The buffer a thread reads smaller files into whole, kept from one file to
// the next.
thread_local voln::FileReader wholeReader;

// Smaller files opened by the walk and waiting for a decoding thread to
// read them hold a descriptor each: at most a sixteenth of the process's
// limit, so that the walk's own directories keep their room.
size_t descriptorsForWaitingFiles(size_t wanted) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  return std::min<size_t>(wanted, static_cast<size_t>(limit.rlim_cur / 16));
}

char* allocate(size_t size) {
  char* memory = static_cast<char*>(std::malloc(size));
  if (!memory) {
    voln::sys::growHeapInSmallSteps();
    memory = static_cast<char*>(std::malloc(size));
  }
  return memory;
}

}  // namespace

struct DecodeQueue::File {
  std::string path;
  bool removable = false;
  std::error_code readError;
  bool changed = false;  // read in windows, and changed meanwhile
  voln::sys::FileVersion version;
  DecodedDocuments decoded;
  // Read whole by the walk: its reader and content until decoded.
  std::unique_ptr<voln::FileReader> reader;
  std::string_view content;
  // Or opened by the walk, to be read whole by the thread that decodes it.
  voln::sys::FileDescriptor unread;
  // Read in windows: the descriptor, to read it again whole, and the pieces
  // emitted so far, joined.
  voln::sys::FileDescriptor fd;
  std::optional<PieceJoiner> joined;
  // A piece emitted so far failed (or its share could not be read): the
  // file is to be read whole, and the shares not yet read need not be.
  std::atomic<bool> piecesFailed{false};
};

struct DecodeQueue::Piece {
  Window window;  // its text, given back once decoded
  size_t size = 0;
  PieceRole role;
  bool wholeFile = false;  // not decoded: the file is to be read whole
  bool endsFile = false;   // the file's last piece handed in
  // The file's size; and a share of the file that the thread decoding it
  // reads (fd >= 0): [from, to), as readShare() takes it.
  int fd = -1;
  uint64_t from = 0, to = 0, fileSize = 0;
  // Where its items most likely go in the joined list: mapped by the
  // thread that decodes it, so that the one that joins finds them mapped.
  std::pair<char*, size_t> room{nullptr, 0};
  std::error_code readError;
  bool changed = false;  // the file was not as large as when opened
  DecodedPiece decoded;
};

DecodeQueue::DecodeQueue(unsigned threads, CollectedDocuments& into,
                         size_t windowBytes)
    : into_(into),
      threads_(std::max(1u, threads)),
      windowBytes_(std::max<size_t>(windowBytes, 16)),
      windowsInFlightBytes_((size_t(threads_) + 2) * windowBytes_),
      // Pieces are emitted in order: one whose thread was held up holds up
      // the emits of all after it, and the ring's room is what lets the
      // other threads go on meanwhile. What the waiting pieces hold is
      // memory at the walk's end, where the peak is: four per thread wait
      // as long as eight, with the emits outside the pipeline's lock.
      ringSize_(size_t(threads_) * 4),
      ring_(ringSize_),
      waitingFilesLimit_(descriptorsForWaitingFiles(ringSize_)),
      work_(
          threads, ringSize_, [this](size_t i) { work(i); },
          [this](size_t i) { emit(i); }) {}

DecodeQueue::~DecodeQueue() { finish(); }

void DecodeQueue::finish() {
  work_.finish();
  shareBuffer = {};
  wholeReader = {};
  std::vector<Window>().swap(windows_);
  readers_.clear();
  // What the queue held (windows, readers' buffers) and what its threads
  // freed (the pieces' lists) stays with the heaps of the threads that had
  // it: it goes back to the system, so that what comes next, on other
  // threads, takes that room and not fresh memory beside it.
  if (readWindows_) voln::sys::giveBackFreeMemory();
  readWindows_ = false;
}

std::unique_ptr<voln::FileReader> DecodeQueue::takeReader() {
  std::unique_lock<std::mutex> hold(lock_);
  bytesFreed_.wait(hold, [&] { return bytesInFlight_ < kBytesInFlight; });
  if (readers_.empty()) return std::make_unique<voln::FileReader>();
  std::unique_ptr<voln::FileReader> reader = std::move(readers_.back());
  readers_.pop_back();
  return reader;
}

DecodeQueue::Window DecodeQueue::takeWindow(size_t held) {
  Window window;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // What the caller holds itself cannot be waited for.
    bytesFreed_.wait(hold,
                     [&] { return bytesInFlight_ - held < windowsInFlightBytes_; });
    if (!windows_.empty()) {
      window = std::move(windows_.back());
      windows_.pop_back();
    }
    bytesInFlight_ += windowBytes_;
  }
  if (!window.data) {
    window.data.reset(allocate(windowBytes_));
    window.capacity = windowBytes_;
    if (!window.data) {
      window.capacity = 0;
      std::lock_guard<std::mutex> hold(lock_);
      bytesInFlight_ -= windowBytes_;
    }
  }
  return window;
}

void DecodeQueue::giveBack(Window window) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    bytesInFlight_ -= window.capacity;
    // A window grown for a long item is not kept.
    if (window.data && window.capacity == windowBytes_)
      windows_.push_back(std::move(window));
  }
  bytesFreed_.notify_all();
}

bool DecodeQueue::growWindow(Window& window, size_t used) {
  size_t wanted = window.capacity * 2;
  voln::ReadBuffer larger(allocate(wanted));
  if (!larger) return false;
  std::memcpy(larger.get(), window.data.get(), used);
  {
    std::lock_guard<std::mutex> hold(lock_);
    bytesInFlight_ += wanted - window.capacity;
  }
  window.data = std::move(larger);
  window.capacity = wanted;
  return true;
}

void DecodeQueue::read(int directoryFd, const char* name, std::string path,
                       bool removable) {
  auto file = std::make_shared<File>();
  file->path = std::move(path);
  file->removable = removable;
  voln::ErrorOr<voln::OpenedFile> opened = voln::openRegularFile(directoryFd, name);
  if (!opened) {
    file->readError = opened.getError();
    submit(std::move(file), nullptr);
    return;
  }
  const bool large = static_cast<uint64_t>(opened->Version.Size) >= 2 * windowBytes_;
  if (large && readInWindows(file, *opened)) return;
  // A smaller file is read by the thread that decodes it, so that reading
  // too runs on every thread; each reads one file at a time.
  if (!large && waitingFiles_.load(std::memory_order_relaxed) < waitingFilesLimit_) {
    waitingFiles_.fetch_add(1, std::memory_order_relaxed);
    file->unread = std::move(opened->Fd);
    submit(std::move(file), nullptr);
    return;
  }
  std::unique_ptr<voln::FileReader> reader = takeReader();
  voln::ErrorOr<std::string_view> content = reader->readRest(*opened);
  if (!content) {
    file->readError = content.getError();
    {
      std::lock_guard<std::mutex> hold(lock_);
      readers_.push_back(std::move(reader));
    }
    submit(std::move(file), nullptr);
    return;
  }
  file->version = reader->lastVersion();
  file->content = *content;
  file->reader = std::move(reader);
  {
    std::lock_guard<std::mutex> hold(lock_);
    bytesInFlight_ += file->content.size();
  }
  submit(std::move(file), nullptr);
}

bool DecodeQueue::readInWindows(std::shared_ptr<File>& file, voln::OpenedFile& opened) {
  const int fd = opened.Fd.get();
  Window window = takeWindow(0);
  size_t used = 0;
  bool ended = false;
  std::error_code error;
  auto fill = [&] {
    voln::ErrorOr<size_t> got =
        voln::readUpTo(fd, window.data.get() + used, window.capacity - used);
    if (!got) {
      error = got.getError();
      return false;
    }
    ended = used + *got < window.capacity;
    used += *got;
    return true;
  };
  auto grow = [&] {
    if (growWindow(window, used)) return true;
    error = outOfMemory();
    return false;
  };
  // The file ends up unread, reported in its turn; the pieces handed in
  // before are decoded for nothing.
  auto fail = [&] {
    giveBack(std::move(window));
    file->readError = error;
    submit(std::move(file), nullptr);
    return true;
  };
  if (!window.data) {
    error = outOfMemory();
    return fail();
  }

  std::optional<ListHead> head;
  for (;;) {
    if (!fill()) return fail();
    head = findListHead(std::string_view(window.data.get(), used));
    if (head || ended || used >= kHeadSearchBytes) break;
    if (!grow()) return fail();
  }
  if (!head) {
    // Not a shape the cutter reads: read whole, from the start.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      error = lastError();
      return fail();
    }
    giveBack(std::move(window));
    return false;
  }

  {
    std::unique_lock<std::mutex> hold(lock_);
    bytesFreed_.wait(hold, [&] { return windowedFiles_ < kWindowedFilesInFlight; });
    ++windowedFiles_;
  }
  file->joined.emplace(head->diagnostics, static_cast<size_t>(opened.Version.Size));
  file->version = opened.Version;
  readWindows_ = true;
  file->fd = std::move(opened.Fd);
  PieceRole role;
  role.diagnostics = head->diagnostics;
  role.first = true;
  role.listStart = head->listStart;
  size_t after = head->listStart;
  auto submitPiece = [&](size_t size, bool endsFile,
                         std::pair<char*, size_t> room = {nullptr, 0}) {
    auto piece = std::make_unique<Piece>();
    piece->window = std::move(window);
    piece->size = size;
    piece->role = role;
    piece->endsFile = endsFile;
    piece->fileSize = static_cast<uint64_t>(file->version.Size);
    piece->room = room;
    submit(file, std::move(piece));
  };
  // Hands in the file's only piece, which has the file read and decoded whole.
  auto submitWholeRead = [&] {
    role.last = true;
    auto piece = std::make_unique<Piece>();
    piece->role = role;
    piece->wholeFile = true;
    piece->endsFile = true;
    giveBack(std::move(window));
    submit(file, std::move(piece));
    return true;
  };
  for (;;) {
    if (ended) {
      // The rest is the last piece.
      if (!unchangedSince(fd, file->version)) file->changed = true;
      role.last = true;
      submitPiece(used, true);
      return true;
    }
    size_t cut = lastCut(std::string_view(window.data.get(), used), after);
    if (!cut) {
      // No item starts in what was read past `after`: read on.
      if (used == window.capacity &&
          window.capacity >= kLongestPieceWindows * windowBytes_)
        return submitWholeRead();
      if (used == window.capacity && !grow()) return fail();
      if (!fill()) return fail();
      continue;
    }
    // The head's piece ends at the window's last item; the threads that
    // decode the rest read it themselves, a share of windowBytes_ each.
    // The joined list's room is made here, as many items for each byte as
    // the head holds, and each piece's thread maps the part of it that the
    // piece's items will most likely take (for a list of items of one size,
    // the part they take): the joining thread, which every piece waits
    // for, then moves items into mapped memory.
    const uint64_t size = static_cast<uint64_t>(file->version.Size);
    if (cut >= size) {
      // The head ran on past the size the file had when opened: it grew
      // meanwhile, and no share is left to end the file and see that.
      file->changed = true;
      return submitWholeRead();
    }
    const size_t listStart = head->listStart;
    std::string_view headText(window.data.get(), cut);
    const size_t headItems = countItemStarts(headText, listStart);
    file->joined->makeRoom(fileItemsRoom(headItems, cut, listStart, size));
    const double itemsPerByte = double(headItems) / double(cut - listStart);
    auto itemAt = [&](uint64_t offset) {
      return static_cast<size_t>(double(offset - listStart) * itemsPerByte);
    };
    submitPiece(cut, false, file->joined->roomBytes(0, itemAt(cut)));
    role.first = false;
    for (uint64_t from = cut; from < size; from += windowBytes_) {
      auto piece = std::make_unique<Piece>();
      if (file->piecesFailed.load(std::memory_order_relaxed)) {
        // The rest is left to the read whole, which a last piece sets off.
        piece->role = role;
        piece->wholeFile = true;
        piece->endsFile = true;
        submit(file, std::move(piece));
        break;
      }
      piece->role = role;
      piece->fd = fd;
      piece->from = from;
      piece->to = std::min<uint64_t>(from + windowBytes_, size);
      piece->fileSize = size;
      piece->endsFile = piece->to == size;
      // The last piece maps the rest of the room.
      piece->room = file->joined->roomBytes(
          itemAt(from), piece->endsFile ? SIZE_MAX : itemAt(piece->to));
      submit(file, std::move(piece));
    }
    return true;
  }
}

namespace {

// Where the first line of `text` past `from` that starts "  - " begins;
// npos when none does.
size_t nextCut(std::string_view text, size_t from) {
  size_t found = text.find("\n  - ", from);
  return found == std::string_view::npos ? found : found + 1;
}

}  // namespace

std::string_view DecodeQueue::readShare(Piece& piece) {
  // The share [from, to) holds the piece that starts at its first cut and
  // ends at the first cut past it, so that the pieces of neighbouring
  // shares meet; the byte before `from` is read too, to see whether a line
  // starts there. A share that no item starts in is an empty piece.
  ShareBuffer& buffer = shareBuffer;
  const uint64_t at = piece.from - 1;
  size_t used = 0;
  // Reads the file up to `end`; false when it could not (the error or the
  // change is noted in the piece).
  auto readTo = [&](uint64_t end) {
    size_t wanted = static_cast<size_t>(end - at);
    if (wanted > buffer.capacity) {
      size_t capacity = std::max(wanted, buffer.capacity * 2);
      voln::ReadBuffer larger(allocate(capacity));
      if (!larger) {
        piece.readError = outOfMemory();
        return false;
      }
      if (used) std::memcpy(larger.get(), buffer.data.get(), used);
      buffer.data = std::move(larger);
      buffer.capacity = capacity;
    }
    while (used < wanted) {
      ssize_t got = ::pread(piece.fd, buffer.data.get() + used, wanted - used,
                            static_cast<off_t>(at + used));
      if (got < 0) {
        if (errno == EINTR) continue;
        piece.readError = lastError();
        return false;
      }
      if (got == 0) {
        piece.changed = true;  // shorter than it was when opened
        return false;
      }
      used += static_cast<size_t>(got);
    }
    return true;
  };
  const uint64_t size = piece.fileSize;
  // Whether the file still ends where it ended when opened.
  auto endsThere = [&] {
    char past;
    ssize_t got;
    while ((got = ::pread(piece.fd, &past, 1, static_cast<off_t>(size))) < 0 &&
           errno == EINTR) {
    }
    if (got < 0) piece.readError = lastError();
    if (got > 0) piece.changed = true;
    return got == 0;
  };
  // Past the share, as far as the next item most likely starts; then
  // further in growing steps.
  size_t step = std::min<size_t>(kShareSlack, windowBytes_);
  if (!readTo(std::min<uint64_t>(piece.to + step, size))) return {};
  if (piece.to == size && !endsThere()) return {};
  auto text = [&] { return std::string_view(buffer.data.get(), used); };
  size_t start = nextCut(text(), 0);
  piece.role.last = false;
  if (start == std::string_view::npos || at + start >= piece.to) {
    piece.decoded.decoded = true;  // empty
    return {};
  }
  size_t end = piece.to == size ? used : nextCut(text(), piece.to - 1 - at);
  while (end == std::string_view::npos) {
    // The piece's last item runs on past the share.
    if (at + used == size) {
      end = used;
      break;
    }
    if (used - start >= kLongestPieceWindows * windowBytes_) {
      piece.wholeFile = true;
      return {};
    }
    size_t searched = used - 4;
    step = std::min(step * 2, windowBytes_);
    if (!readTo(std::min<uint64_t>(at + used + step, size))) return {};
    if (at + used == size && !endsThere()) return {};
    end = nextCut(text(), searched);
  }
  piece.role.last = at + end == size;
  return std::string_view(buffer.data.get() + start, end - start);
}

void DecodeQueue::submit(std::shared_ptr<File> file, std::unique_ptr<Piece> piece) {
  size_t index = work_.add();
  ring_[index % ringSize_] = {std::move(file), std::move(piece)};
  work_.submit(index);
}

void DecodeQueue::work(size_t index) {
  Item& item = ring_[index % ringSize_];
  if (item.piece) {
    // Only the piece's own fields, and its file's flag: the walk may still be
    // reading its file.
    Piece& piece = *item.piece;
    if (piece.wholeFile) return;  // decoded stays false
    // An earlier piece failed: this one's result is not used.
    if (item.file->piecesFailed.load(std::memory_order_relaxed)) return;
    if (piece.fd >= 0) {
      std::string_view text = readShare(piece);
      if (!text.empty()) piece.decoded = decodePiece(text, piece.role);
      // One long item's buffer is not kept.
      if (shareBuffer.capacity > 4 * windowBytes_) shareBuffer = {};
    } else {
      piece.decoded = decodePiece(
          std::string_view(piece.window.data.get(), piece.size), piece.role);
      giveBack(std::move(piece.window));
    }
    piece.decoded.diagnostics.shrink_to_fit();
    piece.decoded.replacements.shrink_to_fit();
    // The pieces are joined on one thread at a time, in order: the joined
    // list's fresh memory is mapped here instead, while the others decode.
    if (piece.decoded.decoded) voln::sys::mapPagesNow(piece.room.first, piece.room.second);
    return;
  }
  File& file = *item.file;
  if (file.unread.valid()) {
    // As the walk reads a file: the version is the one it has when the read
    // starts.
    voln::ErrorOr<std::string_view> content = wholeReader.readFrom(file.unread.get());
    file.unread.reset();
    waitingFiles_.fetch_sub(1, std::memory_order_relaxed);
    if (!content) {
      file.readError = content.getError();
      return;
    }
    file.version = wholeReader.lastVersion();
    {
      FixConflictOrigin origin(file.path);
      file.decoded = decodeDescriptionFile(*content);
    }
    // The buffer of a file that grew large since it was opened is not kept.
    if (content->size() >= 2 * windowBytes_) wholeReader = {};
    return;
  }
  if (file.readError) return;
  {
    FixConflictOrigin origin(file.path);
    file.decoded = decodeDescriptionFile(file.content);
  }
  size_t bytes = file.content.size();
  file.content = {};
  {
    std::lock_guard<std::mutex> hold(lock_);
    bytesInFlight_ -= bytes;
    readers_.push_back(std::move(file.reader));
  }
  bytesFreed_.notify_all();
}

void DecodeQueue::finishWindowed(File& file) {
  if (file.readError || file.changed) return;
  if (!unchangedSince(file.fd.get(), file.version)) {
    file.changed = true;
    return;
  }
  if (file.joined->decoded()) {
    file.decoded = file.joined->take();
    return;
  }
  // A piece did not decode: the file whole decides, read again through the
  // descriptor it was read through, and only if it is still as it was.
  voln::FileReader reader;
  if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) {
    file.readError = lastError();
    return;
  }
  voln::ErrorOr<std::string_view> content = reader.readFrom(file.fd.get());
  if (!content) {
    file.readError = content.getError();
    return;
  }
  if (reader.lastVersion() != file.version ||
      static_cast<int64_t>(content->size()) != file.version.Size) {
    file.changed = true;
    return;
  }
  FixConflictOrigin origin(file.path);
  file.decoded = decodeDescriptionFile(*content);
}

void DecodeQueue::emit(size_t index) {
  Item item = std::move(ring_[index % ringSize_]);
  File& file = *item.file;
  if (item.piece) {
    Piece& piece = *item.piece;
    if (piece.readError && !file.readError) file.readError = piece.readError;
    if (piece.changed) file.changed = true;
    file.joined->add(piece.decoded, piece.size, piece.role.listStart);
    if (!file.joined->decoded() || file.readError || file.changed)
      file.piecesFailed.store(true, std::memory_order_relaxed);
    if (!piece.endsFile) return;
    finishWindowed(file);
  }
  if (file.joined) {
    // Read in windows: its descriptor is no longer needed.
    file.fd.reset();
    {
      std::lock_guard<std::mutex> hold(lock_);
      --windowedFiles_;
    }
    bytesFreed_.notify_all();
  }
  if (file.readError) {
    voln::errs() << "Error reading " << file.path << ": " << file.readError.message()
                 << "\n";
    return;
  }
  if (file.changed) {
    voln::errs() << "Error reading " << file.path << ": changed during the run\n";
    return;
  }
  keepDecodedFile(file.path, file.version, std::move(file.decoded), file.removable,
                  into_);
}

}  // namespace patchfold
