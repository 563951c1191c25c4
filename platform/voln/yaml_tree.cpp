#include "platform/voln/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/voln/yaml_scanner.h"
#include "platform/voln/yaml_tree_builder.h"

namespace voln::yaml {

namespace {

struct Block {
  std::unique_ptr<char[]> Memory;
  std::size_t Size;
};

// The blocks of the arena released last, for the next arenas to take. One
// large document after another then reuses memory that is mapped already:
// blocks handed back to the C library go back to the system, and the next
// document would fault them in anew. Holds at most what one arena held.
thread_local std::vector<Block> releasedBlocks;

}  // namespace

// Bump allocation from a few large blocks; everything is released at once
// with the Stream. Blocks grow geometrically, so a large text needs only a
// handful of them.
struct Stream::Arena {
  explicit Arena(std::size_t firstBlockSize) : nextBlockSize(firstBlockSize) {}
  ~Arena() {
    releasedBlocks.clear();
    for (Block& block : blocks)
      if (block.Size) releasedBlocks.push_back(std::move(block));
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(std::size_t bytes, std::size_t align) {
    std::size_t pad = static_cast<std::size_t>(
        -reinterpret_cast<std::uintptr_t>(next) & (align - 1));
    if (pad + bytes <= left) [[likely]] {
      char* result = next + pad;
      next = result + bytes;
      left -= pad + bytes;
      return result;
    }
    return allocateInNewBlock(bytes, align);
  }

  // Out of line: the bump above is what runs for nearly every node.
  [[gnu::noinline]] void* allocateInNewBlock(std::size_t bytes,
                                             std::size_t align) {
    // A request too large for the block size gets a block of its own, so
    // the current block's free space is not thrown away.
    if (bytes + align > nextBlockSize / 4) {
      // Size 0: not one to keep for later arenas.
      blocks.push_back({std::unique_ptr<char[]>(new char[bytes + align]), 0});
      char* start = blocks.back().Memory.get();
      std::size_t ownPad = static_cast<std::size_t>(
          -reinterpret_cast<std::uintptr_t>(start) & (align - 1));
      return start + ownPad;
    }
    blocks.push_back(takeBlock(nextBlockSize));
    next = blocks.back().Memory.get();
    left = blocks.back().Size;
    nextBlockSize = std::min(nextBlockSize * 2, kMaxBlockSize);
    return allocate(bytes, align);
  }

  // A released block of at least `size` bytes, or a new one.
  static Block takeBlock(std::size_t size) {
    for (std::size_t i = 0; i < releasedBlocks.size(); ++i) {
      if (releasedBlocks[i].Size < size) continue;
      Block block = std::move(releasedBlocks[i]);
      releasedBlocks[i] = std::move(releasedBlocks.back());
      releasedBlocks.pop_back();
      return block;
    }
    return {std::unique_ptr<char[]>(new char[size]), size};
  }

  template <typename T>
  T* allocateArray(std::size_t count) {
    return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
  }

  static constexpr std::size_t kMaxBlockSize = std::size_t(8) << 20;

  std::vector<Block> blocks;
  char* next = nullptr;
  std::size_t left = 0;
  std::size_t nextBlockSize;
};

Stream::Stream() = default;
Stream::~Stream() = default;

namespace {

// A tree takes several times the bytes of the text it comes from.
std::size_t firstBlockSize(std::size_t textSize) {
  constexpr std::size_t kMin = std::size_t(4) << 10;
  constexpr std::size_t kMax = std::size_t(1) << 20;
  if (textSize > kMax / 8) return kMax;
  return std::max(kMin, textSize * 8);
}

std::string positioned(TextPosition at, std::string_view message) {
  std::string text = std::to_string(at.Line);
  text += ':';
  text += std::to_string(at.Column);
  text += ": ";
  text += message;
  return text;
}

// Small mappings are the rule; comparing all pairs beats sorting there.
constexpr std::size_t kPairwiseKeyLimit = 8;

}  // namespace

TreeBuilder::TreeBuilder(std::size_t textSize) : stream_(new Stream()) {
  stream_->arena_ = std::make_unique<Stream::Arena>(firstBlockSize(textSize));
  arena_ = stream_->arena_.get();
}

TreeBuilder::~TreeBuilder() = default;

unsigned TreeBuilder::documentCount() const {
  return static_cast<unsigned>(stream_->documents_.size());
}

std::unique_ptr<Stream> TreeBuilder::finish() { return std::move(stream_); }

void TreeBuilder::fail(TextPosition at, std::string_view message) {
  if (failure_.empty()) failure_ = positioned(at, message);
}

Node* TreeBuilder::newNode(Node::Kind kind, TextPosition at) {
  Node* node = new (arena_->allocateArray<Node>(1)) Node();
  node->NodeKind = kind;
  node->Line = at.Line;
  node->Column = at.Column;
  return node;
}

bool TreeBuilder::onDocumentStart(TextPosition at) {
  if (failed()) return false;
  if (inDocument_) {
    fail(at, "document starts inside another document");
    return false;
  }
  inDocument_ = true;
  documentStart_ = at;
  root_ = nullptr;
  return true;
}

bool TreeBuilder::onDocumentEnd() {
  if (failed()) return false;
  if (!inDocument_ || !open_.empty()) {
    fail(documentStart_, "document ends before its nodes do");
    return false;
  }
  inDocument_ = false;
  // A document without content reads as an empty plain scalar, as YAML has
  // it for a document that holds nothing.
  if (!root_) root_ = newNode(Node::Kind::Scalar, documentStart_);
  stream_->documents_.push_back(root_);
  return true;
}

bool TreeBuilder::addChild(const Node* child) {
  if (open_.empty()) {
    if (root_) {
      fail({child->Line, child->Column}, "a document holds only one node");
      return false;
    }
    root_ = child;
    return true;
  }
  children_.push_back(child);
  return true;
}

bool TreeBuilder::onScalar(std::string_view text, bool plain,
                           TextPosition at) {
  if (failed()) return false;
  if (!inDocument_) {
    fail(at, "node outside a document");
    return false;
  }
  // The node and its text in one allocation.
  auto* memory = static_cast<char*>(
      arena_->allocate(sizeof(Node) + text.size(), alignof(Node)));
  Node* node = new (memory) Node();
  node->Line = at.Line;
  node->Column = at.Column;
  if (!text.empty()) {
    char* copy = memory + sizeof(Node);
    std::memcpy(copy, text.data(), text.size());
    node->Text = std::string_view(copy, text.size());
  }
  node->Plain = plain;
  return addChild(node);
}

bool TreeBuilder::openContainer(Node::Kind kind, TextPosition at) {
  if (failed()) return false;
  if (!inDocument_) {
    fail(at, "node outside a document");
    return false;
  }
  if (!open_.empty() &&
      open_.back().Container->NodeKind == Node::Kind::Mapping &&
      (children_.size() - open_.back().FirstChild) % 2 == 0) {
    fail(at, "a mapping key must be a scalar");
    return false;
  }
  if (open_.size() >= kMaxNestingDepth) {
    fail(at, "nesting deeper than " + std::to_string(kMaxNestingDepth) +
                 " levels is not supported");
    return false;
  }
  Node* node = newNode(kind, at);
  node->Plain = false;
  open_.push_back({node, children_.size()});
  return true;
}

bool TreeBuilder::onMappingStart(TextPosition at) {
  return openContainer(Node::Kind::Mapping, at);
}

bool TreeBuilder::onSequenceStart(TextPosition at) {
  return openContainer(Node::Kind::Sequence, at);
}

bool TreeBuilder::checkRepeatedKeys(std::size_t firstChild) {
  std::size_t entryCount = (children_.size() - firstChild) / 2;
  auto keyAt = [&](std::size_t entry) {
    return children_[firstChild + 2 * entry];
  };
  const Node* repeated = nullptr;
  if (entryCount <= kPairwiseKeyLimit) {
    for (std::size_t later = 1; later < entryCount && !repeated; ++later)
      for (std::size_t earlier = 0; earlier < later; ++earlier)
        if (keyAt(earlier)->Text == keyAt(later)->Text) {
          repeated = keyAt(later);
          break;
        }
  } else {
    keyScratch_.clear();
    for (std::size_t entry = 0; entry < entryCount; ++entry)
      keyScratch_.emplace_back(keyAt(entry)->Text, entry);
    std::sort(keyScratch_.begin(), keyScratch_.end());
    // Report the first key, in document order, that repeats an earlier one.
    std::size_t first = entryCount;
    for (std::size_t i = 1; i < keyScratch_.size(); ++i)
      if (keyScratch_[i].first == keyScratch_[i - 1].first)
        first = std::min(first, keyScratch_[i].second);
    if (first < entryCount) repeated = keyAt(first);
  }
  if (!repeated) return true;
  fail({repeated->Line, repeated->Column},
       "repeated key '" + std::string(repeated->Text) + "'");
  return false;
}

bool TreeBuilder::onMappingEnd() {
  if (failed()) return false;
  if (open_.empty() ||
      open_.back().Container->NodeKind != Node::Kind::Mapping ||
      (children_.size() - open_.back().FirstChild) % 2 != 0) {
    fail(documentStart_, "mapping end does not match a mapping start");
    return false;
  }
  OpenContainer open = open_.back();
  open_.pop_back();
  if (!checkRepeatedKeys(open.FirstChild)) return false;
  std::size_t count = (children_.size() - open.FirstChild) / 2;
  if (count > 0) {
    KeyValue* entries = arena_->allocateArray<KeyValue>(count);
    for (std::size_t i = 0; i < count; ++i)
      new (&entries[i]) KeyValue{children_[open.FirstChild + 2 * i],
                                 children_[open.FirstChild + 2 * i + 1]};
    open.Container->Entries = entries;
    open.Container->EntryCount = static_cast<unsigned>(count);
  }
  children_.resize(open.FirstChild);
  return addChild(open.Container);
}

bool TreeBuilder::onSequenceEnd() {
  if (failed()) return false;
  if (open_.empty() ||
      open_.back().Container->NodeKind != Node::Kind::Sequence) {
    fail(documentStart_, "sequence end does not match a sequence start");
    return false;
  }
  OpenContainer open = open_.back();
  open_.pop_back();
  std::size_t count = children_.size() - open.FirstChild;
  if (count > 0) {
    const Node** items = arena_->allocateArray<const Node*>(count);
    std::copy(children_.begin() + open.FirstChild, children_.end(), items);
    open.Container->Items = items;
    open.Container->ItemCount = static_cast<unsigned>(count);
  }
  children_.resize(open.FirstChild);
  return addChild(open.Container);
}

namespace {

TextPosition positionOf(const yaml_mark_t& mark) {
  return {static_cast<unsigned>(mark.line) + 1,
          static_cast<unsigned>(mark.column) + 1};
}

// The reader reports only a byte offset for bad encodings; count lines up to
// it so the message points where the others do.
TextPosition positionOfOffset(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition at;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.Line;
      at.Column = 1;
    } else {
      ++at.Column;
    }
  }
  return at;
}

std::string describeParserFailure(const yaml_parser_t& parser,
                                  std::string_view text) {
  if (parser.error == YAML_MEMORY_ERROR)
    return positioned(TextPosition(), "out of memory while parsing YAML");
  std::string message = parser.problem ? parser.problem : "malformed YAML";
  if (parser.error == YAML_READER_ERROR)
    return positioned(positionOfOffset(text, parser.problem_offset), message);
  if (parser.context) {
    TextPosition context = positionOf(parser.context_mark);
    message += " (";
    message += parser.context;
    message += " started at " + std::to_string(context.Line) + ":" +
               std::to_string(context.Column) + ")";
  }
  return positioned(positionOf(parser.problem_mark), message);
}

// libyaml's reader checks the encoding of all the input it holds, not just
// what the scanner has reached. Handing it one line at a time keeps bad bytes
// after the last document asked for from failing the parse.
struct LineFeed {
  const char* next;
  const char* end;
};

int feedLine(void* data, unsigned char* buffer, std::size_t size,
             std::size_t* sizeRead) {
  LineFeed& feed = *static_cast<LineFeed*>(data);
  std::size_t count =
      std::min(size, static_cast<std::size_t>(feed.end - feed.next));
  *sizeRead = 0;
  if (count == 0) return 1;  // end of input
  if (const void* newline = std::memchr(feed.next, '\n', count))
    count = static_cast<const char*>(newline) - feed.next + 1;
  std::memcpy(buffer, feed.next, count);
  feed.next += count;
  *sizeRead = count;
  return 1;
}

struct ParserHandle {
  yaml_parser_t parser;
  bool initialized;
  ParserHandle() : initialized(yaml_parser_initialize(&parser) != 0) {}
  ~ParserHandle() {
    if (initialized) yaml_parser_delete(&parser);
  }
};

struct EventHandle {
  yaml_event_t event;
  ~EventHandle() { yaml_event_delete(&event); }
};

// Feeds one event to the builder; false ends the loop. `done` is set at the
// end of the stream or once enough documents are complete.
bool feedEvent(TreeBuilder& builder, const yaml_event_t& event,
               unsigned maxDocuments, bool& done) {
  TextPosition at = positionOf(event.start_mark);
  constexpr const char* kNoAnchors = "anchors and aliases are not supported";
  switch (event.type) {
    case YAML_STREAM_START_EVENT:
    case YAML_NO_EVENT:
      return true;
    case YAML_STREAM_END_EVENT:
      done = true;
      return true;
    case YAML_DOCUMENT_START_EVENT:
      return builder.onDocumentStart(at);
    case YAML_DOCUMENT_END_EVENT:
      if (!builder.onDocumentEnd()) return false;
      done = maxDocuments != 0 && builder.documentCount() >= maxDocuments;
      return true;
    case YAML_ALIAS_EVENT:
      builder.fail(at, kNoAnchors);
      return false;
    case YAML_SCALAR_EVENT:
      if (event.data.scalar.anchor) {
        builder.fail(at, kNoAnchors);
        return false;
      }
      return builder.onScalar(
          std::string_view(
              reinterpret_cast<const char*>(event.data.scalar.value),
              event.data.scalar.length),
          event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE, at);
    case YAML_SEQUENCE_START_EVENT:
      if (event.data.sequence_start.anchor) {
        builder.fail(at, kNoAnchors);
        return false;
      }
      return builder.onSequenceStart(at);
    case YAML_SEQUENCE_END_EVENT:
      return builder.onSequenceEnd();
    case YAML_MAPPING_START_EVENT:
      if (event.data.mapping_start.anchor) {
        builder.fail(at, kNoAnchors);
        return false;
      }
      return builder.onMappingStart(at);
    case YAML_MAPPING_END_EVENT:
      return builder.onMappingEnd();
  }
  builder.fail(at, "unknown YAML event");
  return false;
}

// Texts are byte strings, but libyaml refuses what is not UTF-8 and control
// characters. Every such byte b of a text is handed to it as the code point
// C + b of a carrier block C (256 code points above the Basic Multilingual
// Plane), and scalars are turned back into the original bytes. The block is
// chosen for each text among those that nothing in it can yield: no literal
// character of the text lies in it, and no \U escape anywhere in the text
// names a code point in it (\u, \x and the one-letter escapes only reach the
// Basic Multilingual Plane). So a carried byte never meets a real character
// of its block, and an escape decodes as it would in a text without such
// bytes.
struct Carrier {
  uint32_t Base = 0;  // the block's first code point

