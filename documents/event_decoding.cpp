#include "documents/event_decoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/schema.h"
#include "platform/voln/huge_pages.h"
#include "platform/voln/yaml.h"
#include "platform/voln/yaml_block_scanner.h"

namespace patchfold {

namespace {

using schema::Field;
using schema::Record;
using schema::Value;
using voln::yaml::TextPosition;
using voln::yaml::block_scan::EntryGuess;
using voln::yaml::block_scan::Guess;

// What the next event of a mapping gives: a key, or the value of the field
// `pending` names (an index into its record's fields).
constexpr uint8_t kNoField = 0xff;
constexpr uint8_t kIgnored = 0xfe;  // the value of a key no record knows
// Where a mapping stands before its first key, for the order of keys.
constexpr uint8_t kStart = 8;

// A record's fields as the decoder uses them: each member found by its
// offset in the record rather than by a call, and the required ones as bits.
struct DecoderField {
  std::string_view Key;
  Value Kind;
  Record Element;
  uint32_t Offset;
  // The key and a ':', for the scanner to find the key by comparing; empty
  // when the key is too long for it.
  alignas(32) char KeyColon[32] = {};
  uint8_t KeyColonSize = 0;
};
struct RecordLayout {
  std::array<DecoderField, 8> Fields;
  uint8_t Count = 0;
  uint32_t Required = 0;
};

template <typename T>
RecordLayout layoutOf(Record kind) {
  RecordLayout layout;
  T sample;
  auto* base = reinterpret_cast<char*>(&sample);
  std::span<const Field> fields = schema::fieldsOf(kind);
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    DecoderField& d = layout.Fields[i];
    d.Key = f.Key;
    d.Kind = f.Kind;
    d.Element = f.Element;
    d.Offset =
        static_cast<uint32_t>(static_cast<char*>(f.Member(&sample)) - base);
    bool plain = !f.Key.empty() && f.Key.size() < sizeof d.KeyColon;
    for (char c : f.Key)
      plain = plain && voln::yaml::block_scan::is(c, voln::yaml::block_scan::kPlainStart);
    if (plain) {
      std::memcpy(d.KeyColon, f.Key.data(), f.Key.size());
      d.KeyColon[f.Key.size()] = ':';
      d.KeyColonSize = static_cast<uint8_t>(f.Key.size() + 1);
    }
    if (f.Required) layout.Required |= uint32_t(1) << i;
  }
  layout.Count = static_cast<uint8_t>(fields.size());
  return layout;
}

// In the order of schema::Record.
const std::array<RecordLayout, 6> kLayouts = {
    layoutOf<DiagnosticsDocument>(Record::DiagnosticsDocument),
    layoutOf<ReplacementsDocument>(Record::ReplacementsDocument),
    layoutOf<Diagnostic>(Record::Diagnostic),
    layoutOf<DiagnosticMessage>(Record::Message),
    layoutOf<Replacement>(Record::Replacement),
    layoutOf<FileByteRange>(Record::Range),
};


// The level names as views, so that a level is matched without measuring
// the names again for every diagnostic.
struct LevelView {
  std::string_view Name;
  Diagnostic::Level Level;
};
const std::vector<LevelView> kLevelViews = [] {
  std::vector<LevelView> views;
  for (const schema::LevelName& name : schema::levelNames())
    views.push_back({name.Name, name.Level});
  return views;
}();

bool takeNumber(std::string_view text, uint32_t& value) {
  // Up to nine digits cannot overflow; longer or other texts get the
  // reader's own parse, which decides on them.
  if (!text.empty() && text.size() <= 9) {
    uint32_t number = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      number = number * 10 + static_cast<uint32_t>(text[i] - '0');
    if (i == text.size()) {
      value = number;
      return true;
    }
  }
  unsigned number = 0;
  if (!voln::yaml::ScalarTraits<unsigned>::input(text, nullptr, number).empty())
    return false;
  value = number;
  return true;
}

// One open mapping or list. A mapping's `target` is the record of kind
// `kind` it fills, laid out as `layout` says; a list's is the list it
// appends records of kind `kind` to.
struct ValueMemo;

struct Frame {
  bool list = false;
  Record kind = Record::Diagnostic;
  uint8_t pending = kNoField;  // the field whose value comes next
  uint32_t seen = 0;
  void* target = nullptr;
  const RecordLayout* layout = nullptr;
  // Where this mapping's unknown keys start in the decoder's list of them.
  uint32_t ignoredKeysBegin = 0;
  // The field of the last key found (kStart before the first).
  uint8_t lastKey = kStart;
  // A mapping's rows of the decoder's memos and key order, for its kind.
  ValueMemo* memos = nullptr;
  uint8_t* order = nullptr;
};

// The longest line remembered for guessing it.
constexpr std::size_t kMemoBytes = 128;

// A field's last value on the line of its key, and that line when it ended
// right after the value. Line and value always agree: both are set
// together, after the value was taken.
struct ValueMemo {
  alignas(32) char Line[kMemoBytes] = {};
  uint8_t Size = 0;  // 0: no line remembered
  // Values taken since the line last matched, up to 255.
  uint8_t Misses = 0;
  uint32_t Number = 0;  // a Number's value or a Level
  voln::RunString String;
};

// For each kind of record, the field whose key followed each field's (and
// the first, after kStart) last time: a writer keeps one order of keys,
// whichever it is, so the next key is most often that one. The schema's
// order to begin with.
using KeyOrder = std::array<std::array<uint8_t, kStart + 1>, 6>;
constexpr KeyOrder schemaKeyOrder() {
  KeyOrder order{};
  for (auto& kind : order) {
    for (uint8_t i = 0; i < kStart; ++i) kind[i] = static_cast<uint8_t>(i + 1);
    kind[kStart] = 0;
  }
  return order;
}

// A mapping or list inside the value of an unknown key: read only to find
// repeated keys, which fail the document wherever they stand.
struct IgnoredFrame {
  bool mapping;
  bool keyNext;
  uint32_t keysBegin;
};

// Beyond these, the text is left to the reader: the checks for repeated
// keys are linear, and deep nesting has limits of its own there.
constexpr std::size_t kMaxIgnoredKeysPerMapping = 64;
constexpr std::size_t kMaxIgnoredDepth = 32;

// The open mappings and lists. The records nest at most seven deep (a
// replacement in a note's fix), and nothing else is ever opened.
class FrameStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Frame& back() { return frames_[size_ - 1]; }
  const Frame& back() const { return frames_[size_ - 1]; }
  void pop_back() { --size_; }
  bool push_back(const Frame& frame) {
    if (size_ == kDepth) return false;
    frames_[size_++] = frame;
    return true;
  }

