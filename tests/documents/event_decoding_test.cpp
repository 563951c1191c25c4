#include "documents/event_decoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "documents/decode_queue.h"
#include "documents/description_file.h"
#include "documents/mapping.h"
#include "documents/split_decoding.h"
#include "tests/documents/decode_with_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using patchfold::Diagnostic;
using patchfold::DiagnosticMessage;
using patchfold::DiagnosticsDocument;
using patchfold::Replacement;
using patchfold::ReplacementsDocument;

// Every field of a document, fix maps in their iteration order.
void describe(const Replacement& r, std::string& out) {
  out += "R[" + r.FilePath + "|" + std::to_string(r.Offset) + "|" +
         std::to_string(r.Length) + "|" + r.ReplacementText + "]";
}

void describe(const DiagnosticMessage& m, std::string& out) {
  out += "M[" + m.Message + "|" + m.FilePath + "|" +
         std::to_string(m.FileOffset) + "|fix:";
  for (const auto& [path, replacements] : m.FixesByFile) {
    out += "{" + std::string(path) + ":";
    for (const Replacement& r : replacements) describe(r, out);
    out += "}";
  }
  out += "|ranges:";
  for (const auto& range : m.Ranges)
    out += "(" + range.FilePath + "," + std::to_string(range.FileOffset) + "," +
           std::to_string(range.Length) + ")";
  out += "]";
}

std::string describe(const DiagnosticsDocument& doc) {
  std::string out = doc.MainSourceFile + "\n";
  for (const Diagnostic& d : doc.Diagnostics) {
    out += "D[" + d.DiagnosticName + "|" + d.BuildDirectory + "|" +
           std::to_string(d.DiagnosticLevel) + "|";
    describe(d.MainMessage, out);
    for (const DiagnosticMessage& note : d.Notes) describe(note, out);
    out += "]\n";
  }
  return out;
}

std::string describe(const ReplacementsDocument& doc) {
  std::string out = doc.MainSourceFile + "\n";
  for (const Replacement& r : doc.Replacements) describe(r, out);
  return out;
}

// The reader's verdict on `text`, and what it wrote to standard error.
template <typename Document>
std::optional<Document> decodeWithReader(std::string_view text,
                                         std::string& messages) {
  ::testing::internal::CaptureStderr();
  std::optional<Document> doc =
      patchfold::testing::decodeWithReader<Document>(text);
  messages = ::testing::internal::GetCapturedStderr();
  return doc;
}

// Whatever the event decoder takes, the reader decodes alike and silently.
template <typename Document>
bool expectAgreement(const std::string& text) {
  Document fromEvents;
  ::testing::internal::CaptureStderr();
  bool taken = patchfold::decodeFromEvents(text, fromEvents);
  std::string eventMessages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(eventMessages, "");
  if (!taken) return false;
  std::string messages;
  std::optional<Document> fromReader = decodeWithReader<Document>(text, messages);
  EXPECT_TRUE(fromReader) << "text:\n---8<---\n" << text << "---8<---";
  EXPECT_EQ(messages, "") << text;
  if (fromReader) {
    EXPECT_EQ(describe(fromEvents), describe(*fromReader))
        << "text:\n---8<---\n" << text << "---8<---";
  }
  return true;
}

const char kDiagnostics[] =
    "---\n"
    "MainSourceFile: '/src/cart.cpp'\n"
    "Diagnostics:\n"
    "  - DiagnosticName: naming\n"
    "    DiagnosticMessage:\n"
    "      Message: 'rename ''n'''\n"
    "      FilePath: /src/cart.cpp\n"
    "      FileOffset: 207\n"
    "      Replacements:\n"
    "        - FilePath: '/src/cart.h'\n"
    "          Offset: 10\n"
    "          Length: 1\n"
    "          ReplacementText: \"count\\n\"\n"
    "        - FilePath: ./cart.h\n"
    "          Offset: 4294967295\n"
    "          Length: 0\n"
    "          ReplacementText: ''\n"
    "      Ranges:\n"
    "        - FilePath: /src/cart.cpp\n"
    "          FileOffset: 1\n"
    "          Length: 2\n"
    "    Notes:\n"
    "      - Message: see here\n"
    "        Replacements: []\n"
    "    Level: Error\n"
    "    BuildDirectory: /src/build\n"
    "  - DiagnosticName: other\n"
    "    DiagnosticMessage:\n"
    "      Message: m\n"
    "      Replacements: []\n"
    "    Level: Fatal\n"
    "...\n"
    "---\n"
    "not: read\n";

const char kReplacements[] =
    "MainSourceFile: m.cpp\n"
    "Replacements:\n"
    "- FilePath: a.cpp\n"
    "  Offset: 1\n"
    "  Length: 2\n"
    "  ReplacementText: x\n"
    "- FilePath: a.cpp\n"
    "  Offset: 1\n"
    "  Length: 2\n"
    "  ReplacementText: x\n";

