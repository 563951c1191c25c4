#include "documents/event_decoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/voln/huge_pages.h"
#include "platform/voln/yaml.h"
#include "platform/voln/yaml_scanner.h"

namespace patchfold {

namespace {

using voln::yaml::TextPosition;

// The records whose mappings the documents hold, and the lists.
enum class Kind : uint8_t {
  DiagnosticsRoot,
  ReplacementsRoot,
  Diagnostic,
  Message,
  Replacement,
  Range,
  List
};

// Every key any record knows; a mapping remembers the ones it was given by
// their bits.
enum Field : uint8_t {
  kMainSourceFile,
  kDiagnostics,
  kRootReplacements,
  kDiagnosticName,
  kDiagnosticMessage,
  kNotes,
  kLevel,
  kBuildDirectory,
  kMessage,
  kFilePath,
  kFileOffset,
  kReplacements,
  kRanges,
  kOffset,
  kLength,
  kReplacementText,
  kNoField,
  kIgnored  // the value of a key no record knows
};

constexpr uint32_t bit(Field f) { return uint32_t(1) << f; }

Field fieldOf(Kind kind, std::string_view key) {
  switch (kind) {
    case Kind::DiagnosticsRoot:
      if (key == "MainSourceFile") return kMainSourceFile;
      if (key == "Diagnostics") return kDiagnostics;
      break;
    case Kind::ReplacementsRoot:
      if (key == "MainSourceFile") return kMainSourceFile;
      if (key == "Replacements") return kRootReplacements;
      break;
    case Kind::Diagnostic:
      if (key == "DiagnosticName") return kDiagnosticName;
      if (key == "DiagnosticMessage") return kDiagnosticMessage;
      if (key == "Notes") return kNotes;
      if (key == "Level") return kLevel;
      if (key == "BuildDirectory") return kBuildDirectory;
      break;
    case Kind::Message:
      if (key == "Message") return kMessage;
      if (key == "FilePath") return kFilePath;
      if (key == "FileOffset") return kFileOffset;
      if (key == "Replacements") return kReplacements;
      if (key == "Ranges") return kRanges;
      break;
    case Kind::Replacement:
      if (key == "FilePath") return kFilePath;
      if (key == "Offset") return kOffset;
      if (key == "Length") return kLength;
      if (key == "ReplacementText") return kReplacementText;
      break;
    case Kind::Range:
      if (key == "FilePath") return kFilePath;
      if (key == "FileOffset") return kFileOffset;
      if (key == "Length") return kLength;
      break;
    case Kind::List:
      break;
  }
  return kNoField;
}

uint32_t requiredFields(Kind kind) {
  switch (kind) {
    case Kind::DiagnosticsRoot: return bit(kMainSourceFile) | bit(kDiagnostics);
    case Kind::ReplacementsRoot:
      return bit(kMainSourceFile) | bit(kRootReplacements);
    case Kind::Diagnostic: return bit(kDiagnosticName) | bit(kDiagnosticMessage);
    case Kind::Message: return bit(kMessage) | bit(kReplacements);
    case Kind::Replacement:
      return bit(kFilePath) | bit(kOffset) | bit(kLength) | bit(kReplacementText);
    case Kind::Range: return bit(kFilePath) | bit(kFileOffset) | bit(kLength);
    case Kind::List: return 0;
  }
  return 0;
}

bool takeString(std::string_view text, std::string& value) {
  return voln::yaml::ScalarTraits<std::string>::input(text, nullptr, value)
      .empty();
}

bool takeNumber(std::string_view text, uint32_t& value) {
  unsigned number = 0;
  if (!voln::yaml::ScalarTraits<unsigned>::input(text, nullptr, number).empty())
    return false;
  value = number;
  return true;
}

// One open mapping or list. A mapping's `record` is the record it fills; a
// list's is the vector it appends to, and `element` the kind of its items.
struct Frame {
  Kind kind = Kind::List;
  Kind element = Kind::List;
  Field pending = kNoField;  // the field whose value comes next
  uint32_t seen = 0;
  void* record = nullptr;
  // Where this mapping's unknown keys start in the decoder's list of them.
  uint32_t ignoredKeysBegin = 0;
};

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
  Frame& back() { return frames_[size_ - 1]; }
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
class Decoder final : public voln::yaml::EventSink {
 public:
  Decoder(Kind rootKind, void* document)
      : rootKind_(rootKind), document_(document) {
    diagnostics_.clear();
    replacements_.clear();
    listed_.clear();
  }