 private:
  static constexpr std::size_t kDepth = 8;
  std::array<Frame, kDepth> frames_;
  std::size_t size_ = 0;
};

// Every event either fills the document or stops the scan (returns false).
// Takes the scanner's events (the scanner is instantiated for it, so that
// these calls are inlined into the scan).
class Decoder {
 public:
  // With `listRoot` the text's root is a list of `rootKind` records (the
  // items of a document's list, standing alone) and `document` is unused.
  Decoder(Record rootKind, void* document, bool listRoot = false)
      : rootKind_(rootKind), document_(document), listRoot_(listRoot) {
    diagnostics_.clear();
    replacements_.clear();
    listed_.clear();
  }

  bool complete() const { return rootDone_ && stack_.empty(); }

  // Notes whether the root mapping holds the key `key`.
  void watchRootKey(std::string_view key) { watchedRootKey_ = key; }
  bool rootHeldWatchedKey() const { return rootHeldWatchedKey_; }

  bool onDocumentStart(TextPosition) { return !rootDone_; }
  bool onDocumentEnd() { return complete(); }

  bool onMappingStart(TextPosition) {
    if (stack_.empty()) {
      if (rootDone_ || listRoot_) return false;
      return pushRecord(rootKind_, document_);
    }
    if (!ignored_.empty() || stack_.back().pending == kIgnored)
      return openIgnored(/*mapping=*/true);
    Frame& top = stack_.back();
    if (top.list) return openElement(top);
    if (top.pending == kNoField) return false;
    const DecoderField& field = top.layout->Fields[top.pending];
    if (field.Kind != Value::Mapping) return false;
    return pushRecord(field.Element, member(top, field));
  }