TEST(EventDecodingTest, AnalyserDocumentsAreTakenAndDecodeAsTheReaderDoes) {
  EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(kDiagnostics));
  EXPECT_TRUE(expectAgreement<ReplacementsDocument>(kReplacements));
  // Keys in any order, an empty list, CRLF line ends.
  EXPECT_TRUE(expectAgreement<ReplacementsDocument>(
      "Replacements: []\r\nMainSourceFile: ''\r\n"));
  DiagnosticsDocument doc;
  ASSERT_TRUE(patchfold::decodeFromEvents(kDiagnostics, doc));
  ASSERT_EQ(doc.Diagnostics.size(), 2u);
  EXPECT_EQ(doc.Diagnostics[0].DiagnosticLevel, Diagnostic::Error);
  EXPECT_EQ(doc.Diagnostics[1].DiagnosticLevel, Diagnostic::Warning);
  EXPECT_EQ(doc.Diagnostics[0].MainMessage.FixesByFile.size(), 2u);
}

// Each of these decodes differently, fails, or needs a message: all are left
// to the reader, which gives the verdict.
TEST(EventDecodingTest, WhatNeedsTheReaderIsLeftToIt) {
  const std::string base =
      "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
      "    DiagnosticMessage:\n      Message: m\n      Replacements:\n"
      "        - FilePath: a.cpp\n          Offset: 10\n          Length: 4\n"
      "          ReplacementText: x\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"repeated key", base + "    DiagnosticName: again\n"},
      {"repeated unknown key", base + "    Extra: 1\n    Extra: 2\n"},
      {"repeated key inside an unknown key's value",
       base + "    Extra:\n      - a: 1\n        b: [2]\n        a: 3\n"},
      {"missing required key", "MainSourceFile: m\nDiagnostics:\n"
                               "  - DiagnosticMessage:\n      Message: m\n"
                               "      Replacements: []\n"},
      {"missing list key", "MainSourceFile: m\n"},
      {"bad number", "MainSourceFile: m\nReplacements:\n  - FilePath: a\n"
                     "    Offset: 1x\n    Length: 1\n    ReplacementText: y\n"},
      {"wrong kind", base + "    Notes: none\n"},
      {"scalar list element", "MainSourceFile: m\nDiagnostics:\n  - d\n"},
      {"fix conflict", base + "        - FilePath: a.cpp\n          Offset: 12\n"
                              "          Length: 4\n"
                              "          ReplacementText: y\n"},
      {"root not a mapping", "- MainSourceFile: m\n"},
      {"outside the fast path", "MainSourceFile: &a m\nDiagnostics: []\n"},
  };
  for (const auto& [name, text] : cases) {
    DiagnosticsDocument doc;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(patchfold::decodeFromEvents(text, doc)) << name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
  }
  EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(base));
  // Unknown keys are ignored with their values, however nested, and may
  // repeat in different mappings.
  EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(
      base + "    Extra:\n      - a: 1\n        b:\n          a: [x, [y]]\n"
             "      - a: 2\n    Other: ''\nExtra: []\n"));
}

