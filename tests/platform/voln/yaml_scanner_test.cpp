// The fast path against libyaml: for every input, the same trees (node kinds,
// positions, quoting, texts) or the same failure. Inputs: the fuzz seed
// corpus and the demo's description files, tricky cases, generated documents
// in the fast path's subset and mutations of all of them.
#include "platform/voln/yaml_scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/voln/yaml_tree.h"

namespace {

using voln::yaml::Node;
using voln::yaml::Reader;
using voln::yaml::Stream;

// Writes one line per node and recurses with a greater depth, so two trees give the same string
// only if kinds, positions, quoting and texts agree. The text's size comes before the text itself:
// a plain `ab` ends in `plain 2 [ab]`, and a scalar holding line breaks or brackets can't pass for
// other nodes.
void describe(const Node* node, unsigned depth, std::string& out) {
  out.append(2 * depth, ' ');
  out += std::to_string(node->Line) + ":" + std::to_string(node->Column) + " ";
  switch (node->NodeKind) {
    case Node::Kind::Scalar:
      out += node->Plain ? "plain " : "quoted ";
      out += std::to_string(node->Text.size()) + " [";
      out += node->Text;
      out += "]\n";
      return;
    case Node::Kind::Mapping:
      out += "mapping\n";
      // Key and value stand at the same depth, so the order of the lines alone tells them apart:
      // key first, then its value.
      for (unsigned i = 0; i < node->EntryCount; ++i) {
        describe(node->Entries[i].Key, depth + 1, out);
        describe(node->Entries[i].Value, depth + 1, out);
      }
      return;
    case Node::Kind::Sequence:
      out += "sequence\n";
      for (unsigned i = 0; i < node->ItemCount; ++i)
        describe(node->Items[i], depth + 1, out);
      return;
  }
}

// What a parse of `text` gives: every document's tree, or the failure text.
std::string outcome(std::string_view text, unsigned maxDocuments,
                    Reader reader) {
  voln::Expected<std::unique_ptr<Stream>> parsed =
      Stream::parse(text, maxDocuments, reader);
  // The failure's text becomes part of the outcome, so the two readers have to agree on the
  // message as well, not just on the fact that parsing failed.
  if (!parsed) return "failure " + voln::toString(parsed.takeError());
  std::string out;
  // The `document` line per root keeps document boundaries visible. A stream without documents
  // gives an empty string, which still differs from any failure.
  for (const Node* root : (*parsed)->documents()) {
    out += "document\n";
    describe(root, 1, out);
  }
  return out;
}

// Calls the scanner directly, with no libyaml behind it, and drops the tree it builds. The result
// is only whether the scanner accepted the text; a limit of 0 means all documents.
bool fastPathTakes(std::string_view text, unsigned maxDocuments = 0) {
  voln::yaml::TreeBuilder builder(text.size());
  return voln::yaml::scanBlockDocuments(text, maxDocuments, builder);
}

// Both readers agree on `text`, for all documents and for the first alone.
void expectSameOutcome(std::string_view text) {
  // The two limits can give different outcomes for one text: with 1, malformed content after the
  // first document's end need not be reached.
  for (unsigned maxDocuments : {0u, 1u}) {
    std::string fast = outcome(text, maxDocuments, Reader::FastPathFirst);
    std::string reference = outcome(text, maxDocuments, Reader::LibyamlOnly);
    // A failed ASSERT here returns from this helper only, not from the test. Callers that loop
    // over many texts check HasFatalFailure() to stop at the first bad one.
    ASSERT_EQ(fast, reference)
        << "max " << maxDocuments << ", text:\n---8<---\n" << text
        << "\n---8<---";
  }
}

// The first document's root holds `key`, as libyaml reads it.
bool rootHolds(std::string_view text, std::string_view key) {
  // LibyamlOnly keeps this answer independent of the fast path, so it can serve as the reference
  // for rootMayHoldKey.
  voln::Expected<std::unique_ptr<Stream>> parsed =
      Stream::parse(text, 1, Reader::LibyamlOnly);
  // Text that fails to parse counts as holding no key, so either answer of the root look is
  // accepted for it.
  if (!parsed) {
    voln::consumeError(parsed.takeError());
    return false;
  }
  if ((*parsed)->documents().empty()) return false;
  const Node* root = (*parsed)->documents().front();
  if (root->NodeKind != Node::Kind::Mapping) return false;
  // Compares the decoded text of the key, so a key written with quotes or escapes counts like the
  // plain spelling.
  for (unsigned i = 0; i < root->EntryCount; ++i)
    if (root->Entries[i].Key->Text == key) return true;
  return false;
}

// The look at root keys may say "maybe" freely, "no" only when it is so.
void expectSoundRootLook(std::string_view text) {
  // Checks one direction only: a "no" must be true, while a "maybe" passes unchecked. A look that
  // said "maybe" to everything would pass here; RootLookSeesThroughAnalyserDocuments demands real
  // "no" answers.
  for (std::string_view key : {"Replacements", "Diagnostics"}) {
    if (!voln::yaml::rootMayHoldKey(text, key)) {
      ASSERT_FALSE(rootHolds(text, key))
          << "key " << key << ", text:\n---8<---\n" << text << "\n---8<---";
    }
  }
}

// Reads every entry of three source directories into memory. The paths start at
// PATCHFOLD_SOURCE_DIR, so the working directory doesn't matter, and a missing directory throws
// instead of giving fewer texts.
std::vector<std::string> seedCorpus() {
  std::vector<std::string> texts;
  namespace fs = std::filesystem;
  for (const char* dir : {"tests/fuzz/corpus/documents",
                          "tests/fuzz/corpus/style", "examples/demo/build"}) {
    // The order of directory entries is unspecified, so callers can't rely on which text comes
    // first.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(PATCHFOLD_SOURCE_DIR) / dir)) {
      // Binary mode keeps CRLF and other bytes as they are on disk; translated line ends would
      // hide differences in positions.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      texts.push_back(content.str());
    }
  }
  return texts;
}