  bool onMappingEnd() {
    if (!ignored_.empty()) return closeIgnored();
    Frame done = stack_.back();
    uint32_t required = done.layout->Required;
    if ((done.seen & required) != required) return false;
    stack_.pop_back();
    forgetIgnoredKeys(done.ignoredKeysBegin);
    if (stack_.empty()) {
      rootDone_ = true;
      return true;
    }
    stack_.back().pending = kNoField;
    return true;
  }

  bool onSequenceStart(TextPosition) {
    if (stack_.empty()) {
      if (rootDone_ || !listRoot_) return false;
      void* list = rootKind_ == Record::Diagnostic
                       ? static_cast<void*>(&diagnostics_)
                       : static_cast<void*>(&replacements_);
      return stack_.push_back({true, rootKind_, kNoField, 0, list, {}, 0});
    }
    if (!ignored_.empty() || stack_.back().pending == kIgnored)
      return openIgnored(/*mapping=*/false);
    Frame& top = stack_.back();
    if (top.list || top.pending == kNoField) return false;
    const DecoderField& field = top.layout->Fields[top.pending];
    void* list;
    if (field.Kind == Value::Fix) {
      listed_.clear();
      list = &listed_;
    } else if (field.Kind != Value::List) {
      return false;
    } else if (stack_.size() == 1) {
      list = field.Element == Record::Diagnostic
                 ? static_cast<void*>(&diagnostics_)
                 : static_cast<void*>(&replacements_);
    } else {
      list = member(top, field);
    }
    return stack_.push_back(
        {true, field.Element, kNoField, 0, list, nullptr, ignoredKeyCount()});
  }

  bool onSequenceEnd() {
    if (!ignored_.empty()) return closeIgnored();
    stack_.pop_back();
    if (stack_.empty()) {
      rootDone_ = true;
      return true;
    }
    Frame& owner = stack_.back();
    if (owner.layout->Fields[owner.pending].Kind == Value::Fix && !foldFix(owner))
      return false;
    owner.pending = kNoField;
    return true;
  }

  // Inlined into the scan: a known key or a string value takes no call
  // here; the rarer cases are calls of their own.
  [[gnu::always_inline]] bool onScalar(std::string_view text, bool,
                                       TextPosition) {
    if (stack_.empty()) return false;
    if (!ignored_.empty()) return onIgnoredScalar(text);
    Frame& top = stack_.back();
    if (top.list) return false;
    if (top.pending == kNoField) {
      uint8_t field = fieldOf(*top.layout, followerOf(top), text);
      // A key no record knows is ignored, as the mapping functions do, but
      // it must not repeat either.
      if (field == kNoField) {
        if (stack_.size() == 1) noteRootKey(text);
        return onUnknownKey(top, text);
      }
      return takeKey(top, field);
    }
    // Values on their key's line come to onValue: what is left here is an
    // empty value, taken without the field's memo.
    uint8_t field = top.pending;
    top.pending = kNoField;
    if (field == kIgnored) return true;
    const DecoderField& taken = top.layout->Fields[field];
    ValueMemo unused;
    return takeValue(taken, member(top, taken), text, unused);
  }

  // The guesses the scanner compares before scanning (block_scan::Guessing).
  EntryGuess entryGuess() const {
    if (stack_.empty() || !ignored_.empty()) return {};
    const Frame& top = stack_.back();
    if (top.list || top.pending != kNoField) return {};
    return entryGuess(*top.layout, top.memos, followerOf(top));
  }

  EntryGuess firstEntryGuess() const {
    Record kind;
    if (!firstRecord(kind)) return {};
    auto k = static_cast<size_t>(kind);
    return entryGuess(kLayouts[k], memos_[k].data(), keyOrder_[k][kStart]);
  }

  bool onGuessedKey() {
    Frame& top = stack_.back();
    return takeKey(top, followerOf(top));
  }

  bool onGuessedLine() {
    Frame& top = stack_.back();
    uint8_t field = followerOf(top);
    if (!takeKey(top, field)) return false;
    top.pending = kNoField;
    const DecoderField& taken = top.layout->Fields[field];
    ValueMemo& memo = top.memos[field];
    memo.Misses = 0;
    void* value = member(top, taken);
    switch (taken.Kind) {
      case Value::String:
        *static_cast<voln::RunString*>(value) = memo.String;
        return true;
      case Value::Number:
        *static_cast<uint32_t*>(value) = memo.Number;
        return true;
      case Value::Level:
        *static_cast<Diagnostic::Level*>(value) =
            static_cast<Diagnostic::Level>(memo.Number);
        return true;
      default:
        return false;  // nothing else is remembered
    }
  }