// The decoder takes a line it met before, or a key in the order keys came
// in before, by comparing bytes. Each variant nearly repeats the text before
// it, one line changed, and must decode as the reader decodes it alone: met
// after the base, again after itself, and the base after it.
TEST(EventDecodingTest, TextsNearlyRepeatingEarlierOnesDecodeAsTheReaderDoes) {
  const std::string base =
      "MainSourceFile: '/src/a.cpp'\n"
      "Diagnostics:\n"
      "  - DiagnosticName: naming\n"
      "    DiagnosticMessage:\n"
      "      Message: 'rename ''n'''\n"
      "      FilePath: '/src/\xc3\xa9.h'\n"
      "      FileOffset: 207\n"
      "      Replacements:\n"
      "        - FilePath: '/src/a.h'\n"
      "          Offset: 10\n"
      "          Length: 1\n"
      "          ReplacementText: \"count\\n\"\n"
      "    Level: Error\n"
      "    BuildDirectory: /src/build\n";
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"Length: 1\n", "Length: 12\n"},
      {"Length: 1\n", "Length: 1 \n"},
      {"Length: 1\n", "Length: 1 # one\n"},
      {"Length: 1\n", "Length: 1\r\n"},
      {"Length: 1\n", "Length: 1\rx\n"},
      {"Length: 1\n", "'Length': 1\n"},
      {"Length: 1\n", "Length : 1\n"},
      {"Length: 1\n", "Length:\t1\n"},
      {"Length: 1\n", "Length: 1\n          Length: 1\n"},
      {"Length: 1\n", "Length: 4294967296\n"},
      {"Length: 1\n", "Length: 1x\n"},
      {"Length: 1\n", "Length: 1\n          Extra: 1\n"},
      {"Level: Error\n", "Level: Errors\n"},
      {"Level: Error\n", "Level: 'Error'\n"},
      {"Level: Error\n", "Level: Error\n    Level: Error\n"},
      {"FilePath: '/src/\xc3\xa9.h'\n", "FilePath: '/src/\xc3\xa9.h'''\n"},
      {"FilePath: '/src/\xc3\xa9.h'\n", "FilePath: '/src/\xc3\xa9.hx'\n"},
      {"FilePath: '/src/\xc3\xa9.h'\n", "FilePath: '/src/\xc3\xa9.h' # c\n"},
      {"- DiagnosticName: naming\n", "- DiagnosticName: naming2\n"},
      {"- DiagnosticName: naming\n",
       "- DiagnosticName: naming\n    DiagnosticName: naming\n"},
      {"- DiagnosticName: naming\n", "- 'DiagnosticName': naming\n"},
      {"- FilePath: '/src/a.h'\n", "- FilePath: \"/src/a.h\"\n"},
      {"- FilePath: '/src/a.h'\n", "- FilePath: '/src/a.h':\n"},
      {"ReplacementText: \"count\\n\"\n", "ReplacementText: \"count\\n\\\"\"\n"},
      {"Offset: 10\n          Length: 1\n", "Length: 1\n          Offset: 10\n"},
      {"    Level: Error\n    BuildDirectory: /src/build\n",
       "    BuildDirectory: /src/build\n    Level: Error\n"},
      {"BuildDirectory: /src/build\n", "BuildDirectory: /src/build"},
      // A line met before that a more indented one continues, or follows.
      {"BuildDirectory: /src/build\n", "BuildDirectory: /src/build\n      more\n"},
      {"Offset: 10\n", "Offset: 10\n           0\n"},
      {"- FilePath: '/src/a.h'\n", "- FilePath: '/src/a.h'\n            x\n"},
      {"- DiagnosticName: naming\n", "- DiagnosticName: naming\n      more\n"},
      {"- DiagnosticName: naming\n", "- DiagnosticName: naming\n      # c\n      more\n"},
      {"- DiagnosticName: naming\n", "- DiagnosticName: naming\n\t\n"},
      {"Level: Error\n", "Level: Error\n     Extra: 1\n"},
      // An anchor or a tag before a value met before; a key met before
      // with more after it.
      {"Length: 1\n", "Length: &a 1\n"},
      {"Length: 1\n", "Length: !!int 1\n"},
      {"Level: Error\n", "Level: !e Error\n"},
      {"Length: 1\n", "LengthX: 1\n          Length: 1\n"},
      {"Length: 1\n", "Length:1\n"},
      {"Length: 1\n", "Length::\n"},
  };
  // The same with CRLF line ends throughout.
  auto crlf = [](std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos;
         at = text.find('\n', at + 2))
      text.replace(at, 1, "\r\n");
    return text;
  };
  for (bool crlfEnds : {false, true}) {
    SCOPED_TRACE(crlfEnds ? "CRLF" : "LF");
    std::string first = crlfEnds ? crlf(base) : base;
    unsigned taken = 0;
    for (const auto& [from, to] : variants) {
      SCOPED_TRACE(to);
      std::string variant = base;
      size_t at = variant.find(from);
      ASSERT_NE(at, std::string::npos);
      variant.replace(at, from.size(), to);
      if (crlfEnds) variant = crlf(variant);
      EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(first));
      bool once = expectAgreement<DiagnosticsDocument>(variant);
      EXPECT_EQ(expectAgreement<DiagnosticsDocument>(variant), once);
      EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(first));
      taken += once;
    }
    // Both verdicts are met.
    EXPECT_GT(taken, 10u);
    EXPECT_LT(taken, variants.size());
  }
}

// decodeDescriptionFile gives each kind of document the reader decodes
// `text` as.
void expectFileAgreement(const std::string& text) {
  std::string messages;
  std::optional<ReplacementsDocument> replacements =
      decodeWithReader<ReplacementsDocument>(text, messages);
  std::optional<DiagnosticsDocument> diagnostics =
      decodeWithReader<DiagnosticsDocument>(text, messages);
  patchfold::DecodedDocuments decoded = patchfold::decodeDescriptionFile(text);
  EXPECT_EQ(decoded.Replacements.has_value(), replacements.has_value()) << text;
  EXPECT_EQ(decoded.Diagnostics.has_value(), diagnostics.has_value()) << text;
  if (decoded.Replacements && replacements) {
    EXPECT_EQ(describe(*decoded.Replacements), describe(*replacements)) << text;
  }
  if (decoded.Diagnostics && diagnostics) {
    EXPECT_EQ(describe(*decoded.Diagnostics), describe(*diagnostics)) << text;
  }
}

