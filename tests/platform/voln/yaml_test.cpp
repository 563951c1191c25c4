/*
 * Decodes small YAML texts into plain structs through the IO interface and checks the values, the
 * reported messages and their positions. decode() creates an Input, selects its document and opens
 * the root mapping; the map functions then ask for keys by name, and scalarKey and sequenceKey
 * pair each successful preflight call with its postflight call. Failures gather in the Input,
 * which goes on answering, and reach a Messages object when one is given. Further tests call Input
 * step by step, to check empty and malformed text and deep nesting, or call the scalar conversions
 * alone.
 */
#include "platform/voln/yaml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/example_documents.h"

namespace {

using voln::yaml::Input;
using voln::yaml::IO;
using voln::yaml::ScalarTraits;
using voln::yaml::StringRef;

// A small decoder of the two description document kinds, written against IO
// the way real decoders are, so the reader is exercised end to end.
struct Edit {
  std::string FilePath;
  // The number fields start at 0, so a key that is missing or not converted leaves a known value
  // to compare.
  unsigned Offset = 0;
  unsigned Length = 0;
  std::string ReplacementText;
  bool operator==(const Edit&) const = default;
};

// Like Edit without a replacement, but its offset is read from the key `FileOffset`, not `Offset`.
struct ByteRange {
  std::string FilePath;
  unsigned FileOffset = 0;
  unsigned Length = 0;
  bool operator==(const ByteRange&) const = default;
};

// Serves for a finding's main message and for each of its notes, which share one layout.
struct Message {
  std::string Text;
  std::string FilePath;
  unsigned FileOffset = 0;
  std::vector<Edit> Edits;
  std::vector<ByteRange> Ranges;
  bool operator==(const Message&) const = default;
};

struct Finding {
  std::string Name;
  Message Main;
  std::vector<Message> Notes;
  // The number mapFinding gives to `Warning`; it stays when the key is absent or its name matches
  // none of those asked for.
  int Level = 3;
  std::string BuildDirectory;
  bool operator==(const Finding&) const = default;
};

struct EditsDocument {
  std::string MainSourceFile;
  std::vector<Edit> Edits;
  bool operator==(const EditsDocument&) const = default;
};

struct FindingsDocument {
  std::string MainSourceFile;
  std::vector<Finding> Findings;
  bool operator==(const FindingsDocument&) const = default;
};

// Reads one scalar value. If preflightKey says no, `value` keeps what it had, which is how
// optional keys get their defaults. A required key that is missing is reported by the reader, not
// here.
template <typename T>
void scalarKey(IO& io, const char* key, bool required, T& value) {
  bool useDefault = false;
  void* token = nullptr;
  if (!io.preflightKey(key, required, false, useDefault, token)) return;
  StringRef text;
  io.scalarText(text, voln::yaml::QuotingType::None);
  // The conversion returns an empty text on success and otherwise the problem in words, such as
  // `out of range`.
  StringRef problem = ScalarTraits<T>::input(text, io.getContext(), value);
  // Recorded while the key's value is still the current node, so the message carries the value's
  // position: `3:27: invalid number` points at the `-1`, not at its key.
  if (!problem.empty()) io.recordError(problem);
  io.postflightKey(token);
}

// Reads a list of mappings. Each element is opened and closed here, so `mapElement` only has to
// ask for the keys inside it.
template <typename T, typename Map>
void sequenceKey(IO& io, const char* key, bool required, std::vector<T>& list,
                 Map mapElement) {
  bool useDefault = false;
  void* token = nullptr;
  if (!io.preflightKey(key, required, false, useDefault, token)) return;
  unsigned count = io.beginSequence();
  for (unsigned i = 0; i < count; ++i) {
    void* element = nullptr;
    if (!io.preflightElement(i, element)) continue;
    // Grows by index rather than appending, so list[i] matches element i of the sequence even if
    // an earlier element was skipped.
    if (list.size() < i + 1) list.resize(i + 1);
    io.beginMapping();
    mapElement(io, list[i]);
    io.endMapping();
    io.postflightElement(element);
  }
  io.endSequence();
  io.postflightKey(token);
}

// Keys are looked up by name, so the order of the calls need not match the order in the text. It
// does decide which of several missing keys is reported first.
void mapEdit(IO& io, Edit& edit) {
  scalarKey(io, "FilePath", true, edit.FilePath);
  scalarKey(io, "Offset", true, edit.Offset);
  scalarKey(io, "Length", true, edit.Length);
  scalarKey(io, "ReplacementText", true, edit.ReplacementText);
}

void mapRange(IO& io, ByteRange& range) {
  scalarKey(io, "FilePath", true, range.FilePath);
  scalarKey(io, "FileOffset", true, range.FileOffset);
  scalarKey(io, "Length", true, range.Length);
}

// `Replacements` is required even when there is nothing to replace: such a message has to say
// `Replacements: []`. The keys for file, offset and ranges may be left out.
void mapMessage(IO& io, Message& message) {
  scalarKey(io, "Message", true, message.Text);
  scalarKey(io, "FilePath", false, message.FilePath);
  scalarKey(io, "FileOffset", false, message.FileOffset);
  sequenceKey(io, "Replacements", true, message.Edits, mapEdit);
  sequenceKey(io, "Ranges", false, message.Ranges, mapRange);
}

void mapFinding(IO& io, Finding& finding) {
  scalarKey(io, "DiagnosticName", true, finding.Name);
  bool useDefault = false;
  void* token = nullptr;
  // A single nested mapping is neither a scalar nor a list, so the calls of the two helpers are
  // written out: open the key, open the mapping, and close both in reverse order.
  if (io.preflightKey("DiagnosticMessage", true, false, useDefault, token)) {
    io.beginMapping();
    mapMessage(io, finding.Main);
    io.endMapping();
    io.postflightKey(token);
  }
  sequenceKey(io, "Notes", false, finding.Notes, mapMessage);
  if (io.preflightKey("Level", false, false, useDefault, token)) {
    // The value is compared with one name after another. A scalar that matches none leaves Level
    // as it was and is not an error.
    io.beginEnumeration();
    if (io.matchEnumerationName("Warning", false)) finding.Level = 3;
    if (io.matchEnumerationName("Error", false)) finding.Level = 4;
    if (io.matchEnumerationName("Remark", false)) finding.Level = 2;
    io.endEnumeration();
    io.postflightKey(token);
  }
  scalarKey(io, "BuildDirectory", false, finding.BuildDirectory);
}

// Collects what the reader reports to its handler.
struct Messages {
  std::vector<std::string> lines;
  // Static, because the handler is a plain function pointer; the object to fill arrives as the
  // context.
  static void collect(std::string_view message, void* context) {
    // Stores a copy, so the line stays valid after the reader's message is gone.
    static_cast<Messages*>(context)->lines.emplace_back(message);
  }
};

// Returns whether the whole walk went without an error. On failure `document` may be partly
// filled, which ReadingGoesOnAfterAFailure depends on.
template <typename Document, typename Map>
bool decode(std::string_view text, Document& document, Map mapRoot,
            Messages* messages = nullptr) {
  // The first nullptr is the context for the conversions; `messages` is the separate context for
  // the handler. Without it no handler is installed and failures show only in error().
  Input input(text, nullptr, messages ? &Messages::collect : nullptr,
              messages);
  // The result is not needed here: if there is no document, beginMapping records the error.
  input.setCurrentDocument();
  input.beginMapping();
  mapRoot(input, document);
  input.endMapping();
  return !input.error();
}

void mapEditsDocument(IO& io, EditsDocument& document) {
  scalarKey(io, "MainSourceFile", true, document.MainSourceFile);
  sequenceKey(io, "Replacements", true, document.Edits, mapEdit);
}

// Differs from the edits document in its second required key, and that is what makes each kind
// refuse the other.
void mapFindingsDocument(IO& io, FindingsDocument& document) {
  scalarKey(io, "MainSourceFile", true, document.MainSourceFile);
  sequenceKey(io, "Diagnostics", true, document.Findings, mapFinding);
}

const char* const kEditsExample = patchfold::testing::kReplacementsExample;

// The same content as kEditsExample with the keys in another order; both must decode to equal
// structs.
const char kEditsExampleReordered[] =
    "Replacements:\n"
    "  - ReplacementText: total\n"
    "    Length: 5\n"
    "    Offset: 207\n"
    "    FilePath: /home/dev/shop/src/cart.cpp\n"
    "  - Length: 3\n"
    "    ReplacementText: ''\n"
    "    FilePath: /home/dev/shop/include/cart.h\n"
    "    Offset: 310\n"
    "MainSourceFile: /home/dev/shop/src/cart.cpp\n";

const char* const kFindingsExample = patchfold::testing::kDiagnosticsExample;

// Besides reordering keys, this mixes flow and block collections and several quoting styles. None
// of that may change the decoded values.
const char kFindingsExampleReordered[] =
    "Diagnostics:\n"
    "  - BuildDirectory: /home/dev/shop/build\n"
    "    Level: Error\n"
    "    Notes:\n"
    "      - Replacements: []\n"
    "        FileOffset: 310\n"
    "        Message: 'previous use is here'\n"
    "        FilePath: /home/dev/shop/include/cart.h\n"
    "    DiagnosticMessage:\n"
    "      Ranges: [{Length: 1, FileOffset: 207,"
    " FilePath: /home/dev/shop/src/cart.cpp}]\n"
    "      Replacements:\n"
    "        - {ReplacementText: count, Offset: 207, Length: 1,"
    " FilePath: /home/dev/shop/src/cart.cpp}\n"
    "        - {Length: 1, ReplacementText: count, Offset: 388,"
    " FilePath: /home/dev/shop/src/cart.cpp}\n"
    "      FileOffset: 207\n"
    "      FilePath: /home/dev/shop/src/cart.cpp\n"
    "      Message: \"identifier n is too short\"\n"
    "    DiagnosticName: naming-short-identifier\n"
    "  - DiagnosticMessage: {Message: trailing space, Replacements:"
    " [{FilePath: src/cart.cpp, Offset: 96, Length: 1, ReplacementText: \"\"}]}\n"
    "    DiagnosticName: layout-trailing-space\n"
    "MainSourceFile: /home/dev/shop/src/cart.cpp\n";

TEST(YamlInputTest, ReplacementsExampleDecodes) {
  const EditsDocument expected{
      "/home/dev/shop/src/cart.cpp",
      {{"/home/dev/shop/src/cart.cpp", 207, 5, "total"},
       {"/home/dev/shop/include/cart.h", 310, 3, ""}}};
  for (const char* text : {kEditsExample, kEditsExampleReordered}) {
    EditsDocument document;
    EXPECT_TRUE(decode(text, document, mapEditsDocument)) << text;
    EXPECT_EQ(document, expected) << text;
  }
}

TEST(YamlInputTest, DiagnosticsExampleDecodes) {
  const std::string cart = "/home/dev/shop/src/cart.cpp";
  Finding first;
  first.Name = "naming-short-identifier";
  // The braces follow Message's field order: text, file, offset, edits, ranges.
  first.Main = {"identifier n is too short",
                cart,
                207,
                {{cart, 207, 1, "count"}, {cart, 388, 1, "count"}},
                {{cart, 207, 1}}};
  first.Notes = {{"previous use is here", "/home/dev/shop/include/cart.h",
                  310, {}, {}}};
  first.Level = 4;
  first.BuildDirectory = "/home/dev/shop/build";
  Finding second;
  second.Name = "layout-trailing-space";
  // File, offset and ranges are absent from this message, so they are expected at their defaults.
  // The same holds for the finding's Level of 3 and its empty build directory.
  second.Main = {"trailing space", "", 0, {{"src/cart.cpp", 96, 1, ""}}, {}};
  const FindingsDocument expected{cart, {first, second}};

  for (const char* text : {kFindingsExample, kFindingsExampleReordered}) {
    FindingsDocument document;
    EXPECT_TRUE(decode(text, document, mapFindingsDocument)) << text;
    EXPECT_EQ(document, expected) << text;
  }
}

TEST(YamlInputTest, EachKindRefusesTheOther) {
  FindingsDocument findings;
  EXPECT_FALSE(decode(kEditsExample, findings, mapFindingsDocument));
  EditsDocument edits;
  // The `Replacements` lists nested in the findings don't count: the required key is looked for in
  // the root mapping only.
  EXPECT_FALSE(decode(kFindingsExample, edits, mapEditsDocument));
}

// Compares the first message of each failing text in full. Lines and columns count from 1. A
// missing key is placed at the start of the mapping that lacks it, a wrong kind or bad number at
// the value.
TEST(YamlInputTest, FailuresReachTheHandlerWithPositions) {
  struct Case {
    const char* name;
    const char* yaml;
    const char* firstMessage;
  };
  // Some positions need working out. In the empty-value case `Replacements:` fills columns 1 to
  // 13, so the value that isn't there stands at 2:14. The number 4294967296 is 2^32, one more than
  // a 32-bit unsigned holds.
  const Case cases[] = {
      {"missing required key",
       "MainSourceFile: a.cpp\nReplacements:\n  - FilePath: a.cpp\n"
       "    Length: 1\n    ReplacementText: x\n",
       "3:5: missing required key 'Offset'"},
      {"missing list key", "MainSourceFile: a.cpp\n",
       "1:1: missing required key 'Replacements'"},
      {"scalar where a sequence belongs",
       "MainSourceFile: a.cpp\nReplacements: none\n",
       "2:15: expected a sequence"},
      {"empty value where a sequence belongs",
       "MainSourceFile: a.cpp\nReplacements:\n", "2:14: expected a sequence"},
      {"mapping where a scalar belongs",
       "MainSourceFile: {a: b}\nReplacements: []\n", "1:17: expected a scalar"},
      {"sequence where a mapping belongs",
       "MainSourceFile: a.cpp\nReplacements: [[]]\n",
       "2:16: expected a mapping"},
      {"negative number",
       "MainSourceFile: a\nReplacements:\n  - {FilePath: a, Offset: -1,"
       " Length: 1, ReplacementText: x}\n",
       "3:27: invalid number"},
      {"number too large",
       "MainSourceFile: a\nReplacements:\n  - {FilePath: a, Offset: 1,"
       " Length: 4294967296, ReplacementText: x}\n",
       "3:38: out of range"},
      {"repeated key", "MainSourceFile: a\nMainSourceFile: b\nReplacements: []\n",
       "2:1: repeated key 'MainSourceFile'"},
      {"anchor", "MainSourceFile: &f a\nReplacements: []\n",
       "1:17: anchors and aliases are not supported"},
      {"alias", "MainSourceFile: a\nReplacements: *r\n",
       "2:15: anchors and aliases are not supported"},
      {"malformed", "MainSourceFile: [a\nReplacements: []\n",
       "2:13: did not find expected ',' or ']' (while parsing a flow sequence "
       "started at 1:17)"},
      {"root is a sequence", "- a\n", "1:1: expected a mapping"},
      {"root is null", "null\n", "1:1: expected a mapping"},
      {"root is tilde", "~\n", "1:1: expected a mapping"},
      {"root is an empty document", "---\n", "2:1: expected a mapping"},
      {"empty text", "", "no YAML document is selected"},
  };
  for (const Case& c : cases) {
    Messages messages;
    EditsDocument document;
    EXPECT_FALSE(decode(c.yaml, document, mapEditsDocument, &messages))
        << c.name;
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(messages.lines.empty()) << c.name;
    EXPECT_EQ(messages.lines.front(), c.firstMessage) << c.name;
  }
}

TEST(YamlInputTest, ParseFailureIsOneMessageAndLeavesNothingToRead) {
  Messages messages;
  Input input("a: [\n", nullptr, &Messages::collect, &messages);
  // The constructor already parses and reports: the message is there before any other call.
  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_TRUE(input.error());
  EXPECT_FALSE(input.setCurrentDocument());
  // Every question is answered safely, without further parser messages.
  input.beginMapping();
  bool useDefault = false;
  void* token = nullptr;
  EXPECT_FALSE(input.preflightKey("a", false, false, useDefault, token));
  EXPECT_EQ(input.beginSequence(), 0u);
  EXPECT_FALSE(input.preflightElement(0, token));
  input.beginEnumeration();
  EXPECT_FALSE(input.matchEnumerationName("a", false));
  // Starts non-empty to show that scalarText clears the text when there is no node to read.
  StringRef text = "stale";
  input.scalarText(text, voln::yaml::QuotingType::None);
  EXPECT_TRUE(text.empty());
  // None of the calls above may add a message, so a caller that keeps asking after a parse failure
  // doesn't repeat it.
  EXPECT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(input.error(), std::make_error_code(std::errc::invalid_argument));
}

// Text with no content, or with only a comment, parses without error but holds no document. The
// error arises when beginMapping finds none selected, so a caller may first test
// setCurrentDocument() and treat such input as empty.
TEST(YamlInputTest, EmptyTextFailsOnlyWhenAMappingIsAsked) {
  for (StringRef text : {StringRef(), StringRef(""), StringRef("# none\n")}) {
    Input input(text);
    EXPECT_FALSE(input.error());
    EXPECT_FALSE(input.setCurrentDocument());
    input.beginMapping();
    EXPECT_TRUE(input.error());
  }
}

TEST(YamlInputTest, ReadingGoesOnAfterAFailure) {
  // The first replacement lacks "Offset"; the second is still delivered, so
  // callers that act on every element (conflict reports) see all of them.
  EditsDocument document;
  Messages messages;
  EXPECT_FALSE(decode(
      "MainSourceFile: a\nReplacements:\n"
      "  - {FilePath: a, Length: 1, ReplacementText: x}\n"
      "  - {FilePath: b, Offset: 2, Length: 3, ReplacementText: y}\n",
      document, mapEditsDocument, &messages));
  // Fatal, since the next check indexes element 1.
  ASSERT_EQ(document.Edits.size(), 2u);
  EXPECT_EQ(document.Edits[1], (Edit{"b", 2, 3, "y"}));
  // Exactly one message: the second element, which is complete, adds none.
  EXPECT_EQ(messages.lines,
            std::vector<std::string>{"3:5: missing required key 'Offset'"});
}

TEST(YamlInputTest, AcceptedVariations) {
  struct Case {
    const char* name;
    const char* yaml;
  };
  // One expected value serves all cases, since each text is a different way to write the same
  // document.
  const EditsDocument expected{"m.cpp", {{"f.h", 1, 2, "t"}}};
  // In the tags case the length is the quoted '2' and still becomes a number: the conversion sees
  // the scalar's text, not its quoting or tag.
  const Case cases[] = {
      {"unknown keys ignored",
       "Extra: {deep: [1, 2]}\nMainSourceFile: m.cpp\nReplacements:\n"
       "  - {FilePath: f.h, Offset: 1, Length: 2, ReplacementText: t,"
       " Note: x}\n"},
      {"tags ignored",
       "MainSourceFile: !!str m.cpp\nReplacements: !!seq\n"
       "  - {FilePath: f.h, Offset: !!int 1, Length: '2',"
       " ReplacementText: !x t}\n"},
      {"second document ignored",
       "---\nMainSourceFile: m.cpp\nReplacements:\n"
       "  - {FilePath: f.h, Offset: 1, Length: 2, ReplacementText: t}\n"
       "---\nMainSourceFile: other.cpp\nReplacements: []\n"},
      {"garbage after the first document",
       "MainSourceFile: m.cpp\nReplacements:\n"
       "  - {FilePath: f.h, Offset: 1, Length: 2, ReplacementText: t}\n"
       "...\n]: [ &a *b {{\n"},
      {"leading zeros", "MainSourceFile: m.cpp\nReplacements:\n"
                        "  - {FilePath: f.h, Offset: 001, Length: 02,"
                        " ReplacementText: t}\n"},
  };
  for (const Case& c : cases) {
    EditsDocument document;
    Messages messages;
    EXPECT_TRUE(decode(c.yaml, document, mapEditsDocument, &messages))
        << c.name << ": "
        << (messages.lines.empty() ? "" : messages.lines.front());
    EXPECT_EQ(document, expected) << c.name;
  }
}

TEST(YamlInputTest, EnumerationMatchesExactNamesOnly) {
  struct Case {
    const char* level;
    int expected;
    bool decodes;
  };
  // `error` and `Fatal` match no name, so decoding succeeds and Level keeps its default of 3. A
  // sequence or mapping in that place is an error, and Level stays 3 as well.
  const Case cases[] = {
      {"Error", 4, true},   {"Remark", 2, true},   {"Warning", 3, true},
      {"'Error'", 4, true}, {"error", 3, true},    {"Fatal", 3, true},
      {"[Error]", 3, false}, {"{a: b}", 3, false},
  };
  for (const Case& c : cases) {
    FindingsDocument document;
    std::string text =
        "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: n\n"
        "    DiagnosticMessage: {Message: x, Replacements: []}\n"
        "    Level: " +
        std::string(c.level) + "\n";
    EXPECT_EQ(decode(text, document, mapFindingsDocument), c.decodes)
        << c.level;
    // Holds for the failing cases too: a bad Level doesn't remove the finding it belongs to.
    ASSERT_EQ(document.Findings.size(), 1u) << c.level;
    EXPECT_EQ(document.Findings[0].Level, c.expected) << c.level;
  }
}

TEST(YamlInputTest, ContextReachesTheConversions) {
  int marker = 0;
  // The pointer is only handed back, the same one scalarKey passes to each conversion through
  // getContext().
  Input input("a: b\n", &marker);
  EXPECT_EQ(input.getContext(), &marker);
}

TEST(YamlInputTest, DeepNestingIsWalkedAndUnwound) {
  // Together with that mapping this makes 1000 levels, the deepest nesting the reader accepts.
  constexpr unsigned kDepth = 999;  // the key's mapping is one more level
  const std::string text = "k: " + std::string(kDepth, '[') + "x" +
                           std::string(kDepth, ']') + "\n";
  Input input(text);
  ASSERT_TRUE(input.setCurrentDocument());
  input.beginMapping();
  bool useDefault = false;
  void* keyToken = nullptr;
  ASSERT_TRUE(input.preflightKey("k", true, false, useDefault, keyToken));
  // Keeps the token of every level, so that the first can be released while the inner ones are
  // still open.
  std::vector<void*> tokens;
  for (unsigned depth = 0; depth < kDepth; ++depth) {
    ASSERT_EQ(input.beginSequence(), 1u) << depth;
    void* token = nullptr;
    ASSERT_TRUE(input.preflightElement(0, token));
    tokens.push_back(token);
  }
  StringRef leaf;
  input.scalarText(leaf, voln::yaml::QuotingType::None);
  EXPECT_EQ(leaf, "x");
  // Releasing the outermost element returns to the key's value at once.
  input.postflightElement(tokens.front());
  // Succeeds only if the current node is again the value of `k`, the outermost sequence with its
  // one element.
  EXPECT_EQ(input.beginSequence(), 1u);
  input.postflightKey(keyToken);
  input.endMapping();
  EXPECT_FALSE(input.error());

  Messages messages;
  // `k: ` takes columns 1 to 3, so bracket number n stands at column n + 3. With the mapping as
  // level 1, the 1000th bracket would open level 1001, hence the error at column 1003, long before
  // the text ends.
  Input tooDeep("k: " + std::string(100000, '[') + "\n", nullptr,
                &Messages::collect, &messages);
  EXPECT_TRUE(tooDeep.error());
  EXPECT_EQ(messages.lines,
            std::vector<std::string>{
                "1:1003: nesting deeper than 1000 levels is not supported"});
}

TEST(YamlScalarTraitsTest, UnsignedTakesPlainDecimalDigitsOnly) {
  struct Case {
    const char* text;
    bool accepted;
    unsigned value;
  };
  // Leading zeros must not count towards the range: the 20-digit text still has the value
  // 4294967295 and is accepted, while 4294967296 has only ten digits and is refused. Signs,
  // spaces, hex prefixes, fractions and exponents are refused too.
  const Case cases[] = {
      {"0", true, 0},
      {"207", true, 207},
      {"007", true, 7},
      {"4294967295", true, 4294967295u},
      {"00000000004294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"one", false, 0},
  };
  for (const Case& c : cases) {
    unsigned value = 12345;
    StringRef problem = ScalarTraits<unsigned>::input(c.text, nullptr, value);
    EXPECT_EQ(problem.empty(), c.accepted) << '"' << c.text << '"';
    // The value is compared only after success; what a refused text leaves in `value` is not laid
    // down here.
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(YamlScalarTraitsTest, StringIsCopiedUnchanged) {
  // The explicit length of 6 keeps the bytes after the NUL, where a plain literal would end. The
  // byte 0xff is never valid in UTF-8, so this also shows that the conversion doesn't check the
  // encoding.
  const std::string bytes("a\0b \xff\n", 6);
  std::string value = "old";
  EXPECT_TRUE(ScalarTraits<std::string>::input(bytes, nullptr, value).empty());
  EXPECT_EQ(value, bytes);
  // An empty text is a valid string and must replace the old value, unlike for numbers, where it
  // is refused.
  EXPECT_TRUE(ScalarTraits<std::string>::input("", nullptr, value).empty());
  EXPECT_EQ(value, "");
}

}  // namespace
