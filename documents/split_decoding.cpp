#include "documents/split_decoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "documents/event_decoding.h"
#include "platform/voln/yaml_scanner.h"

namespace patchfold {

namespace {

// The root's keys before the list are looked for this far.
constexpr size_t kHeadLimit = 64 * 1024;

bool isKeyByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether `rest` (what follows a value on its line) is only spaces and an
// optional comment.
bool onlyComment(std::string_view rest) {
  size_t p = rest.find_first_not_of(' ');
  return p == std::string_view::npos || (rest[p] == '#' && p > 0);
}

// A line before the list that surely opens nothing reaching the next line:
// blank, a comment, "---", or a root key with an empty, plain or one-line
// quoted value.
bool isSimpleHeadLine(std::string_view line) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos || line[first] == '#') return true;
  if (line == "---" || line.rfind("--- #", 0) == 0) return true;
  if (first != 0) return false;
  size_t k = 0;
  while (k < line.size() && isKeyByte(line[k])) ++k;
  if (k == 0 || k == line.size() || line[k] != ':') return false;
  std::string_view value = line.substr(k + 1);
  if (!value.empty() && value[0] != ' ') return false;
  size_t v = value.find_first_not_of(' ');
  if (v == std::string_view::npos) return true;
  value.remove_prefix(v);
  char c = value[0];
  if (c == '\'') {
    for (size_t i = 1; i < value.size(); ++i) {
      if (value[i] != '\'') continue;
      if (i + 1 < value.size() && value[i + 1] == '\'') {
        ++i;
        continue;
      }
      return onlyComment(value.substr(i + 1));
    }
    return false;
  }
  if (c == '"') {
    for (size_t i = 1; i < value.size(); ++i) {
      if (value[i] == '\\') {
        ++i;
        continue;
      }
      if (value[i] == '"') return onlyComment(value.substr(i + 1));
    }
    return false;
  }
  // A plain scalar; anything that could open more than one line is left to
  // the whole decode.
  static constexpr std::string_view kOpeners = "|>[{&*!%@`#";
  return kOpeners.find(c) == std::string_view::npos;
}

// Whether a line of `region` (past its first byte) starts a document marker.
bool holdsDocumentMarker(std::string_view region) {
  return voln::yaml::laterLineStartsMarker(region);
}

std::string_view listKeyOf(bool diagnostics) {
  return diagnostics ? "Diagnostics" : "Replacements";
}

}  // namespace

std::optional<ListHead> findListHead(std::string_view text) {
  ListHead head;
  size_t at = 0;
  for (;;) {
    if (at >= text.size() || at > kHeadLimit) return std::nullopt;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(at, end - at);
    if (line == "Diagnostics:" || line == "Replacements:") {
      head.diagnostics = line == "Diagnostics:";
      at = end + 1;
      break;
    }
    if (!isSimpleHeadLine(line)) return std::nullopt;
    at = end + 1;
  }
  if (text.substr(at, 4) != "  - ") return std::nullopt;
  head.listStart = at;
  return head;
}

size_t lastCut(std::string_view text, size_t after) {
  if (text.size() <= after + 1) return 0;
  size_t found = text.rfind("\n  - ");
  // The line must start past `after`, and all of its "  - " be in the text.
  if (found == std::string_view::npos || found < after) return 0;
  return found + 1;
}

size_t countItemStarts(std::string_view text, size_t from) {
  size_t count = text.substr(from, 4) == "  - " && (from == 0 || text[from - 1] == '\n');
  for (size_t at = text.find("\n  - ", from); at != std::string_view::npos;
       at = text.find("\n  - ", at + 1))
    ++count;
  return count;
}

std::optional<SplitPlan> planSplit(std::string_view text, size_t pieces) {
  if (pieces < 2) return std::nullopt;
  std::optional<ListHead> head = findListHead(text);
  if (!head) return std::nullopt;
  SplitPlan plan;
  plan.diagnostics = head->diagnostics;
  plan.listStart = head->listStart;
  plan.starts.push_back(0);
  size_t span = text.size() - plan.listStart;
  for (size_t j = 1; j < pieces; ++j) {
    size_t from = std::max(plan.listStart + span / pieces * j, plan.starts.back());
    size_t found = text.find("\n  - ", from);
    if (found == std::string_view::npos) break;
    size_t cut = found + 1;
    if (cut > plan.starts.back() && cut > plan.listStart) plan.starts.push_back(cut);
  }
  if (plan.starts.size() < 2) return std::nullopt;
  return plan;
}

