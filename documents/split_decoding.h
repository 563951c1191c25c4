// Decoding one large description file in pieces, which several threads can
// decode at once, with the documents that decoding it whole gives.
//
// A file is cut only where a new item of its document's list surely starts:
// the root is a block mapping whose keys before the list are plain, with
// plain or one-line quoted values; the list's key ("Diagnostics:" or
// "Replacements:") stands alone on its line and its items at two spaces
// ("  - "). The cuts are lines that start "  - " past the first item. A cut
// that falls inside a quoted scalar leaves the piece before it with the
// scalar open at its end, which fails that piece; a block or plain scalar
// inside an item is indented deeper than two and so never holds such a line;
// a piece before the last that holds a document marker ("---", "...") fails
// too. The first piece (the root's keys and the first item) decodes as a
// document, the others as bare lists, all by the event decoder; when any
// piece fails the file is decoded whole, as decodeDescriptionFile does, so
// the result and its messages are always those of decoding it whole. Each
// piece is decoded from its own text alone, so a file can be cut as it is
// read, each piece decoded as it arrives and its text dropped.
#ifndef PATCHFOLD_DOCUMENTS_SPLIT_DECODING_H
#define PATCHFOLD_DOCUMENTS_SPLIT_DECODING_H

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/description_file.h"
#include "documents/records.h"

namespace patchfold {

// Where the list of a text that can be cut starts.
struct ListHead {
  bool diagnostics = false;  // the list's kind
  size_t listStart = 0;      // where the first item starts
};

// The list's start when the text's head (what comes before the list, at
// most 64 KB) has the shape above and its first item starts at two spaces;
// none when the shape is not that, or when `text` ends before it is known.
std::optional<ListHead> findListHead(std::string_view text);

// Where the last line of `text` that starts "  - " begins, among those
// that begin past `after`; 0 when there is none.
size_t lastCut(std::string_view text, size_t after);

// How many lines of `text` that start "  - " begin at `from` or past it:
// the items a piece that starts there holds, as far as its text tells
// without decoding it.
size_t countItemStarts(std::string_view text, size_t from);

// How many items a file of `fileSize` bytes is made room for when its
// first `size` bytes, its list starting `listStart` into them, hold `items`
// items: as many for each byte of the list, a little more.
size_t fileItemsRoom(size_t items, size_t size, size_t listStart, size_t fileSize);

struct SplitPlan {
  bool diagnostics = false;  // the list's kind
  size_t listStart = 0;      // where the first item starts
  // Where each piece starts: 0, then the cuts, ascending.
  std::vector<size_t> starts;
  size_t pieces() const { return starts.size(); }
  std::string_view piece(std::string_view text, size_t index) const {
    size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
    return text.substr(starts[index], end - starts[index]);
  }
};

// Cuts for at most `pieces` pieces of about equal size, or none when the
// text cannot be cut safely or would give fewer than two pieces.
std::optional<SplitPlan> planSplit(std::string_view text, size_t pieces);

// Where a piece stands in its file: the first holds the root's keys and
// the list's start (`listStart` into the piece), the others start at a cut.
struct PieceRole {
  bool diagnostics = false;
  bool first = false;
  bool last = false;
  size_t listStart = 0;  // the first piece's
};

// What one piece decoded to; `decoded` false when it did not decode.
struct DecodedPiece {
  bool decoded = false;
  std::optional<ReplacementsDocument> replacementsHead;  // the first piece's
  std::optional<DiagnosticsDocument> diagnosticsHead;
  std::vector<Replacement> replacements;  // the other pieces'
  std::vector<Diagnostic> diagnostics;
};

// Decodes `piece`, the text of one piece alone; touches nothing else,
// prints nothing. A piece fails, besides when it does not decode, when it
// could hold the other kind's list key at the root or, before the last, a
// document marker: the whole decode would read those otherwise.
DecodedPiece decodePiece(std::string_view piece, const PieceRole& role);
// The same for piece `index` of `text` as planned.
DecodedPiece decodePiece(std::string_view text, const SplitPlan& plan,
                         size_t index);

// The file's documents from its pieces, in order (they are consumed, and
// their memory given back as they are); none when any piece failed.
std::optional<DecodedDocuments> joinDecodedPieces(bool diagnostics,
                                                  std::vector<DecodedPiece>& pieces);

// Makes room in the list of `first`, the first piece of a file of
// `fileSize` bytes (`size` of them its own, its list starting `listStart`
// into it), for about as many items as the whole file holds (fileItemsRoom),
// unless the system cannot give that much.
void makeRoomForFile(DecodedPiece& first, size_t size, size_t listStart,
                     size_t fileSize);

// Joins a file's pieces one after another, in order, as they are decoded,
// so that no piece's list is held longer than it takes to move it. The
// room for the joined list is made before the first piece is added
// (makeRoom) or, failing that, from the first piece's share of the file.
class PieceJoiner {
 public:
  // For a file of `fileSize` bytes whose list is of the kind given.
  PieceJoiner(bool diagnostics, size_t fileSize)
      : diagnostics_(diagnostics), fileSize_(fileSize) {}
  // Makes room for `items` joined items before any piece is added (none
  // when the system cannot give that much), without mapping its memory: its pages can then be mapped ahead on other threads
  // while the pieces are decoded, off the thread that joins them.
  void makeRoom(size_t items);
  // Where items [first, last) of the joined list will lie, clipped to the
  // room made (empty without one), for mapPagesNow(). Reads only what
  // makeRoom set, so any thread can ask while pieces are added; the room's
  // memory may be freed meanwhile (a piece failed), and mapping it then
  // costs only what is mapped.
  std::pair<char*, size_t> roomBytes(size_t first, size_t last) const;
  // The next piece, of `size` bytes; its list's start is `listStart` into
  // it when it is the first.
  void add(DecodedPiece& piece, size_t size, size_t listStart);
  // Whether every piece added decoded.
  bool decoded() const { return decoded_; }
  // The file's documents; only when decoded().
  DecodedDocuments take() { return std::move(joined_); }

 private:
  template <typename Item>
  void append(std::vector<Item>& into, std::vector<Item>& items);
  // Moves the first piece's `items` into the room made, which they become.
  template <typename Item>
  void adopt(std::vector<Item>& items, std::vector<Item>& room);

  bool diagnostics_;
  size_t fileSize_;
  bool decoded_ = true;
  bool first_ = true;
  // The room made before the first piece, until it takes the first
  // piece's items; and where it lies.
  std::vector<Diagnostic> diagnosticsRoom_;
  std::vector<Replacement> replacementsRoom_;
  char* roomData_ = nullptr;
  size_t roomItems_ = 0, itemBytes_ = 0;
  DecodedDocuments joined_;
};

// joinDecodedPieces, or the text decoded whole (decodeDescriptionFile) when
// any piece failed.
DecodedDocuments joinPieces(std::string_view text, const SplitPlan& plan,
                            std::vector<DecodedPiece>& pieces);

// planSplit, decodePiece and joinPieces on the calling thread; for every
// text the same as decodeDescriptionFile.
DecodedDocuments decodeDescriptionFileInPieces(std::string_view text,
                                               size_t pieces);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_SPLIT_DECODING_H