// Documents in the fast path's subset, in the many shapes analysers and
// people write them: indentation widths, indentless and compact sequences,
// quoting styles and escapes, comments, blank lines, markers, CRLF, wide
// characters, empty values, several documents.
class DocumentGenerator {
 public:
  // One seed gives one sequence of documents with a given standard library. The distributions'
  // algorithm is left to the library, so another one may draw other documents.
  explicit DocumentGenerator(unsigned seed) : rng_(seed) {}

  // Draws the line end, indentation step and sequence style first, since mapping() and sequence()
  // read them throughout the stream. Then come an optional comment and one to three documents,
  // each a root mapping or, in one of ten, a root sequence.
  std::string stream() {
    newline_ = chance(15) ? "\r\n" : "\n";
    // From 1 to 4 columns. A step of 0 would put a nested mapping at its parent's column, where
    // its keys would read as the parent's.
    step_ = 1 + pick(4);
    indentless_ = chance(40);
    std::string out;
    if (chance(20)) comment(out, pick(3));
    unsigned documents = chance(15) ? 2 + pick(2) : 1;
    for (unsigned d = 0; d < documents; ++d) {
      // From the second document on the marker is needed to separate it from the one before; the
      // first has it in 60 of 100 streams.
      if (d > 0 || chance(60)) {
        out += "---";
        if (chance(15)) out += "  # start";
        out += newline_;
      }
      if (chance(10)) {
        sequence(out, 0, 0, false);
      } else {
        // Now and then the whole root mapping is indented by two columns, which is valid as long
        // as its keys share that column.
        mapping(out, chance(5) ? 2 : 0, 0, false);
      }
      if (chance(40)) out += "..." + newline_;
    }
    if (chance(10)) comment(out, 0);
    return out;
  }