  // A value on its key's line, remembered with the line when taken.
  bool onValue(std::string_view text, bool plain, TextPosition at,
               std::string_view line) {
    if (stack_.empty() || !ignored_.empty()) return onScalar(text, plain, at);
    Frame& top = stack_.back();
    if (top.list || top.pending >= kIgnored) return onScalar(text, plain, at);
    uint8_t field = top.pending;
    top.pending = kNoField;
    const DecoderField& taken = top.layout->Fields[field];
    ValueMemo& memo = top.memos[field];
    if (!takeValue(taken, member(top, taken), text, memo)) return false;
    // A field whose lines keep changing (a message, an offset) is guessed
    // only now and then: the line is remembered only for those times.
    if (memo.Misses < 255) ++memo.Misses;
    if (!line.empty() && line.size() <= kMemoBytes && guessesLine(memo)) {
      std::memcpy(memo.Line, line.data(), line.size());
      memo.Size = static_cast<uint8_t>(line.size());
    } else {
      memo.Size = 0;
    }
    return true;
  }

  [[gnu::noinline]] bool onIgnoredScalar(std::string_view text) {
    IgnoredFrame& top = ignored_.back();
    if (!top.mapping) return true;
    top.keyNext = !top.keyNext;
    return top.keyNext || ignoreKey(top.keysBegin, text);
  }

  [[gnu::noinline]] bool onUnknownKey(Frame& top, std::string_view text) {
    top.pending = kIgnored;
    return ignoreKey(top.ignoredKeysBegin, text);
  }

  [[gnu::noinline]] void noteRootKey(std::string_view key) {
    if (sameKey(key, watchedRootKey_)) rootHeldWatchedKey_ = true;
  }

  // Moves what was read into the document, each list at its exact size.
  void finish(DiagnosticsDocument& doc) {
    moveList(diagnostics_, doc.Diagnostics);
  }
  void finish(ReplacementsDocument& doc) {
    moveList(replacements_, doc.Replacements);
  }
  void finish(std::vector<Diagnostic>& items) { moveList(diagnostics_, items); }
  void finish(std::vector<Replacement>& items) {
    moveList(replacements_, items);
  }

 private:
  template <typename T>
  static void moveList(std::vector<T>& from, std::vector<T>& to) {
    to.reserve(from.size());
    for (T& item : from) to.push_back(std::move(item));
  }

  static uint8_t fieldOf(const RecordLayout& layout, uint8_t guess,
                         std::string_view key) {
    if (guess < layout.Count && sameKey(key, layout.Fields[guess].Key))
      return guess;
    for (uint8_t i = 0; i < layout.Count; ++i)
      if (sameKey(key, layout.Fields[i].Key)) return i;
    return kNoField;
  }

  static uint8_t followerOf(const Frame& record) {
    return record.order[record.lastKey];
  }

  // The kind of record a mapping starting now would fill.
  bool firstRecord(Record& kind) const {
    if (stack_.empty()) {
      if (rootDone_ || listRoot_) return false;
      kind = rootKind_;
      return true;
    }
    if (!ignored_.empty()) return false;
    const Frame& top = stack_.back();
    if (top.list) {
      kind = top.kind;
      return true;
    }
    if (top.pending >= kIgnored) return false;
    const DecoderField& field = top.layout->Fields[top.pending];
    if (field.Kind != Value::Mapping) return false;
    kind = field.Element;
    return true;
  }

  // Whether the line is remembered (and so guessed) after this value.
  static bool guessesLine(const ValueMemo& memo) {
    return memo.Misses < 2 || memo.Misses % 16 == 0;
  }

  // The guesses for `field` of a record laid out as `layout`, whose memos
  // are `memos`.
  static EntryGuess entryGuess(const RecordLayout& layout, const ValueMemo* memos,
                               uint8_t field) {
    if (field >= layout.Count) return {};
    const DecoderField& f = layout.Fields[field];
    return {{memos[field].Line, memos[field].Size}, {f.KeyColon, f.KeyColonSize}};
  }