DecodedPiece decodePiece(std::string_view piece, const PieceRole& role) {
  DecodedPiece result;
  std::string_view key = listKeyOf(role.diagnostics);
  std::string_view other = listKeyOf(!role.diagnostics);
  if (role.first) {
    // The whole decode reads a kind only where the root may hold its key;
    // the other kind must be out of the question. The later pieces' lines
    // are looked at by their own decodes.
    // For a diagnostics document the event decoder tells whether its root
    // holds the other key, without a look through every line for it.
    if (!voln::yaml::rootMayHoldKey(piece, key) ||
        (!role.diagnostics && voln::yaml::rootMayHoldKey(piece, other)))
      return result;
    if (!role.last && holdsDocumentMarker(piece.substr(role.listStart - 1)))
      return result;
    if (role.diagnostics) {
      DiagnosticsDocument doc;
      bool holdsOther = true;
      if (!decodeFromEvents(piece, doc, holdsOther) || holdsOther) return result;
      result.diagnosticsHead = std::move(doc);
    } else {
      ReplacementsDocument doc;
      if (!decodeFromEvents(piece, doc)) return result;
      result.replacementsHead = std::move(doc);
    }
    result.decoded = true;
    return result;
  }
  // A later piece is decoded as a bare list, which any line at column 0
  // other than a document marker ends and fails (the root key of the other
  // kind included), so only markers need a look.
  if (!role.last && holdsDocumentMarker(piece)) return result;
  result.decoded = role.diagnostics ? decodeListFromEvents(piece, result.diagnostics)
                                    : decodeListFromEvents(piece, result.replacements);
  return result;
}

DecodedPiece decodePiece(std::string_view text, const SplitPlan& plan,
                         size_t index) {
  PieceRole role;
  role.diagnostics = plan.diagnostics;
  role.first = index == 0;
  role.last = index + 1 == plan.pieces();
  role.listStart = plan.listStart;
  return decodePiece(plan.piece(text, index), role);
}

std::optional<DecodedDocuments> joinDecodedPieces(bool diagnostics,
                                                  std::vector<DecodedPiece>& pieces) {
  if (pieces.empty() || !(diagnostics ? pieces[0].diagnosticsHead.has_value()
                                      : pieces[0].replacementsHead.has_value()))
    return std::nullopt;
  for (const DecodedPiece& piece : pieces)
    if (!piece.decoded) return std::nullopt;
  DecodedDocuments joined;
  // The joined list is allocated once, at its size, and each piece's list
  // freed as soon as it is moved: as the one fills, the others empty.
  auto append = [&](auto& into, auto member) {
    size_t total = into.size();
    for (size_t i = 1; i < pieces.size(); ++i) total += (pieces[i].*member).size();
    into.reserve(total);
    for (size_t i = 1; i < pieces.size(); ++i) {
      auto& items = pieces[i].*member;
      for (auto& item : items) into.push_back(std::move(item));
      std::remove_reference_t<decltype(items)>().swap(items);
    }
  };
  if (diagnostics) {
    DiagnosticsDocument doc = std::move(*pieces[0].diagnosticsHead);
    append(doc.Diagnostics, &DecodedPiece::diagnostics);
    joined.Diagnostics = std::move(doc);
  } else {
    ReplacementsDocument doc = std::move(*pieces[0].replacementsHead);
    append(doc.Replacements, &DecodedPiece::replacements);
    joined.Replacements = std::move(doc);
  }
  return joined;
}

template <typename Item>
void PieceJoiner::append(std::vector<Item>& into, std::vector<Item>& items) {
  if (into.size() + items.size() > into.capacity())
    into.reserve(std::max(into.size() + items.size(), into.capacity() + into.capacity() / 4));
  for (Item& item : items) into.push_back(std::move(item));
  std::vector<Item>().swap(items);
}

size_t fileItemsRoom(size_t items, size_t size, size_t listStart, size_t fileSize) {
  size_t listBytes = size > listStart ? size - listStart : 1;
  double share = double(fileSize > listStart ? fileSize - listStart : 1) / double(listBytes);
  return static_cast<size_t>(double(items) * share * 1.05) + 16;
}