// Numbers and levels as the reader takes them: the short digit runs the
// decoder parses itself, the long ones and the others it leaves to the
// reader's parse, and level names matched whole.
TEST(EventDecodingTest, NumbersAndLevelsDecodeAsTheReaderDoes) {
  for (const char* number :
       {"0", "7", "007", "123456789", "999999999", "1234567890", "4294967295",
        "0004294967295", "4294967296", "99999999999", "-1", "+1", "1x", "x1",
        "1 2", "1.0", "0x10", "''", "'12'", "\"34\""}) {
    std::string text = std::string("MainSourceFile: m\nReplacements:\n"
                                   "  - FilePath: a\n    Offset: ") +
                       number + "\n    Length: 1\n    ReplacementText: ''\n";
    expectFileAgreement(text);
    ReplacementsDocument doc;
    bool taken = patchfold::decodeFromEvents(text, doc);
    std::string messages;
    std::optional<ReplacementsDocument> fromReader =
        decodeWithReader<ReplacementsDocument>(text, messages);
    // The decoder refuses what the reader refuses, and agrees on the rest.
    EXPECT_TRUE(!taken || fromReader) << number;
    if (taken && fromReader) {
      EXPECT_EQ(describe(doc), describe(*fromReader)) << number;
    }
  }
  for (const char* level : {"Warning", "Error", "Remark", "Warnings", "Err",
                            "warning", "''", "'Error'", "\"Remark\""}) {
    std::string text = std::string("MainSourceFile: m\nDiagnostics:\n"
                                   "  - DiagnosticName: d\n"
                                   "    DiagnosticMessage:\n      Message: m\n"
                                   "      Replacements: []\n    Level: ") +
                       level + "\n";
    expectFileAgreement(text);
    EXPECT_TRUE(expectAgreement<DiagnosticsDocument>(text)) << level;
  }
}

// A description file decodes as each kind the reader takes it as, whichever
// way its root holds (or only seems to hold) the other kind's list key; the
// event decoder tells whether a diagnostics document's root has a
// "Replacements" key, so that a file without one is not read again for it.
TEST(EventDecodingTest, DescriptionFilesDecodeAsEachKindTheReaderTakes) {
  const std::string item =
      "  - FilePath: a.cpp\n    Offset: 3\n    Length: 1\n"
      "    ReplacementText: z\n";
  const std::string diagnostics =
      "Diagnostics:\n  - DiagnosticName: d\n    DiagnosticMessage:\n"
      "      Message: m\n      Replacements:\n"
      "        - FilePath: b.cpp\n          Offset: 1\n          Length: 2\n"
      "          ReplacementText: y\n";
  struct Case {
    const char* name;
    std::string text;
    // As the event decoder reports it; -1: the decoder does not take it.
    int rootHoldsReplacements;
  };
  const std::vector<Case> cases = {
      {"diagnostics only", "MainSourceFile: m\n" + diagnostics, 0},
      {"both, replacements first",
       "MainSourceFile: m\nReplacements:\n" + item + diagnostics, 1},
      {"both, diagnostics first",
       "MainSourceFile: m\n" + diagnostics + "Replacements:\n" + item, 1},
      {"both, key single-quoted",
       "MainSourceFile: m\n" + diagnostics + "'Replacements':\n" + item, 1},
      {"both, key escaped in double quotes",
       "MainSourceFile: m\n" + diagnostics + "\"Replacement\\x73\": []\n", 1},
      {"root key of the wrong kind",
       "MainSourceFile: m\n" + diagnostics + "Replacements: none\n", 1},
      {"root key not a list of replacements",
       "MainSourceFile: m\n" + diagnostics + "Replacements:\n  - a: 1\n", 1},
      {"a near miss", "MainSourceFile: m\n" + diagnostics + "Replacementsx: []\n",
       0},
      {"only nested", "MainSourceFile: m\n" + diagnostics +
                          "Other:\n  Replacements: []\n", 0},
      {"in a later document", "MainSourceFile: m\n" + diagnostics +
                                  "---\nMainSourceFile: n\nReplacements: []\n",
       0},
      {"replacements only", "MainSourceFile: m\nReplacements:\n" + item, -1},
      {"outside the fast path, both",
       "MainSourceFile: &s m\n" + diagnostics + "Replacements:\n" + item, -1},
      {"neither", "MainSourceFile: m\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectFileAgreement(c.text);
    DiagnosticsDocument doc;
    bool holds = c.rootHoldsReplacements != 1;
    bool taken = patchfold::decodeFromEvents(c.text, doc, holds);
    EXPECT_EQ(taken, c.rootHoldsReplacements >= 0) << c.name;
    if (taken) {
      EXPECT_EQ(holds, c.rootHoldsReplacements == 1) << c.name;
    }
  }
  // The cases cover both verdicts on each kind.
  EXPECT_TRUE(patchfold::decodeDescriptionFile(cases[1].text).Replacements);
  EXPECT_TRUE(patchfold::decodeDescriptionFile(cases[1].text).Diagnostics);
  EXPECT_FALSE(patchfold::decodeDescriptionFile(cases[0].text).Replacements);
  EXPECT_FALSE(patchfold::decodeDescriptionFile(cases[10].text).Diagnostics);
}

// Documents of every shape the records allow, in the quoting and layout
// styles analysers use, with optional keys dropped and keys reordered.
class DescriptionGenerator {
 public:
  explicit DescriptionGenerator(unsigned seed) : rng_(seed) {}

  // With `items`, the list holds that many, indented by two.
  std::string diagnostics(unsigned items = 0) {
    std::string out = chance(50) ? "---\n" : "";
    std::vector<std::string> root = {"MainSourceFile: " + text() + "\n",
                                     "Diagnostics:" + list(2, [&](unsigned c) {
                                       return diagnostic(c);
                                     }, items)};
    shuffle(root);
    for (const std::string& entry : root) out += entry;
    if (chance(30)) out += "...\n";
    return out;
  }

  std::string replacements(unsigned items = 0) {
    std::vector<std::string> root = {
        "MainSourceFile: " + text() + "\n",
        "Replacements:" + list(2, [&](unsigned c) { return replacement(c); },
                               items)};
    shuffle(root);
    return root[0] + root[1];
  }

 private:
  unsigned pick(unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_);
  }
  bool chance(unsigned percent) { return pick(100) < percent; }
  void shuffle(std::vector<std::string>& v) { std::shuffle(v.begin(), v.end(), rng_); }
  static std::string pad(unsigned n) { return std::string(n, ' '); }

  std::string text() {
    static const std::vector<std::string> texts = {
        "a.cpp", "'/src/a b.cpp'", "\"/src/\\u00e9.h\"", "''", "./a.cpp",
        "'it''s'", "\"tab\\tnew\\nline\"", "x", "\"\"", "/src/\xc3\xa9.cpp"};
    return texts[pick(static_cast<unsigned>(texts.size()))];
  }
  std::string number() {
    static const std::vector<std::string> numbers = {"0", "1", "7", "12", "40",
                                                     "007", "4294967295"};
    return numbers[pick(static_cast<unsigned>(numbers.size()))];
  }

  // A block mapping's entries at `column`, the first on the current line.
  std::string entries(unsigned column, std::vector<std::string> items) {
    shuffle(items);
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
      out += (i ? pad(column) : "") + items[i];
    return out;
  }

  // A list value: empty flow, or block items, indentless or indented.
  template <typename Item>
  std::string list(unsigned column, Item item, unsigned items = 0) {
    unsigned count = items ? items : pick(4);
    if (count == 0 && chance(70)) return " []\n";
    std::string out = "\n";
    unsigned at = !items && chance(30) ? column - 2 : column;
    for (unsigned i = 0; i < count; ++i)
      out += pad(at) + "- " + item(at + 2);
    return out;
  }

  std::string replacement(unsigned column) {
    std::string path = paths_[pick(3)];
    return entries(column, {"FilePath: " + path + "\n",
                            "Offset: " + number() + "\n",
                            "Length: " + number() + "\n",
                            "ReplacementText: " + text() + "\n"});
  }

  std::string message(unsigned column) {
    std::vector<std::string> items = {
        "Message: " + text() + "\n",
        "Replacements:" + list(column + 2, [&](unsigned c) { return replacement(c); })};
    if (chance(60)) items.push_back("FilePath: " + text() + "\n");
    if (chance(60)) items.push_back("FileOffset: " + number() + "\n");
    if (chance(30))
      items.push_back("Ranges:" + list(column + 2, [&](unsigned c) {
                        return entries(c, {"FilePath: " + text() + "\n",
                                           "FileOffset: " + number() + "\n",
                                           "Length: " + number() + "\n"});
                      }));
    return entries(column, items);
  }

  std::string diagnostic(unsigned column) {
    static const std::vector<std::string> levels = {"Warning", "Error",
                                                    "Remark", "'Error'", "Info"};
    std::vector<std::string> items = {
        "DiagnosticName: " + text() + "\n",
        "DiagnosticMessage:\n" + pad(column + 2) + message(column + 2)};
    if (chance(30))
      items.push_back("Notes:" + list(column + 2, [&](unsigned c) { return message(c); }));
    if (chance(70))
      items.push_back("Level: " + levels[pick(static_cast<unsigned>(levels.size()))] + "\n");
    if (chance(70)) items.push_back("BuildDirectory: " + text() + "\n");
    return entries(column, items);
  }

  std::mt19937 rng_;
  const std::vector<std::string> paths_ = {"a.cpp", "'/src/a.h'", "./a.cpp"};
};