 private:
  // Uniform over 0 to n - 1. `n` must not be 0, as n - 1 would wrap to the largest unsigned value.
  unsigned pick(unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_);
  }
  bool chance(unsigned percent) { return pick(100) < percent; }
  std::string spaces(unsigned n) { return std::string(n, ' '); }

  // Puts quotes, a dash and a two-byte character in the comment, which a scanner must skip without
  // reading them as syntax.
  void comment(std::string& out, unsigned column) {
    out += spaces(column) + "# note: 'x' \"y\" - z \xc3\xa9" + newline_;
  }

  // Joins one to three words on one line. A word that would change meaning where it stands is
  // replaced by `w` and its index: `[y]` followed by `42` becomes `w0 42`.
  std::string plainText(bool flow) {
    static const std::vector<std::string> words = {
        "a", "value", "FilePath", "/home/dev/src/cart.cpp", "42", "0", "-1",
        "x.y", "a:b", "C++", "total_count", "~", "null", "true", "a#b",
        "(x)", "<y>", "\xc3\xa9t\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
        "=", "a-b", "?x", ".hidden", "{x}", "[y]", "p,q"};
    std::string text;
    unsigned count = 1 + pick(3);
    for (unsigned i = 0; i < count; ++i) {
      std::string word = words[pick(static_cast<unsigned>(words.size()))];
      // Inside brackets a comma or bracket would end the item, so words with any of these
      // characters are replaced there, wherever they stand in the scalar.
      bool badInFlow = word.find_first_of(":,[]{}#?") != std::string::npos;
      // A brace or bracket opens a flow collection only at the start of a scalar; as a later word,
      // as in `a {x}`, it is ordinary text in block context.
      bool badStart = i == 0 && (word[0] == '{' || word[0] == '[');
      if ((flow && badInFlow) || badStart) word = std::string("w").append(std::to_string(i));
      if (i > 0) text += chance(20) ? "  " : " ";
      text += word;
    }
    return text;
  }

  // Zero to three parts between single quotes, so `''` occurs too. A quote inside appears only
  // doubled, the one escape this style has; `\n` stays a backslash and a letter.
  std::string singleQuoted() {
    static const std::vector<std::string> parts = {
        "it''s", "a: b", " # not a comment", "\"", "\\n", "", "tab\there",
        "[x]", "\xc3\xa9", "- dash", "  lead", "trail  "};
    std::string text = "'";
    // `n` is drawn once, before the loop. A draw in the condition would be repeated on each turn.
    for (unsigned i = 0, n = pick(4); i < n; ++i)
      text += parts[pick(static_cast<unsigned>(parts.size()))];
    return text + "'";
  }

  // Each part is a complete escape or harmless text, so no joining of parts can make a broken
  // escape. Cut-off ones come from mutate() instead.
  std::string doubleQuoted() {
    static const std::vector<std::string> parts = {
        "\\n", "\\t", "\\\\", "\\\"", "\\x41", "\\u00e9", "\\U0001F600",
        "\\0", "\\/", "\\ ", "\\e", "\\N", "\\_", "\\L", "\\P", "plain",
        "a: b # c", "'", "\xe4\xb8\xad", "\t"};
    std::string text = "\"";
    for (unsigned i = 0, n = pick(4); i < n; ++i)
      text += parts[pick(static_cast<unsigned>(parts.size()))];
    return text + "\"";
  }

  // Half of the draws, 2 and 3, give plain text; each quoted style gets a quarter.
  std::string scalar(bool flow) {
    switch (pick(4)) {
      case 0: return singleQuoted();
      case 1: return doubleQuoted();
      default: return plainText(flow);
    }
  }

  // Draws until the name is new to the mapping. `used` stores the name before quoting, so `k` and
  // `'k'` count as the same key; a repeated key would make the fast path refuse the document.
  // There are 18 base names and at most five entries in a mapping, so a free one is always left.
  std::string key(std::set<std::string>& used) {
    static const std::vector<std::string> keys = {
        "MainSourceFile", "Diagnostics", "Replacements", "DiagnosticName",
        "DiagnosticMessage", "Message", "FilePath", "FileOffset", "Offset",
        "Length", "ReplacementText", "Ranges", "Notes", "Level",
        "BuildDirectory", "k", "\xc3\xa9l\xc3\xa9ment", "with space"};
    for (;;) {
      std::string plain = keys[pick(static_cast<unsigned>(keys.size()))];
      if (chance(15)) plain += std::to_string(pick(100));
      if (used.count(plain)) continue;
      used.insert(plain);
      // Quoting needs no escaping, because no name holds a quote or a backslash.
      if (chance(10)) return "'" + plain + "'";
      if (chance(5)) return "\"" + plain + "\"";
      return plain;
    }
  }

  // Nests to at most three levels, as depths 0 and 1 may open another sequence and depth 2 may
  // not. The comma is written before each item but the first, so none trails: `[a,]` lies outside
  // the subset.
  std::string flowSequence(unsigned depth) {
    std::string out = "[";
    for (unsigned i = 0, n = pick(4); i < n; ++i) {
      if (i > 0) out += chance(20) ? " ,  " : ", ";
      out += depth < 2 && chance(15) ? flowSequence(depth + 1) : scalar(true);
    }
    return out + "]";
  }

  // A scalar or flow value on the rest of the current line.
  void inlineValue(std::string& out) {
    out += " ";
    out += chance(15) ? flowSequence(0) : scalar(false);
    // The spaces before `#` matter: directly after plain text it would belong to the value, as in
    // `a#b`.
    if (chance(10)) out += "   # trailing";
    out += newline_;
  }

  // Blank lines and comment lines take no part in indentation, so the comment's column is drawn
  // without regard to the block around it.
  void extras(std::string& out) {
    if (chance(5)) out += newline_;
    if (chance(5)) comment(out, pick(6));
  }

  // Entries at `column`; the first one's key continues the current line when
  // `compact`.
  void mapping(std::string& out, unsigned column, unsigned depth,
               bool compact) {
    // A new set for each mapping: keys must differ among siblings but may recur at other levels.
    std::set<std::string> used;
    unsigned entries = 1 + pick(depth < 3 ? 5 : 2);
    for (unsigned i = 0; i < entries; ++i) {
      if (i > 0 || !compact) out += spaces(column);
      out += key(used);
      if (chance(5)) out += "  ";
      out += ":";
      // From depth 4 on each value is inline, which bounds the recursion. Otherwise 0 to 4 give an
      // inline value, 5 an empty one, 6 and 7 a nested mapping, 8 and 9 a sequence.
      unsigned kind = depth < 4 ? pick(10) : 0;
      if (kind < 5) {
        inlineValue(out);
      } else if (kind == 5) {
        out += chance(20) ? " # empty" : "";
        out += newline_;
      } else if (kind < 8) {
        out += newline_;
        extras(out);
        mapping(out, column + step_, depth + 1, false);
      } else {
        out += newline_;
        extras(out);
        // An indentless sequence has its dashes in the column of the key that owns it, which YAML
        // allows for values of a block mapping.
        sequence(out, indentless_ ? column : column + step_, depth + 1, false);
      }
      extras(out);
    }
  }

  // Items at `column`; the first dash continues the current line when `compact`. Draws 0 to 2 give
  // an inline item, 3 to 6 a mapping starting beside the dash, 7 a sequence starting there, 8 and
  // 9 a mapping on the next line.
  void sequence(std::string& out, unsigned column, unsigned depth,
                bool compact) {
    unsigned items = 1 + pick(4);
    for (unsigned i = 0; i < items; ++i) {
      if (i > 0 || !compact) out += spaces(column);
      out += "-";
      unsigned gap = chance(10) ? 2 : 1;
      unsigned kind = depth < 4 ? pick(10) : 0;
      if (kind < 3) {
        // One space less than the gap, since inlineValue() writes a space of its own.
        out += spaces(gap - 1);
        inlineValue(out);
      } else if (kind < 7) {
        out += spaces(gap);
        // Column of the first key after the dash, where the later keys must line up: a dash at
        // column 2 with a gap of 2 puts them at 2 + 1 + 2 = 5.
        mapping(out, column + 1 + gap, depth + 1, true);
      } else if (kind == 7) {
        out += spaces(gap);
        sequence(out, column + 1 + gap, depth + 1, true);
      } else {
        out += newline_;
        mapping(out, column + step_, depth + 1, false);
      }
      extras(out);
    }
  }

  // All choices come from this one engine, so an added or removed draw changes everything
  // generated after it.
  std::mt19937 rng_;
  std::string newline_;
  unsigned step_ = 2;
  bool indentless_ = false;
};