  bool takeKey(Frame& top, uint8_t field) {
    if (stack_.size() == 1) noteRootKey(top.layout->Fields[field].Key);
    // A repeated key fails the document.
    uint32_t bit = uint32_t(1) << field;
    if (top.seen & bit) return false;
    top.seen |= bit;
    top.pending = field;
    top.order[top.lastKey] = field;
    top.lastKey = field;
    return true;
  }

  static void* member(const Frame& record, const DecoderField& field) {
    return static_cast<char*>(record.target) + field.Offset;
  }

  // Keys and most strings are short: compared by word loads (the last one
  // overlapping) rather than by a call to memcmp, which took a sixth of the
  // decoder's time.
  static bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
  }
  static bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (load<uint64_t>(a + i) != load<uint64_t>(b + i)) return false;
      return load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);
    }
    if (n >= 4)
      return load<uint32_t>(a) == load<uint32_t>(b) &&
             load<uint32_t>(a + n - 4) == load<uint32_t>(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  template <typename T>
  static T load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  uint32_t ignoredKeyCount() const {
    return static_cast<uint32_t>(ignoredKeys_.size());
  }

  bool pushRecord(Record kind, void* record) {
    auto k = static_cast<size_t>(kind);
    return stack_.push_back({false, kind, kNoField, 0, record, &kLayouts[k],
                             ignoredKeyCount(), kStart, memos_[k].data(),
                             keyOrder_[k].data()});
  }

  // Records an unknown key of the mapping whose keys start at `keysBegin`;
  // false when it repeats there.
  bool ignoreKey(uint32_t keysBegin, std::string_view key) {
    if (ignoredKeys_.size() - keysBegin >= kMaxIgnoredKeysPerMapping)
      return false;
    for (std::size_t i = keysBegin; i < ignoredKeys_.size(); ++i)
      if (ignoredKeys_[i] == key) return false;
    ignoredKeys_.emplace_back(key);
    return true;
  }

  void forgetIgnoredKeys(uint32_t from) {
    if (ignoredKeys_.size() > from) ignoredKeys_.resize(from);
  }

  bool openIgnored(bool mapping) {
    if (ignored_.size() == kMaxIgnoredDepth) return false;
    ignored_.push_back({mapping, /*keyNext=*/true, ignoredKeyCount()});
    return true;
  }

  // Closes a mapping or list inside an ignored value; the value is done
  // when the outermost one closes.
  bool closeIgnored() {
    forgetIgnoredKeys(ignored_.back().keysBegin);
    ignored_.pop_back();
    if (ignored_.empty())
      stack_.back().pending = kNoField;
    else if (ignored_.back().mapping)
      ignored_.back().keyNext = true;
    return true;
  }

  bool openElement(const Frame& list) {
    // A large document's records grow the heap while it is read: looked at
    // every so many records, which is often enough for pages of 2 MB.
    if ((list.kind == Record::Diagnostic || list.kind == Record::Replacement) &&
        ++elementsOpened_ % 64 == 0)
      voln::sys::adviseHugePagesForNewHeap();
    return pushRecord(list.kind, schema::listOf(list.kind).Append(list.target));
  }

  // Takes `text` into `value`, the member `field` names, and into `memo`
  // (whose line the caller sets) when it is taken.
  static bool takeValue(const DecoderField& field, void* value,
                        std::string_view text, ValueMemo& memo) {
    switch (field.Kind) {
      case Value::String: {
        // A field mostly holds what it held in the record before, the same
        // text differently quoted too: compared with that first, which is
        // cheaper than the run strings' own search for a recent equal string.
        auto& string = *static_cast<voln::RunString*>(value);
        if (sameKey(memo.String.view(), text)) {
          string = memo.String;
        } else {
          string = voln::RunString(text);
          memo.String = string;
        }
        return true;
      }
      case Value::Number: {
        uint32_t number;
        if (!takeNumber(text, number)) return false;
        *static_cast<uint32_t*>(value) = number;
        memo.Number = number;
        return true;
      }
      case Value::Level: {
        // A name outside the known ones keeps the default, as the mapping
        // does.
        auto level = Diagnostic::Warning;
        for (const LevelView& name : kLevelViews)
          if (sameKey(text, name.Name)) level = name.Level;
        *static_cast<Diagnostic::Level*>(value) = level;
        memo.Number = static_cast<uint32_t>(level);
        return true;
      }
      default:
        return false;
    }
  }

  // The message's listed replacements join its fix in list order, as the
  // mapping folds them; a refusal would need its message, so it stops here.
  bool foldFix(const Frame& message) {
    auto& fixes = *static_cast<quarn::tooling::FixMap*>(
        member(message, message.layout->Fields[message.pending]));
    for (Replacement& r : listed_) {
      voln::Error refused = fixes[r.FilePath].add(std::move(r));
      if (refused) {
        voln::consumeError(std::move(refused));
        return false;
      }
    }
    listed_.clear();
    return true;
  }

  Record rootKind_;
  void* document_;
  bool listRoot_;
  bool rootDone_ = false;
  std::string_view watchedRootKey_;
  bool rootHeldWatchedKey_ = false;
  FrameStack stack_;
  std::vector<IgnoredFrame> ignored_;
  std::vector<std::string> ignoredKeys_;
  // The root's list and a message's listed fix, reused across documents so
  // that they grow once per run rather than by doubling in every document.
  static thread_local std::vector<Diagnostic> diagnostics_;
  static thread_local std::vector<Replacement> replacements_;
  static thread_local std::vector<Replacement> listed_;
  // Each kind of record's fields as last decoded on their key's line on
  // this thread, and the order its keys came in.
  static thread_local std::array<std::array<ValueMemo, 8>, 6> memos_;
  static thread_local KeyOrder keyOrder_;
  static thread_local uint32_t elementsOpened_;
};