// One line dropped, doubled, or given an unknown key or a foreign value.
std::string mutate(const std::string& text, std::mt19937& rng) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  if (lines.empty()) return text;
  std::size_t at = std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(rng);
  std::string& line = lines[at];
  std::size_t indent = line.find_first_not_of(" -");
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
    case 1: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line); break;
    case 2: line.insert(indent == std::string::npos ? 0 : indent, "Unknown: 1\n" +
                            std::string(indent == std::string::npos ? 0 : indent, ' '));
      break;
    case 3: {
      std::size_t colon = line.find(": ");
      if (colon != std::string::npos) line = line.substr(0, colon) + ": [x]\n";
      break;
    }
    default: {
      std::size_t colon = line.find(": ");
      if (colon != std::string::npos) line = line.substr(0, colon) + ": -3\n";
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

TEST(EventDecodingTest, GeneratedAndMutatedDocumentsDecodeAsTheReaderDoes) {
  DescriptionGenerator generator(20261222);
  std::mt19937 rng(5);
  unsigned taken = 0, mutantsTaken = 0;
  const unsigned rounds = 1500;
  for (unsigned i = 0; i < rounds; ++i) {
    std::string diagnostics = generator.diagnostics();
    std::string replacements = generator.replacements();
    taken += expectAgreement<DiagnosticsDocument>(diagnostics);
    taken += expectAgreement<ReplacementsDocument>(replacements);
    // Each kind's decoder also meets the other kind's documents.
    expectAgreement<ReplacementsDocument>(diagnostics);
    expectAgreement<DiagnosticsDocument>(replacements);
    if (i % 4 == 0) {
      expectFileAgreement(diagnostics);
      expectFileAgreement(replacements);
    }
    for (int m = 0; m < 4; ++m) {
      if (m == 0 && i % 2 == 0) expectFileAgreement(mutate(diagnostics, rng));
      mutantsTaken += expectAgreement<DiagnosticsDocument>(mutate(diagnostics, rng));
      mutantsTaken += expectAgreement<ReplacementsDocument>(mutate(replacements, rng));
    }
    if (HasFailure()) return;
  }
  // Conflicting generated fixes go to the reader; most documents do not.
  EXPECT_GT(taken, rounds);
  EXPECT_GT(mutantsTaken, rounds);
  EXPECT_LT(mutantsTaken, rounds * 8 - rounds);
}

// Both kinds as decodeDescriptionFile gives them, and its messages.
std::string describe(const patchfold::DecodedDocuments& decoded) {
  std::string out;
  out += decoded.Replacements ? "replacements:" + describe(*decoded.Replacements)
                              : "no replacements\n";
  out += decoded.Diagnostics ? "diagnostics:" + describe(*decoded.Diagnostics)
                             : "no diagnostics\n";
  return out + "messages:" + decoded.Messages;
}

// Decoding in pieces, cut at every candidate line and at a few, gives what
// decoding whole gives. Returns whether a cut was made and every piece
// decoded (so the pieces' result was used, not the whole decode).
bool expectSplitAgreement(const std::string& text) {
  std::string whole = describe(patchfold::decodeDescriptionFile(text));
  bool used = false;
  for (size_t pieces : {size_t(2), size_t(3), std::max<size_t>(text.size(), 2)}) {
    std::string split =
        describe(patchfold::decodeDescriptionFileInPieces(text, pieces));
    EXPECT_EQ(split, whole) << pieces << " pieces of\n---8<---\n"
                            << text << "---8<---";
    std::optional<patchfold::SplitPlan> plan = patchfold::planSplit(text, pieces);
    if (!plan) continue;
    bool all = true;
    for (size_t i = 0; i < plan->pieces(); ++i) {
      EXPECT_EQ(plan->piece(text, i).substr(0, i ? 4 : 0), i ? "  - " : "");
      all = all && patchfold::decodePiece(text, *plan, i).decoded;
    }
    used = used || all;
  }
  return used;
}

// A line of an item turned into a quoted scalar that runs over several
// lines, one of which looks like the start of an item.
std::string hideItemInScalar(const std::string& text, std::mt19937& rng) {
  std::vector<size_t> values;
  for (size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 1))
    if (text.compare(at + 2, 1, "\n") != 0) values.push_back(at + 2);
  if (values.empty()) return text;
  size_t at = values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
  static const char* const kHidden[] = {
      "'open\n  - DiagnosticName: hidden\n    x: y'",
      "\"open\n  - FilePath: hidden\n  \"",
      "'never closed\n  - DiagnosticName: hidden\n",
      "|\n  - DiagnosticName: hidden\n",
      "'a\n---\n  - FilePath: hidden'",
  };
  std::string hidden = kHidden[std::uniform_int_distribution<int>(0, 4)(rng)];
  size_t end = text.find('\n', at);
  return text.substr(0, at) + hidden + text.substr(end == std::string::npos ? text.size() : end);
}