// Applies one to three edits, each to the result of the one before. The result may be valid,
// malformed or not even UTF-8; the tests ask only that both readers treat it alike.
std::string mutate(std::string text, std::mt19937& rng) {
  // Has indicators outside the subset, unfinished escapes, lone bytes and unusual line breaks. The
  // NUL is built with a count, as a string made from a literal would end before it.
  static const std::vector<std::string> tokens = {
      " ", "\n", "\t", ":", ": ", "- ", "#", " #", "'", "\"", "[", "]", "{",
      "}", ",", "\\", "&a ", "*a", "!t ", "|", ">", "? ", "%", "\r", "\r\n",
      "\xc3\xa9", "\xe9", std::string(1, '\0'), "...", "---", "x", "  ",
      "\\x4", "\\u00", "''", "\xef\xbb\xbf", "\xc2\x85", "\xe2\x80\xa8",
      "\\U0010FF41", "\x7f"};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
    // The end of the text is a possible position too, so insertions can also append.
    std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
    switch (pick(5)) {
      case 0:
        text.erase(at, 1 + pick(4));
        break;
      case 1:
      // Two of the five draws insert, so insertion is twice as likely as each other edit.
      case 2:
        text.insert(at, tokens[pick(tokens.size())]);
        break;
      case 3:
        // Overwrites one byte with the token's first byte. For a multi-byte character that is a
        // lone lead byte, which makes invalid UTF-8. At the end of the text there is no byte to
        // replace.
        if (at < text.size()) text[at] = tokens[pick(tokens.size())][0];
        break;
      default: {
        // Shift the indentation of the line `at` falls in.
        std::size_t lineStart = text.rfind('\n', at ? at - 1 : 0);
        // No line break before `at` means it falls in the first line, which starts at 0.
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        if (pick(2))
          text.insert(lineStart, std::string(1 + pick(2), ' '));
        else if (lineStart < text.size() && text[lineStart] == ' ')
          text.erase(lineStart, 1);
      }
    }
  }
  return text;
}