namespace {

// Makes room for `count` items unless the system cannot give it: the room
// is a guess from a file's size (a sparse or mostly undecodable file may be
// far larger than memory and ask for more than there is), and a failed
// reservation would end the run, where such a file is to fail its own read
// whole. Without the room the list grows as its items come.
template <typename Item>
bool reserveIfAvailable(std::vector<Item>& items, size_t count) {
  if (count > items.max_size()) return false;
  void* probe = std::malloc(count * sizeof(Item));
  if (!probe) return false;
  std::free(probe);
  items.reserve(count);
  return true;
}

}  // namespace

void makeRoomForFile(DecodedPiece& first, size_t size, size_t listStart,
                     size_t fileSize) {
  if (first.diagnosticsHead)
    reserveIfAvailable(first.diagnosticsHead->Diagnostics,
                       fileItemsRoom(first.diagnosticsHead->Diagnostics.size(), size,
                                     listStart, fileSize));
  if (first.replacementsHead)
    reserveIfAvailable(first.replacementsHead->Replacements,
                       fileItemsRoom(first.replacementsHead->Replacements.size(), size,
                                     listStart, fileSize));
}

void PieceJoiner::makeRoom(size_t items) {
  if (!first_ || !items) return;
  if (diagnostics_) {
    if (!reserveIfAvailable(diagnosticsRoom_, items)) return;
    roomData_ = reinterpret_cast<char*>(diagnosticsRoom_.data());
    itemBytes_ = sizeof(Diagnostic);
  } else {
    if (!reserveIfAvailable(replacementsRoom_, items)) return;
    roomData_ = reinterpret_cast<char*>(replacementsRoom_.data());
    itemBytes_ = sizeof(Replacement);
  }
  roomItems_ = items;
}

std::pair<char*, size_t> PieceJoiner::roomBytes(size_t first, size_t last) const {
  last = std::min(last, roomItems_);
  if (first >= last) return {nullptr, 0};
  return {roomData_ + first * itemBytes_, (last - first) * itemBytes_};
}

template <typename Item>
void PieceJoiner::adopt(std::vector<Item>& items, std::vector<Item>& room) {
  if (room.capacity() < items.size()) {
    std::vector<Item>().swap(room);
    return;
  }
  for (Item& item : items) room.push_back(std::move(item));
  items.swap(room);
  std::vector<Item>().swap(room);
}

void PieceJoiner::add(DecodedPiece& piece, size_t size, size_t listStart) {
  if (!decoded_) return;
  if (!piece.decoded) {
    decoded_ = false;
    joined_ = DecodedDocuments();
    return;
  }
  if (first_) {
    first_ = false;
    if (roomItems_) {
      if (diagnostics_)
        adopt(piece.diagnosticsHead->Diagnostics, diagnosticsRoom_);
      else
        adopt(piece.replacementsHead->Replacements, replacementsRoom_);
    } else {
      // Room for the whole file's items, by the first piece's share of it.
      makeRoomForFile(piece, size, listStart, fileSize_);
    }
    if (diagnostics_)
      joined_.Diagnostics = std::move(*piece.diagnosticsHead);
    else
      joined_.Replacements = std::move(*piece.replacementsHead);
    return;
  }
  if (diagnostics_)
    append(joined_.Diagnostics->Diagnostics, piece.diagnostics);
  else
    append(joined_.Replacements->Replacements, piece.replacements);
}

DecodedDocuments joinPieces(std::string_view text, const SplitPlan& plan,
                            std::vector<DecodedPiece>& pieces) {
  std::optional<DecodedDocuments> joined = joinDecodedPieces(plan.diagnostics, pieces);
  return joined ? std::move(*joined) : decodeDescriptionFile(text);
}

DecodedDocuments decodeDescriptionFileInPieces(std::string_view text,
                                               size_t pieces) {
  std::optional<SplitPlan> plan = planSplit(text, pieces);
  if (!plan) return decodeDescriptionFile(text);
  std::vector<DecodedPiece> decoded;
  for (size_t i = 0; i < plan->pieces(); ++i)
    decoded.push_back(decodePiece(text, *plan, i));
  return joinPieces(text, *plan, decoded);
}

}  // namespace patchfold