TEST(SplitDecodingTest, GeneratedAndMutatedDocumentsDecodeInPiecesAsWhole) {
  DescriptionGenerator generator(20261224);
  std::mt19937 rng(11);
  unsigned used = 0, mutantsUsed = 0;
  const unsigned rounds = 300;
  for (unsigned i = 0; i < rounds; ++i) {
    unsigned items = 2 + i % 9;
    std::string diagnostics = generator.diagnostics(items);
    std::string replacements = generator.replacements(items);
    used += expectSplitAgreement(diagnostics);
    used += expectSplitAgreement(replacements);
    for (int m = 0; m < 3; ++m) {
      mutantsUsed += expectSplitAgreement(mutate(diagnostics, rng));
      mutantsUsed += expectSplitAgreement(mutate(replacements, rng));
      expectSplitAgreement(hideItemInScalar(diagnostics, rng));
      expectSplitAgreement(hideItemInScalar(replacements, rng));
    }
    // Files holding both kinds, the other kind's key before or after the
    // list, or in the head with a value no list plan takes: each kind
    // decodes as whole.
    const std::string otherReplacements =
        "Replacements:\n- FilePath: a\n  Offset: 1\n  Length: 1\n"
        "  ReplacementText: ''\n";
    const std::string otherDiagnostics = "Diagnostics: []\n";
    size_t line = diagnostics.find('\n') + 1;
    expectSplitAgreement(diagnostics + otherReplacements);
    expectSplitAgreement(diagnostics.substr(0, line) + otherReplacements +
                         diagnostics.substr(line));
    expectSplitAgreement(diagnostics.substr(0, line) + "Replacements: []\n" +
                         diagnostics.substr(line));
    line = replacements.find('\n') + 1;
    expectSplitAgreement(replacements + otherDiagnostics);
    expectSplitAgreement(replacements.substr(0, line) + otherDiagnostics +
                         replacements.substr(line));
    if (HasFailure()) return;
  }
  // Many generated documents are decoded in pieces: not those that put a
  // root key after the list (the last piece then fails) or whose fixes
  // conflict (they need the reader); mutants more often go back to the whole
  // decode.
  EXPECT_GT(used, rounds / 2);
  EXPECT_GT(mutantsUsed, rounds / 2);
}