TEST(YamlScannerTest, SeedCorpusReadsAlike) {
  std::vector<std::string> corpus = seedCorpus();
  // Without this an almost empty corpus would let the loop below pass having compared next to
  // nothing.
  ASSERT_GE(corpus.size(), 10u);
  unsigned taken = 0;
  for (const std::string& text : corpus) {
    expectSameOutcome(text);
    expectSoundRootLook(text);
    taken += fastPathTakes(text);
  }
  // The demo's and the corpus's plain analyser documents take the fast path.
  EXPECT_GE(taken, 5u);
}

// The first list only asks for equal outcomes, as some of its texts are refused by the fast path,
// such as those with repeated keys. The second, shorter list names texts the fast path itself must
// accept.
TEST(YamlScannerTest, TrickyCasesInTheSubsetTakeTheFastPathAndReadAlike) {
  const char* cases[] = {
      // Indentless, compact and nested sequences.
      "a:\n- b\n- c: d\n  e: f\ng: h\n",
      "- - a\n  - b\n- - - c\n",
      "- a: 1\n  b:\n  - x\n  - y\n  c: 2\n- d: 3\n",
      "-   a: 1\n    b: 2\n",
      "a:\n  -\n    b: c\n",
      // Empty values, wherever they stand.
      "a:\nb: 1\n", "a:\n", "a:   \nb:\n  c:\n", "- a:\n  b:\n",
      "a: # c\nb: 1\n",
      "x:\n  a:\ny: 1\n",
      // Keys: spacing, quoting, look-alikes.
      "a  : 1\n'b c': 2\n\"d\\te\": 3\nf:g: 4\n",
      "k: a:b\n", "k: a#b\n", "k: a # c\n", "k: 'a' # c\n",
      "k: [a, 'b', \"c\", []]\n",
      "k: [ a ,b ]\n", "k: [[a], [[b]]]\n", "k: ::x\n", "k: -x\n", "k: ?x\n",
      "k: x:\"y\"\n", "k: 'it''s'\n", "k: ''\n", "k: \"\"\n",
      "k: \"\\x41\\u00e9\\U0001F600\\N\\_\\L\\P\\0\\/\\ \\e\\\\\\\"\"\n",
      "k: 'tab\there'\n", "k: \"tab\there\"\n",
      // Positions after wide characters.
      "\xc3\xa9: [\xe4\xb8\xad, x]\n", "k: '\xf0\x9f\x98\x80' # \xc3\xa9\n",
      "- \xc3\xa9\xc3\xa9: a\n  b: c\n",
      // Line ends, comments, markers, documents.
      "a: 1\r\nb:\r\n- c\r\n", "# c\n\n---  # c\na: 1\n...\n",
      "---\na: 1\n---\nb: 2\n...\n---\nc: 3\n", "a: 1\n...\n]]] : {{ 'x\n",
      "a: 1\n---\n", "  a: 1\n  b: 2\n", "a: 1", "a: 'x'", "- a",
      "k: v\n   # deeper comment\nl: w\n", "", "# only\n", "\n\n  \n",
      // Repeated keys: the builder refuses, libyaml has the last word.
      "a: 1\na: 2\n", "- {a: 1}\n",
      // The top of the private-use planes, literal or escaped.
      "k: \"\\U0010FF41\"\n", "k: \xf4\x8f\xbd\x81\n",
  };
  for (const char* text : cases) {
    expectSameOutcome(text);
    expectSoundRootLook(text);
  }
  for (const char* text :
       {"a:\n- b\n- c: d\n  e: f\ng: h\n", "- - a\n  - b\n- - - c\n",
        "a:\nb: 1\n",
        "a  : 1\n'b c': 2\n\"d\\te\": 3\nf:g: 4\n", "k: [[a], [[b]]]\n",
        "\xc3\xa9: [\xe4\xb8\xad, x]\n", "a: 1\r\nb:\r\n- c\r\n",
        "---\na: 1\n---\nb: 2\n...\n---\nc: 3\n", "  a: 1\n  b: 2\n", "a: 1",
        // The top of the private-use planes, literal or escaped.
        "k: \"\\U0010FF41\"\n", "k: \xf4\x8f\xbd\x81\n"})
    EXPECT_TRUE(fastPathTakes(text)) << text;
  // With a limit of one document the scanner must stop at `...` and not look at the malformed line
  // after it.
  EXPECT_TRUE(fastPathTakes("a: 1\n...\n]]] : {{ 'x\n", 1));
}

