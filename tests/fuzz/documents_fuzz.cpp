// Decodes the input as both description document kinds, as the collection
// does with a file's bytes. Beyond not crashing, a decoded document must read
// the same when decoded again, must survive being written out as YAML and
// read back, whatever the event decoder takes must be what the reader
// decodes, and decoding in pieces must give what decoding whole gives.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/description_file.h"
#include "documents/event_decoding.h"
#include "documents/split_decoding.h"
#include "documents/mapping.h"
#include "platform/voln/yaml.h"
#include "tests/fuzz/fuzz_input.h"

namespace patchfold::fuzz {
namespace {

// Drops the reader's messages, so decode() reports failure through input.error() alone.
void ignoreMessage(std::string_view, void*) {}

// Walks one document as a single top-level mapping and lets `map` name the keys. After a false
// result the callers don't use what `doc` holds.
template <typename Document, typename Map>
bool decode(std::string_view text, Document& doc, Map map) {
  voln::yaml::Input input(text, nullptr, ignoreMessage);
  input.setCurrentDocument();
  input.beginMapping();
  map(input, doc);
  input.endMapping();
  return !input.error();
}

bool decodeReplacements(std::string_view text, ReplacementsDocument& doc) {
  return decode(text, doc, mapReplacementsDocument);
}
bool decodeDiagnostics(std::string_view text, DiagnosticsDocument& doc) {
  return decode(text, doc, mapDiagnosticsDocument);
}

// Length of the UTF-8 sequence at `text`, and its code point; 0 when the
// bytes are no valid sequence.
size_t utf8Sequence(std::string_view text, uint32_t& codePoint) {
  // Reads the first byte unconditionally, so `text` must not be empty; the loop in quoted() sees
  // to that.
  unsigned char lead = static_cast<unsigned char>(text[0]);
  // The leading bits 0, 110, 1110 and 11110 give lengths 1 to 4. A continuation byte such as 0x80
  // matches none of them and yields 0, as does a sequence cut off by the end of the text.
  size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3
                                  : lead >> 3 == 30 ? 4 : 0;
  if (length == 0 || length > text.size()) return 0;
  // The shifted mask strips the length bits: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. For E2 82 AC
  // the lead leaves 2, the next byte makes 0x82, and the last makes 0x20AC.
  codePoint = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[i]);
    if (next >> 6 != 2) return 0;
    codePoint = codePoint << 6 | (next & 0x3f);
  }
  // Indexed by length, the smallest code point that needs that many bytes. C0 80 has a valid shape
  // but decodes to 0, below 0x80, so it is refused as overlong; surrogates and values past
  // 0x10ffff are refused too.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > 0x10ffff ||
      (codePoint >= 0xd800 && codePoint <= 0xdfff))
    return 0;
  return length;
}

// Characters a double-quoted scalar may carry as they are: YAML's printable
// ones less the line breaks (U+2028 and U+2029), which would fold.
bool printableInYaml(uint32_t c) {
  // Tab, line feed, the other control characters, DEL and the byte order mark fall outside these
  // ranges, so quoted() escapes them.
  return (c >= 0x20 && c <= 0x7e) ||
         (c >= 0xa0 && c <= 0xd7ff && c != 0x2028 && c != 0x2029) ||
         (c >= 0xe000 && c <= 0xfffd && c != 0xfeff) ||
         (c >= 0x10000 && c <= 0x10ffff);
}