// Cuts fall only at item starts past the first item, and texts the cutter
// cannot read safely are not cut.
TEST(SplitDecodingTest, CutsOnlyWhereAnItemSurelyStarts) {
  const std::string head = "---\nMainSourceFile: 'a b.cpp'  # c\nReplacements:\n";
  std::string items;
  for (int i = 0; i < 6; ++i)
    items += "  - FilePath: a.cpp\n    Offset: " + std::to_string(i) +
             "\n    Length: 1\n    ReplacementText: 'x'\n";
  std::optional<patchfold::SplitPlan> plan = patchfold::planSplit(head + items, 100);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->diagnostics);
  EXPECT_EQ(plan->listStart, head.size());
  EXPECT_EQ(plan->pieces(), 6u);
  const std::string notCut[] = {
      "MainSourceFile: 'a\n  b'\nReplacements:\n" + items,   // quoted over lines
      "MainSourceFile: |\n  a\nReplacements:\n" + items,     // block scalar
      "MainSourceFile: [a,\n  b]\nReplacements:\n" + items,  // flow over lines
      "MainSourceFile: a\nReplacements:\n- FilePath: a\n",   // items at column 0
      "MainSourceFile: a\nReplacements:  \n" + items,         // key line not alone
      "MainSourceFile: a\nReplacements:\n\n" + items,        // a line between
      "MainSourceFile: a\nReplacements:\n" + items.substr(0, items.find("  - ", 4)),
  };
  for (const std::string& text : notCut)
    EXPECT_FALSE(patchfold::planSplit(text, 100)) << text;
}

// What reading the file at `path` in windows of `window` bytes, decoding on
// `threads` threads, collects, as describe() puts a whole decode, with what
// it printed as the messages.
std::string collectInWindows(const std::string& path, size_t window, unsigned threads) {
  patchfold::CollectedDocuments into;
  ::testing::internal::CaptureStderr();
  {
    patchfold::DecodeQueue queue(threads, into, window);
    queue.read(AT_FDCWD, path.c_str(), path, /*removable=*/true);
    queue.finish();
  }
  patchfold::DecodedDocuments collected;
  collected.Messages = ::testing::internal::GetCapturedStderr();
  if (!into.Replacements.empty()) collected.Replacements = std::move(into.Replacements[0]);
  if (!into.Diagnostics.empty()) collected.Diagnostics = std::move(into.Diagnostics[0]);
  return describe(collected) + "documents: " +
         std::to_string(into.Replacements.size() + into.Diagnostics.size()) +
         ", removable: " + std::to_string(into.RemovableFiles.size()) + "\n";
}