  bool holds(const unsigned char* p, std::size_t left) const {
    return left >= 4 && p[0] == (0xF0 | Base >> 18) &&
           p[1] == (0x80 | (Base >> 12 & 0x3F)) &&
           (p[2] & 0xFC) == (0x80 | (Base >> 6 & 0x3C)) &&
           (p[3] & 0xC0) == 0x80;
  }
  void append(std::string& out, unsigned char b) const {
    uint32_t code = Base | b;
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  static unsigned char byteOf(const unsigned char* p) {
    return static_cast<unsigned char>((p[2] & 0x03) << 6 | (p[3] & 0x3F));
  }
};

// The code point of the UTF-8 sequence at p and its length, or length 0.
std::size_t decodeSequence(const unsigned char* p, std::size_t left,
                           uint32_t& code) {
  unsigned char c = p[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4 || left < length) return 0;
  code = c & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

// Length of the valid UTF-8 sequence at p that libyaml accepts as text, or 0.
std::size_t acceptedSequence(const unsigned char* p, std::size_t left) {
  uint32_t code = 0;
  std::size_t length = decodeSequence(p, left, code);
  if (length == 1)
    return (code >= 0x20 && code != 0x7F) || code == '\t' || code == '\n' ||
           code == '\r';
  if (length == 0) return 0;
  if (code >= 0x80 && code <= 0x9F && code != 0x85) return 0;
  if (code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A carrier block that nothing in `text` can yield; false when the text
// yields every block (it would need thousands of \U escapes for that).
bool chooseCarrier(std::string_view text, Carrier& carrier) {
  // Blocks 0x100 to 0x10FF: U+10000 up to U+10FFFF, by their code >> 8.
  constexpr uint32_t kFirst = 0x100, kLast = 0x10FF;
  std::vector<bool> used(kLast + 1);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    uint32_t code = 0;
    std::size_t n = decodeSequence(p + i, size - i, code);
    if (n == 0) {
      ++i;
      continue;
    }
    if (code >= 0x10000) used[code >> 8] = true;
    // A \U escape, whether or not it stands in a double-quoted scalar.
    if (code == '\\' && i + 10 <= size && p[i + 1] == 'U') {
      uint32_t named = 0;
      bool hex = true;
      for (std::size_t d = 0; d < 8 && hex; ++d) {
        int v = hexDigit(p[i + 2 + d]);
        hex = v >= 0;
        named = named << 4 | static_cast<uint32_t>(v < 0 ? 0 : v);
      }
      if (hex && named >= 0x10000 && named <= 0x10FFFF) used[named >> 8] = true;
    }
    i += n;
  }
  for (uint32_t block = kLast; block >= kFirst; --block) {
    if (!used[block]) {
      carrier.Base = block << 8;
      return true;
    }
  }
  return false;
}

enum class Disguise { None, Done, Impossible };

// Fills `out` when `text` holds a byte libyaml would refuse, each such byte
// carried in `carrier`.
Disguise disguiseBytes(std::string_view text, std::string& out,
                       Carrier& carrier) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size(), i = 0;
  while (i < size) {
    std::size_t n = acceptedSequence(p + i, size - i);
    if (n == 0) break;
    i += n;
  }
  if (i == size) return Disguise::None;
  if (!chooseCarrier(text, carrier)) return Disguise::Impossible;
  out.reserve(size + size / 8 + 4);
  out.assign(text.substr(0, i));
  while (i < size) {
    std::size_t n = acceptedSequence(p + i, size - i);
    if (n) {
      out.append(text.data() + i, n);
      i += n;
      continue;
    }
    carrier.append(out, p[i++]);
  }
  return Disguise::Done;
}

// Turns carried bytes of a scalar event back into themselves, in place.
void revealBytes(yaml_event_t& event, const Carrier& carrier) {
  unsigned char* text = event.data.scalar.value;
  std::size_t size = event.data.scalar.length, out = 0;
  for (std::size_t i = 0; i < size;) {
    if (carrier.holds(text + i, size - i)) {
      text[out++] = Carrier::byteOf(text + i);
      i += 4;
    } else {
      text[out++] = text[i++];
    }
  }
  event.data.scalar.length = out;
}

}  // namespace

Expected<std::unique_ptr<Stream>> Stream::parse(std::string_view original,
                                                unsigned maxDocuments,
                                                Reader reader) {
  if (reader == Reader::FastPathFirst) {
    TreeBuilder fast(original.size());
    if (scanBlockDocuments(original, maxDocuments, fast)) return fast.finish();
  }
  // libyaml takes UTF-8 only; other bytes are carried through it in disguise.
  std::string escaped;
  Carrier carrier;
  Disguise disguise = disguiseBytes(original, escaped, carrier);
  if (disguise == Disguise::Impossible)
    return createStringError(positioned(
        TextPosition(), "no code points are left to carry the bytes that are "
                        "no UTF-8 text"));
  bool disguised = disguise == Disguise::Done;
  std::string_view text = disguised ? std::string_view(escaped) : original;
  ParserHandle handle;
  if (!handle.initialized)
    return createStringError(
        positioned(TextPosition(), "out of memory while parsing YAML"));
  LineFeed lines{text.data(), text.data() + text.size()};
  yaml_parser_set_input(&handle.parser, feedLine, &lines);
  TreeBuilder builder(text.size());
  bool done = false;
  while (!done) {
    EventHandle event;
    if (!yaml_parser_parse(&handle.parser, &event.event)) {
      // The event is left zeroed on failure, so deleting it is harmless.
      return createStringError(describeParserFailure(handle.parser, text));
    }
    if (disguised && event.event.type == YAML_SCALAR_EVENT)
      revealBytes(event.event, carrier);
    if (!feedEvent(builder, event.event, maxDocuments, done))
      return createStringError(builder.failure());
  }
  return builder.finish();
}

}  // namespace voln::yaml