TEST(YamlScannerTest, OutsideTheSubsetIsLeftToLibyaml) {
  const char* cases[] = {
      "k: |\n  a\n", "k: >\n  a\n", "k: {a: 1}\n", "{a: 1}\n", "k: &x 1\n",
      "k: *x\n", "k: !t 1\n", "%YAML 1.1\n---\nk: 1\n", "k: one\n  two\n",
      "k: 'one\n  two'\n", "k: \"one\\\n  two\"\n", "k:\n  value\n",
      "k:\t1\n", "\tk: 1\n", "\xef\xbb\xbfk: 1\n", "k: 1\rl: 2\r",
      "k: caf\xe9\n",
      "k: a\x01\n", "k: [a,]\n", "k: [a\n", "? k\n: v\n", "---\n", "- \n- a\n",
      "k: \xc2\x85\n", "k: [a: b]\n", "a: 1\n b: 2\n",
      "a:\n    b: 1\n  c: 2\n", "a: b: c\n", "- a\nb: c\n",
      "k: \"\\q\"\n",
  };
  // The list mixes valid YAML with malformed text. Either way the scanner must refuse rather than
  // guess, and the reader that tries it first must then give libyaml's tree or failure.
  for (const char* text : cases) {
    EXPECT_FALSE(fastPathTakes(text)) << text;
    expectSameOutcome(text);
    expectSoundRootLook(text);
  }
}

TEST(YamlScannerTest, GeneratedDocumentsTakeTheFastPathAndReadAlike) {
  DocumentGenerator generator(20261222);
  for (unsigned i = 0; i < 1500; ++i) {
    std::string text = generator.stream();
    // Checked before the outcomes: had the scanner refused the text, both readers would use
    // libyaml and the comparison would prove nothing.
    ASSERT_TRUE(fastPathTakes(text))
        << "text:\n---8<---\n" << text << "---8<---";
    expectSameOutcome(text);
    expectSoundRootLook(text);
    if (HasFatalFailure()) return;
  }
}