// A file read in windows, each piece decoded as its window arrives and the
// file read again whole when a piece fails, gives what decoding it whole
// gives: the same documents and messages, whatever the window and the
// number of threads.
TEST(SplitDecodingTest, FilesReadInWindowsDecodeAsWhole) {
  patchfold::testing::TempDir dir;
  DescriptionGenerator generator(20261225);
  std::mt19937 rng(12);
  for (unsigned i = 0; i < 30; ++i) {
    unsigned items = 2 + i % 9;
    std::string diagnostics = generator.diagnostics(items);
    std::string replacements = generator.replacements(items);
    // Line breaks that only the reader takes as such, in a later item,
    // before the other kind's key.
    std::string plain;
    for (int k = 0; k < 6; ++k)
      plain += "  - DiagnosticName: d\n    DiagnosticMessage: {Message: m, Replacements: []}\n";
    const std::string breaks[] = {"\r", "\xc2\x85", "\xe2\x80\xa8"};
    const std::string& lineBreak = breaks[i % 3];
    std::string hiddenKey = "MainSourceFile: m\nDiagnostics:\n" + plain +
                            "  - DiagnosticName: a" + lineBreak + "Replacements: []\n" +
                            "    DiagnosticMessage: {Message: m, Replacements: []}\n" + plain;
    // A long first item, then many short ones: more items than the first
    // piece's share of the file made room for.
    // Once, an item longer than a piece may grow: the file is read whole.
    size_t first = i ? 1500 + 100 * (i % 5) : 60000;
    std::string longFirst = "MainSourceFile: m\nReplacements:\n  - FilePath: a\n"
                            "    Offset: 1\n    Length: 0\n    ReplacementText: '" +
                            std::string(first, 'x') + "'\n";
    for (int k = 0; k < 60; ++k)
      longFirst += "  - FilePath: a\n    Offset: " + std::to_string(k) +
                   "\n    Length: 0\n    ReplacementText: y\n";
    // Items whose keys start on the line after their dash, which no cut
    // falls before: the first piece holds more items than its lines that
    // start "  - " tell, and more than the room made from their count.
    std::string dashAlone = "MainSourceFile: m\nReplacements:\n";
    for (int k = 0; k < 40; ++k)
      dashAlone += std::string(k % 20 ? "  -\n    " : "  - ") + "FilePath: a\n    Offset: " +
                   std::to_string(k) + "\n    Length: 0\n    ReplacementText: y\n";
    const std::string texts[] = {diagnostics,
                                 replacements,
                                 mutate(diagnostics, rng),
                                 mutate(replacements, rng),
                                 hideItemInScalar(diagnostics, rng),
                                 hideItemInScalar(replacements, rng),
                                 // The other kind's key far from the head.
                                 diagnostics + "Replacements: []\n",
                                 replacements + "Diagnostics:\n  - x: 1\n",
                                 hiddenKey,
                                 longFirst,
                                 dashAlone};
    for (const std::string& text : texts) {
      std::string path = dir.write("d.yaml", text);
      patchfold::DecodedDocuments whole;
      {
        patchfold::FixConflictOrigin origin(path);
        whole = patchfold::decodeDescriptionFile(text);
      }
      size_t documents = (whole.Replacements ? 1 : 0) + (whole.Diagnostics ? 1 : 0);
      std::string expected = describe(whole) + "documents: " + std::to_string(documents) +
                             ", removable: " + (documents ? "1" : "0") + "\n";
      for (size_t window : {size_t(16), size_t(48), size_t(200)})
        for (unsigned threads : {1u, 3u})
          EXPECT_EQ(collectInWindows(path, window, threads), expected)
              << "windows of " << window << " on " << threads << " threads, of\n---8<---\n"
              << text << "---8<---";
      if (HasFailure()) return;
    }
  }
}

// Text that ends where an unreadable page begins, so that a read of any byte
// past its end faults, whatever the sanitizer sees.
class TextAtPageEnd {
 public:
  TextAtPageEnd() {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = static_cast<char*>(memory);
    if (::mprotect(memory_ + page_, page_, PROT_NONE) != 0) {
      ::munmap(memory_, 2 * page_);
      memory_ = nullptr;
    }
  }
  ~TextAtPageEnd() {
    if (memory_) ::munmap(memory_, 2 * page_);
  }
  bool ready() const { return memory_ != nullptr; }
  // `text` (at most a page) copied so that its last byte is the page's last.
  std::string_view place(const std::string& text) {
    char* at = memory_ + page_ - text.size();
    std::memcpy(at, text.data(), text.size());
    return std::string_view(at, text.size());
  }

 private:
  size_t page_ = 0;
  char* memory_ = nullptr;
};

// Lines and keys met before are compared with the text in blocks: where a
// guess stands near the end of the text, at every distance from it and at
// every length across the blocks, the compare reads nothing past the end,
// and the text decodes there as it does elsewhere, whole and in pieces.
TEST(EventDecodingTest, GuessesNearTheEndOfTheTextReadNothingPastIt) {
  TextAtPageEnd page;
  ASSERT_TRUE(page.ready());
  for (size_t length = 1; length <= 100; ++length) {
    const std::string value(length, 'v');
    const std::string body =
        "MainSourceFile: m\nReplacements:\n  - FilePath: '/src/a.h'\n"
        "    Offset: 10\n    Length: 1\n    ReplacementText: " + value;
    // Met once, so that its lines and the order of its keys are guessed.
    std::string seen = body + "\n  - FilePath: '/src/a.h'\n    Offset: 11\n"
                              "    Length: 1\n    ReplacementText: " + value + "\n";
    ReplacementsDocument warm;
    ASSERT_TRUE(patchfold::decodeFromEvents(seen, warm)) << seen;
    std::vector<std::string> endings = {"", "\n", "\r\n", " # c", "\n    Length:",
                                        "\n    ReplacementText:", "\n  - FilePath:"};
    for (size_t blank = 2; blank <= 40; ++blank) endings.push_back(std::string(blank, '\n'));
    for (const std::string& ending : endings) {
      const std::string text = body + ending;
      SCOPED_TRACE(text);
      ReplacementsDocument elsewhere, there;
      bool taken = patchfold::decodeFromEvents(text, elsewhere);
      std::string_view placed = page.place(text);
      EXPECT_EQ(patchfold::decodeFromEvents(placed, there), taken);
      if (taken) {
        EXPECT_EQ(describe(there), describe(elsewhere));
      }
      EXPECT_EQ(describe(patchfold::decodeDescriptionFileInPieces(placed, 2)),
                describe(patchfold::decodeDescriptionFile(text)));
    }
    if (HasFailure()) return;
  }
}

}  // namespace