  bool complete() const { return rootDone_ && stack_.empty(); }

  bool onDocumentStart(TextPosition) override { return !rootDone_; }
  bool onDocumentEnd() override { return complete(); }

  bool onMappingStart(TextPosition) override {
    if (stack_.empty()) {
      if (rootDone_) return false;
      return push(rootKind_, Kind::List, document_);
    }
    if (!ignored_.empty() || stack_.back().pending == kIgnored)
      return openIgnored(/*mapping=*/true);
    Frame& top = stack_.back();
    if (top.kind == Kind::List) return openElement(top);
    if (top.pending != kDiagnosticMessage) return false;
    auto* diagnostic = static_cast<Diagnostic*>(top.record);
    return push(Kind::Message, Kind::List, &diagnostic->MainMessage);
  }

  bool onMappingEnd() override {
    if (!ignored_.empty()) return closeIgnored();
    Frame done = stack_.back();
    uint32_t required = requiredFields(done.kind);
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

  bool onSequenceStart(TextPosition) override {
    if (stack_.empty()) return false;
    if (!ignored_.empty() || stack_.back().pending == kIgnored)
      return openIgnored(/*mapping=*/false);
    Frame& top = stack_.back();
    Kind element;
    void* list;
    switch (top.pending) {
      case kDiagnostics:
        element = Kind::Diagnostic;
        list = &diagnostics_;
        break;
      case kRootReplacements:
        element = Kind::Replacement;
        list = &replacements_;
        break;
      case kNotes:
        element = Kind::Message;
        list = &static_cast<Diagnostic*>(top.record)->Notes;
        break;
      case kReplacements:
        element = Kind::Replacement;
        listed_.clear();
        list = &listed_;
        break;
      case kRanges:
        element = Kind::Range;
        list = &static_cast<DiagnosticMessage*>(top.record)->Ranges;
        break;
      default:
        return false;
    }
    return push(Kind::List, element, list);
  }

  bool onSequenceEnd() override {
    if (!ignored_.empty()) return closeIgnored();
    stack_.pop_back();
    Frame& owner = stack_.back();
    if (owner.pending == kReplacements && !foldFix(owner)) return false;
    owner.pending = kNoField;
    return true;
  }

  bool onScalar(std::string_view text, bool, TextPosition) override {
    if (stack_.empty()) return false;
    if (!ignored_.empty()) {
      IgnoredFrame& top = ignored_.back();
      if (!top.mapping) return true;
      top.keyNext = !top.keyNext;
      return top.keyNext || ignoreKey(top.keysBegin, text);
    }
    Frame& top = stack_.back();
    if (top.kind == Kind::List) return false;
    if (top.pending == kNoField) {
      Field field = fieldOf(top.kind, text);
      // A key no record knows is ignored, as the mapping functions do, but
      // it must not repeat either.
      if (field == kNoField) {
        top.pending = kIgnored;
        return ignoreKey(top.ignoredKeysBegin, text);
      }
      // A repeated key fails the document.
      if (top.seen & bit(field)) return false;
      top.seen |= bit(field);
      top.pending = field;
      return true;
    }
    Field field = top.pending;
    top.pending = kNoField;
    if (field == kIgnored) return true;
    return takeScalar(top, field, text);
  }

  // Moves what was read into the document, each list at its exact size.
  void finish(DiagnosticsDocument& doc) {
    moveList(diagnostics_, doc.Diagnostics);
  }
  void finish(ReplacementsDocument& doc) {
    moveList(replacements_, doc.Replacements);
  }

 private:
  template <typename T>
  static void moveList(std::vector<T>& from, std::vector<T>& to) {
    to.reserve(from.size());
    for (T& item : from) to.push_back(std::move(item));
  }

  bool push(Kind kind, Kind element, void* record) {
    return stack_.push_back({kind, element, kNoField, 0, record,
                             static_cast<uint32_t>(ignoredKeys_.size())});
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
    ignored_.push_back(
        {mapping, /*keyNext=*/true, static_cast<uint32_t>(ignoredKeys_.size())});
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
    void* record;
    switch (list.element) {
      case Kind::Diagnostic:
        // A large document's records grow the heap while it is read.
        voln::sys::adviseHugePagesForNewHeap();
        record = &static_cast<std::vector<Diagnostic>*>(list.record)
                      ->emplace_back();
        break;
      case Kind::Message:
        record = &static_cast<voln::SmallVector<DiagnosticMessage, 1>*>(
                      list.record)
                      ->emplace_back();
        break;
      case Kind::Replacement:
        voln::sys::adviseHugePagesForNewHeap();
        record = &static_cast<std::vector<Replacement>*>(list.record)
                      ->emplace_back();
        break;
      case Kind::Range:
        record = &static_cast<voln::SmallVector<FileByteRange, 1>*>(
                      list.record)
                      ->emplace_back();
        break;
      default:
        return false;
    }
    return push(list.element, Kind::List, record);
  }

  bool takeScalar(const Frame& frame, Field field, std::string_view text) {
    void* record = frame.record;
    switch (frame.kind) {
      case Kind::DiagnosticsRoot:
        if (field != kMainSourceFile) return false;
        return takeString(
            text, static_cast<DiagnosticsDocument*>(record)->MainSourceFile);
      case Kind::ReplacementsRoot:
        if (field != kMainSourceFile) return false;
        return takeString(
            text, static_cast<ReplacementsDocument*>(record)->MainSourceFile);
      case Kind::Diagnostic: {
        auto* d = static_cast<Diagnostic*>(record);
        if (field == kDiagnosticName) return takeString(text, d->DiagnosticName);
        if (field == kBuildDirectory) return takeString(text, d->BuildDirectory);
        if (field != kLevel) return false;
        // A name outside the three keeps the default, as the mapping does.
        d->DiagnosticLevel = text == "Error"    ? Diagnostic::Error
                             : text == "Remark" ? Diagnostic::Remark
                                                : Diagnostic::Warning;
        return true;
      }
      case Kind::Message: {
        auto* m = static_cast<DiagnosticMessage*>(record);
        if (field == kMessage) return takeString(text, m->Message);
        if (field == kFilePath) return takeString(text, m->FilePath);
        if (field == kFileOffset) return takeNumber(text, m->FileOffset);
        return false;
      }
      case Kind::Replacement: {
        auto* r = static_cast<Replacement*>(record);
        if (field == kFilePath) return takeString(text, r->FilePath);
        if (field == kOffset) return takeNumber(text, r->Offset);
        if (field == kLength) return takeNumber(text, r->Length);
        if (field == kReplacementText)
          return takeString(text, r->ReplacementText);
        return false;
      }
      case Kind::Range: {
        auto* r = static_cast<FileByteRange*>(record);
        if (field == kFilePath) return takeString(text, r->FilePath);
        if (field == kFileOffset) return takeNumber(text, r->FileOffset);
        if (field == kLength) return takeNumber(text, r->Length);
        return false;
      }
      case Kind::List:
        return false;
    }
    return false;
  }

  // The message's listed replacements join its fix in list order, as the
  // mapping folds them; a refusal would need its message, so it stops here.
  bool foldFix(const Frame& message) {
    auto* m = static_cast<DiagnosticMessage*>(message.record);
    for (Replacement& r : listed_) {
      voln::Error refused = m->FixesByFile[r.FilePath].add(std::move(r));
      if (refused) {
        voln::consumeError(std::move(refused));
        return false;
      }
    }
    listed_.clear();
    return true;
  }

  Kind rootKind_;
  void* document_;
  bool rootDone_ = false;
  FrameStack stack_;
  std::vector<IgnoredFrame> ignored_;
  std::vector<std::string> ignoredKeys_;
  // Reused across documents, so that lists grow once per run rather than
  // by doubling in every document.
  static thread_local std::vector<Diagnostic> diagnostics_;
  static thread_local std::vector<Replacement> replacements_;
  static thread_local std::vector<Replacement> listed_;
};

thread_local std::vector<Diagnostic> Decoder::diagnostics_;
thread_local std::vector<Replacement> Decoder::replacements_;
thread_local std::vector<Replacement> Decoder::listed_;

template <typename Document>
bool decode(std::string_view text, Kind rootKind, Document& doc) {
  Decoder decoder(rootKind, &doc);
  bool decoded = voln::yaml::scanBlockDocuments(text, 1, decoder) &&
                 decoder.complete();
  if (decoded) decoder.finish(doc);
  return decoded;
}

}  // namespace

bool decodeFromEvents(std::string_view text, DiagnosticsDocument& doc) {
  return decode(text, Kind::DiagnosticsRoot, doc);
}

bool decodeFromEvents(std::string_view text, ReplacementsDocument& doc) {
  return decode(text, Kind::ReplacementsRoot, doc);
}

}  // namespace patchfold