TEST(YamlScannerTest, MutatedDocumentsReadAlike) {
  std::vector<std::string> seeds = seedCorpus();
  DocumentGenerator generator(7);
  for (unsigned i = 0; i < 200; ++i) seeds.push_back(generator.stream());
  std::mt19937 rng(42);
  unsigned taken = 0, total = 0;
  for (unsigned round = 0; round < 30; ++round) {
    for (const std::string& seed : seeds) {
      // Each round starts from the original seed, not from the last mutant, so texts stay within
      // three edits of a seed.
      std::string text = mutate(seed, rng);
      expectSameOutcome(text);
      expectSoundRootLook(text);
      if (HasFatalFailure()) return;
      taken += fastPathTakes(text);
      ++total;
    }
  }
  // Many mutants stay in the subset, many leave it: both sides are exercised.
  EXPECT_GT(taken, total / 10);
  // With 6,300 mutants, for example, more than 630 and fewer than 5,670 must be taken.
  EXPECT_LT(taken, total - total / 10);
}

TEST(YamlScannerTest, RootLookSeesThroughAnalyserDocuments) {
  // `Replacements` occurs here only indented, inside a message, so the look has to tell nested
  // keys from root keys to answer "no".
  const std::string diagnostics =
      "---\nMainSourceFile: /src/a.cpp\nDiagnostics:\n"
      "  - DiagnosticName: n\n    DiagnosticMessage:\n      Message: m\n"
      "      Replacements:\n        - FilePath: a.h\n          Offset: 1\n"
      "          Length: 1\n          ReplacementText: x\n...\n";
  const std::string replacements =
      "---\nMainSourceFile: /src/a.cpp\nReplacements:\n"
      "  - FilePath: a.h\n    Offset: 1\n    Length: 1\n"
      "    ReplacementText: x\n...\n";
  EXPECT_FALSE(voln::yaml::rootMayHoldKey(diagnostics, "Replacements"));
  EXPECT_TRUE(voln::yaml::rootMayHoldKey(diagnostics, "Diagnostics"));
  EXPECT_FALSE(voln::yaml::rootMayHoldKey(replacements, "Diagnostics"));
  EXPECT_TRUE(voln::yaml::rootMayHoldKey(replacements, "Replacements"));
  // Where a root key could hide, the look says "maybe".
  for (const char* text :
       {"'Replacements': []\n", "{Replacements: []}\n", "  Replacements: []\n",
        "a: 1\rReplacements: []\r", "a: 1\xc2\x85Replacements: []\n",
        "a: 1\n\xef\xbb\xbfReplacements: []\n", "? Replacements\n: []\n",
        "--- !!map\nReplacements: []\n", "\"Repl\\x61cements\": []\n",
        "a: 1\n\"Repl\\x61cements\": []\n"})
    EXPECT_TRUE(voln::yaml::rootMayHoldKey(text, "Replacements")) << text;
}

// The look for document markers, against a plain search, with each marker
// (and near misses) put at every offset of lines long enough to cross the
// blocks the look reads at once, and cut short at every length.
TEST(YamlScannerTest, MarkerLookFindsEveryLineStartingWithAMarker) {
  // A marker counts only right after a line feed, so one on the first line or after a lone CR is
  // no match. What follows the three characters is not looked at.
  auto plain = [](std::string_view text) {
    return text.find("\n---") != std::string_view::npos ||
           text.find("\n...") != std::string_view::npos;
  };
  // 51 bytes without a marker of its own; two copies make 102 bytes around the inserted text.
  const std::string filler = "  - DiagnosticName: naming-case\n    Level: Warning\n";
  for (const char* inserted :
       {"\n---", "\n...", "\n--- x", "\n--", "\n..", "\n-.-", "\n -- -", "---", "\r---",
        "\n- --", "\n.-.", "\n\n..."}) {
    for (size_t at = 0; at <= filler.size(); ++at) {
      std::string text = filler + filler;
      text.insert(at, inserted);
      for (size_t length = 0; length <= text.size(); ++length) {
        // The rest of the text still lies in memory behind the cut. A look that read past the end
        // would find the third character of a marker cut to two, and disagree with the plain
        // search.
        std::string_view cut(text.data(), length);
        ASSERT_EQ(voln::yaml::laterLineStartsMarker(cut), plain(cut))
            << "'" << inserted << "' at " << at << ", length " << length;
      }
    }
  }
}

}  // namespace