thread_local std::vector<Diagnostic> Decoder::diagnostics_;
thread_local std::vector<Replacement> Decoder::replacements_;
thread_local std::vector<Replacement> Decoder::listed_;
thread_local std::array<std::array<ValueMemo, 8>, 6> Decoder::memos_;
thread_local KeyOrder Decoder::keyOrder_ = schemaKeyOrder();
thread_local uint32_t Decoder::elementsOpened_ = 0;

template <typename Document>
bool decode(std::string_view text, Record rootKind, Document& doc,
            bool* rootHoldsOtherListKey = nullptr) {
  Decoder decoder(rootKind, &doc);
  if (rootHoldsOtherListKey)
    decoder.watchRootKey(schema::listKeyOf(
        rootKind == Record::DiagnosticsDocument ? Record::ReplacementsDocument
                                                : Record::DiagnosticsDocument));
  bool decoded = voln::yaml::block_scan::Scanner<Decoder>(text, decoder).scan(1) &&
                 decoder.complete();
  if (decoded) {
    decoder.finish(doc);
    if (rootHoldsOtherListKey)
      *rootHoldsOtherListKey = decoder.rootHeldWatchedKey();
  }
  return decoded;
}

template <typename Item>
bool decodeList(std::string_view text, Record itemKind, std::vector<Item>& items) {
  Decoder decoder(itemKind, nullptr, /*listRoot=*/true);
  bool decoded = voln::yaml::block_scan::Scanner<Decoder>(text, decoder).scan(1) &&
                 decoder.complete();
  if (decoded) decoder.finish(items);
  return decoded;
}

}  // namespace

bool decodeListFromEvents(std::string_view text, std::vector<Diagnostic>& items) {
  return decodeList(text, Record::Diagnostic, items);
}

bool decodeListFromEvents(std::string_view text,
                          std::vector<Replacement>& items) {
  return decodeList(text, Record::Replacement, items);
}

bool decodeFromEvents(std::string_view text, DiagnosticsDocument& doc) {
  return decode(text, Record::DiagnosticsDocument, doc);
}

bool decodeFromEvents(std::string_view text, DiagnosticsDocument& doc,
                      bool& rootHoldsReplacementsKey) {
  return decode(text, Record::DiagnosticsDocument, doc,
                &rootHoldsReplacementsKey);
}

bool decodeFromEvents(std::string_view text, ReplacementsDocument& doc) {
  return decode(text, Record::ReplacementsDocument, doc);
}

}  // namespace patchfold