// `text` as a double-quoted scalar: non-printable characters escaped, bytes
// that are no UTF-8 kept as they are (the reader took them so).
std::string quoted(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  while (!text.empty()) {
    uint32_t c = 0;
    size_t length = utf8Sequence(text, c);
    if (length == 0) {
      // Only one byte is given up, so the next one gets its own chance to start a sequence: in C3
      // 41, C3 is copied raw and 41 is then read as 'A'.
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (printableInYaml(c)) {
      out.append(text.substr(0, length));
    } else {
      int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
      out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(c >> shift) & 15];
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

// The "- " takes two columns, so the later keys are indented two more to line up with FilePath in
// the same mapping.
void writeReplacement(std::string& out, const Replacement& r,
                      const std::string& indent) {
  out += indent + "- FilePath: " + quoted(r.FilePath) + "\n";
  out += indent + "  Offset: " + std::to_string(r.Offset) + "\n";
  out += indent + "  Length: " + std::to_string(r.Length) + "\n";
  out += indent + "  ReplacementText: " + quoted(r.ReplacementText) + "\n";
}

std::string written(const ReplacementsDocument& doc) {
  std::string out = "MainSourceFile: " + quoted(doc.MainSourceFile) + "\n";
  out += "Replacements:";
  // An empty list needs an explicit [], since a key with nothing after it is a null in YAML and
  // not an empty sequence.
  out += doc.Replacements.empty() ? " []\n" : "\n";
  for (const Replacement& r : doc.Replacements) writeReplacement(out, r, "  ");
  return out;
}

// Flattens the fixes of all files into one list. The map's key is not written, only each
// replacement's own FilePath, so the grouping has to be rebuilt from those paths when the text is
// read back.
void writeMessage(std::string& out, const DiagnosticMessage& m,
                  const std::string& indent) {
  out += indent + "Message: " + quoted(m.Message) + "\n";
  out += indent + "FilePath: " + quoted(m.FilePath) + "\n";
  out += indent + "FileOffset: " + std::to_string(m.FileOffset) + "\n";
  out += indent + "Replacements:";
  // Counts replacements rather than files: a map holding only files without fixes writes no entry
  // and must still get the [].
  size_t count = 0;
  for (const auto& [file, fixes] : m.FixesByFile) count += fixes.size();
  out += count == 0 ? " []\n" : "\n";
  for (const auto& [file, fixes] : m.FixesByFile)
    for (const Replacement& r : fixes) writeReplacement(out, r, indent);
  out += indent + "Ranges:";
  out += m.Ranges.empty() ? " []\n" : "\n";
  for (const FileByteRange& range : m.Ranges) {
    out += indent + "- FilePath: " + quoted(range.FilePath) + "\n";
    out += indent + "  FileOffset: " + std::to_string(range.FileOffset) + "\n";
    out += indent + "  Length: " + std::to_string(range.Length) + "\n";
  }
}

// Whatever is neither Remark nor Error is written as Warning. A further level that the reader can
// decode would need its own case here, or same() would see it change.
const char* levelName(Diagnostic::Level level) {
  switch (level) {
    case Diagnostic::Remark: return "Remark";
    case Diagnostic::Error: return "Error";
    default: return "Warning";
  }
}

std::string written(const DiagnosticsDocument& doc) {
  std::string out = "MainSourceFile: " + quoted(doc.MainSourceFile) + "\n";
  out += "Diagnostics:";
  out += doc.Diagnostics.empty() ? " []\n" : "\n";
  for (const Diagnostic& d : doc.Diagnostics) {
    out += "  - DiagnosticName: " + quoted(d.DiagnosticName) + "\n";
    out += "    DiagnosticMessage:\n";
    writeMessage(out, d.MainMessage, "      ");
    out += "    Notes:";
    out += d.Notes.empty() ? " []\n" : "\n";
    for (const DiagnosticMessage& note : d.Notes) {
      // Built apart from `out` so that position 4 counts from the note's own start. "
      // Message:" turns into "    - Message:", which keeps the key in column 6 with those below
      // it; the replacement relies on the six-space indent passed here.
      std::string body;
      writeMessage(body, note, "      ");
      body.replace(4, 2, "- ");  // the first key opens the sequence entry
      out += body;
    }
    out += std::string("    Level: ") + levelName(d.DiagnosticLevel) + "\n";
    out += "    BuildDirectory: " + quoted(d.BuildDirectory) + "\n";
  }
  return out;
}

bool sameRange(const FileByteRange& a, const FileByteRange& b) {
  return a.FilePath == b.FilePath && a.FileOffset == b.FileOffset &&
         a.Length == b.Length;
}

bool sameMessage(const DiagnosticMessage& a, const DiagnosticMessage& b) {
  if (a.Message != b.Message || a.FilePath != b.FilePath ||
      a.FileOffset != b.FileOffset || a.Ranges.size() != b.Ranges.size())
    return false;
  for (size_t i = 0; i < a.Ranges.size(); ++i)
    if (!sameRange(a.Ranges[i], b.Ranges[i])) return false;
  // Files whose fix is empty leave no trace in the written form.
  auto nonEmpty = [](const DiagnosticMessage& m) {
    // Equal counts make the one-way loop below enough. If `b` had fixes for one more file than
    // `a`, looking up only the files of `a` would miss it.
    size_t count = 0;
    for (const auto& entry : m.FixesByFile) count += !entry.second.empty();
    return count;
  };
  if (nonEmpty(a) != nonEmpty(b)) return false;
  for (const auto& [file, fixes] : a.FixesByFile) {
    if (fixes.empty()) continue;
    auto other = b.FixesByFile.find(file);
    // The four-iterator form of std::equal also compares lengths, so a file whose list is empty or
    // shorter in `b` counts as a difference.
    if (other == b.FixesByFile.end() ||
        !std::equal(fixes.begin(), fixes.end(), other->second.begin(),
                    other->second.end()))
      return false;
  }
  return true;
}

bool same(const DiagnosticsDocument& a, const DiagnosticsDocument& b) {
  if (a.MainSourceFile != b.MainSourceFile ||
      a.Diagnostics.size() != b.Diagnostics.size())
    return false;
  for (size_t i = 0; i < a.Diagnostics.size(); ++i) {
    const Diagnostic& x = a.Diagnostics[i];
    const Diagnostic& y = b.Diagnostics[i];
    // The note counts are compared here, before the loop below indexes both vectors with the same
    // `j`.
    if (x.DiagnosticName != y.DiagnosticName ||
        x.DiagnosticLevel != y.DiagnosticLevel ||
        x.BuildDirectory != y.BuildDirectory ||
        !sameMessage(x.MainMessage, y.MainMessage) ||
        x.Notes.size() != y.Notes.size())
      return false;
    for (size_t j = 0; j < x.Notes.size(); ++j)
      if (!sameMessage(x.Notes[j], y.Notes[j])) return false;
  }
  return true;
}

bool same(const ReplacementsDocument& a, const ReplacementsDocument& b) {
  return a.MainSourceFile == b.MainSourceFile && a.Replacements == b.Replacements;
}

// The check runs one way: the event decoder may decline any text, but what it takes the reader
// must have decoded too, to the same document. `fromReader` is compared only when `decoded` is
// true.
template <typename Document>
void checkEventDecoding(std::string_view text, bool decoded,
                        const Document& fromReader) {
  Document fromEvents;
  if (!decodeFromEvents(text, fromEvents)) return;
  fuzzCheck(decoded && same(fromReader, fromEvents),
            "the event decoder took bytes that the reader decodes otherwise");
}

// Compares the reader with itself and with the event decoder, first on the raw bytes and then on
// the text written from the decoded document.
template <typename Document>
void checkDocument(std::string_view text,
                   bool (*decodeText)(std::string_view, Document&)) {
  Document first;
  bool decoded = decodeText(text, first);
  checkEventDecoding(text, decoded, first);
  // Decodes into a fresh document, so nothing left from the first pass can hide a difference.
  // After a failure only the verdicts have to agree, not the contents.
  Document again;
  fuzzCheck(decodeText(text, again) == decoded && (!decoded || same(first, again)),
            "decoding the same bytes twice gave different results");
  if (!decoded) return;
  std::string text2 = written(first);
  Document reread;
  fuzzCheck(decodeText(text2, reread), "a decoded document, written out, fails");
  // The check above already requires the reader to decode text2, hence the literal true.
  checkEventDecoding(text2, true, reread);
  fuzzCheck(same(first, reread),
            "a decoded document, written out, reads back differently");
}

template <typename Document>
bool sameOptional(const std::optional<Document>& a, const std::optional<Document>& b) {
  // Once has_value() agrees, an empty `a` means both are empty, so neither is dereferenced without
  // a value.
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// Cut at every candidate line and at a few: the same documents and messages
// as decoding whole.
void checkSplitDecoding(std::string_view text) {
  DecodedDocuments whole = decodeDescriptionFile(text);
  // The last count asks for as many pieces as there are bytes, but at least 2: ten bytes give 2, 3
  // and 10, an empty text 2, 3 and 2. The size_t casts give the braced list a single element type.
  for (size_t pieces : {size_t(2), size_t(3), std::max<size_t>(text.size(), 2)}) {
    DecodedDocuments split = decodeDescriptionFileInPieces(text, pieces);
    fuzzCheck(sameOptional(whole.Replacements, split.Replacements) &&
                  sameOptional(whole.Diagnostics, split.Diagnostics) &&
                  whole.Messages == split.Messages,
              "decoding in pieces gave other documents than decoding whole");
  }
}

// A description file gives each kind of document the reader decodes it as.
void checkDescriptionFile(std::string_view text) {
  DecodedDocuments decoded = decodeDescriptionFile(text);
  // Starts with an empty document in place to decode into. The reset after a failure discards
  // whatever was filled in, so that a refused kind compares as absent.
  std::optional<ReplacementsDocument> replacements(std::in_place);
  if (!decodeReplacements(text, *replacements)) replacements.reset();
  std::optional<DiagnosticsDocument> diagnostics(std::in_place);
  if (!decodeDiagnostics(text, *diagnostics)) diagnostics.reset();
  fuzzCheck(sameOptional(decoded.Replacements, replacements) &&
                sameOptional(decoded.Diagnostics, diagnostics),
            "a description file decoded as other documents than the reader's");
}

}  // namespace

int fuzzOneInput(const uint8_t* data, size_t size) {
  // A view of the fuzzer's bytes, not a copy; the size travels with it, so zero bytes don't end
  // the text. Each check below gets the same whole input, whether or not it decodes as either
  // kind.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkDocument<ReplacementsDocument>(text, decodeReplacements);
  checkDocument<DiagnosticsDocument>(text, decodeDiagnostics);
  checkSplitDecoding(text);
  checkDescriptionFile(text);
  return 0;
}

}  // namespace patchfold::fuzz
