/*
 * Parses YAML texts into trees of nodes and checks their shape, decoded text, source positions and
 * failure messages. The parse goes through one of two helpers: one expects a stream and hands it
 * back, the other expects a failure and hands back its message. Trees are then compared either as
 * one printed outline or node by node. Nodes are reached through raw pointers taken from the
 * stream, so a test keeps the stream in scope while it looks at them. Later tests cover bytes
 * outside UTF-8, document limits, nesting depth and large mappings.
 */
#include "platform/voln/yaml_tree.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using voln::yaml::Node;
using voln::yaml::Reader;
using voln::yaml::Stream;

// One line per node, children indented under their container:
//   mapping 1:1
//     scalar 1:1 plain "key"
std::string describe(const Node* root) {
  std::string out;
  // An explicit stack instead of recursion, so a deep tree costs heap memory rather than call
  // stack.
  std::vector<std::pair<const Node*, unsigned>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    out.append(2 * depth, ' ');
    std::string at =
        std::to_string(node->Line) + ":" + std::to_string(node->Column);
    switch (node->NodeKind) {
      case Node::Kind::Scalar:
        out += "scalar " + at + (node->Plain ? " plain" : " quoted") + " \"" +
               std::string(node->Text) + "\"\n";
        break;
      case Node::Kind::Mapping:
        out += "mapping " + at + "\n";
        // The stack pops last in, first out, so entries are pushed from last to first, and the
        // value before its key. For {a: 1, b: 2} the pushes are 2, b, 1, a and the output reads a,
        // 1, b, 2. Testing i before decrementing it lets the unsigned count reach zero without
        // wrapping, which also covers an empty container.
        for (unsigned i = node->EntryCount; i-- > 0;) {
          pending.push_back({node->Entries[i].Value, depth + 1});
          pending.push_back({node->Entries[i].Key, depth + 1});
        }
        break;
      case Node::Kind::Sequence:
        out += "sequence " + at + "\n";
        for (unsigned i = node->ItemCount; i-- > 0;)
          pending.push_back({node->Items[i], depth + 1});
        break;
    }
  }
  return out;
}

// A failed parse is recorded without ending the test, and the null result is what tells the
// caller; callers assert on it before using the stream. With max at 0 the number of documents is
// not limited.
std::unique_ptr<Stream> parseOk(std::string_view text, unsigned max = 0) {
  voln::Expected<std::unique_ptr<Stream>> parsed = Stream::parse(text, max);
  if (!parsed) {
    ADD_FAILURE() << "parse failed: " << voln::toString(parsed.takeError());
    return nullptr;
  }
  // The explicit move is needed because a unique_ptr cannot be copied and the dereferenced result
  // is not moved implicitly on return.
  return std::move(*parsed);
}

// The failure text, or "" (and a test failure) when the parse succeeded.
std::string parseFailure(std::string_view text, unsigned max = 0) {
  voln::Expected<std::unique_ptr<Stream>> parsed = Stream::parse(text, max);
  if (parsed) {
    ADD_FAILURE() << "parse succeeded: " << text;
    return "";
  }
  return voln::toString(parsed.takeError());
}

TEST(YamlTreeTest, BlockMappingNodesCarryTheirPositions) {
  std::unique_ptr<Stream> stream = parseOk(
      "---\n"
      "MainSourceFile: /src/cart.cpp\n"
      "Replacements:\n"
      "  - FilePath: 'a.h'\n"
      "    Offset:   207\n"
      "  - []\n"
      "...\n");
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->documents().size(), 1u);
  EXPECT_EQ(describe(stream->documents()[0]),
            "mapping 2:1\n"
            "  scalar 2:1 plain \"MainSourceFile\"\n"
            "  scalar 2:17 plain \"/src/cart.cpp\"\n"
            "  scalar 3:1 plain \"Replacements\"\n"
            "  sequence 4:3\n"
            "    mapping 4:5\n"
            "      scalar 4:5 plain \"FilePath\"\n"
            "      scalar 4:15 quoted \"a.h\"\n"
            "      scalar 5:5 plain \"Offset\"\n"
            "      scalar 5:15 plain \"207\"\n"
            "    sequence 6:5\n");
}

// A flow collection sits at its opening bracket, so its first key or item is one column further
// on: the inner mapping is at 26 and its key c at 27. In a block mapping the two positions
// coincide.
TEST(YamlTreeTest, FlowCollectionsNest) {
  std::unique_ptr<Stream> stream =
      parseOk("{a: [x, 'y', [], {}], b: {c: d}}\n");
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->documents().size(), 1u);
  EXPECT_EQ(describe(stream->documents()[0]),
            "mapping 1:1\n"
            "  scalar 1:2 plain \"a\"\n"
            "  sequence 1:5\n"
            "    scalar 1:6 plain \"x\"\n"
            "    scalar 1:9 quoted \"y\"\n"
            "    sequence 1:14\n"
            "    mapping 1:18\n"
            "  scalar 1:23 plain \"b\"\n"
            "  mapping 1:26\n"
            "    scalar 1:27 plain \"c\"\n"
            "    scalar 1:30 plain \"d\"\n");
}

struct ScalarCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // characters gtest accepts in names.
  const char* name;
  const char* yaml;  // the value of key "k"
  const char* text;
  // True only for unquoted flow text. Block scalars written with | or > count as not plain, just
  // like quoted ones.
  bool plain;
};

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }

class YamlScalarTest : public testing::TestWithParam<ScalarCase> {};

TEST_P(YamlScalarTest, TextIsDecoded) {
  const ScalarCase& c = GetParam();
  // The concatenated text is a temporary that is gone after this statement, so the checks below
  // rely on the stream not pointing into its input.
  std::unique_ptr<Stream> stream = parseOk(std::string("k: ") + c.yaml);
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->documents().size(), 1u);
  const Node* root = stream->documents()[0];
  ASSERT_EQ(root->NodeKind, Node::Kind::Mapping);
  ASSERT_EQ(root->EntryCount, 1u);
  const Node* value = root->Entries[0].Value;
  ASSERT_EQ(value->NodeKind, Node::Kind::Scalar);
  // The expected text is a C string and ends at its first NUL, so a case with an embedded NUL
  // cannot be expressed in this table.
  EXPECT_EQ(value->Text, c.text);
  EXPECT_EQ(value->Plain, c.plain);
}

// The block scalar cases differ in their final line breaks: clip keeps one, strip none, and keep
// retains the blank lines too. Folding turns a single break into a space and a blank line into one
// newline, so "one", "two", a blank line and "three" give "one two\nthree". With the indicator 2,
// a line indented by three spaces keeps one of them.
INSTANTIATE_TEST_SUITE_P(
    Forms, YamlScalarTest,
    testing::Values(
        ScalarCase{"SingleQuotedFoldsLines", "'one\n  two'\n", "one two", false},
        ScalarCase{"SingleQuotedBlankLineIsNewline", "'one\n\n  two'\n",
                   "one\ntwo", false},
        ScalarCase{"SingleQuotedDoubledQuote", "'it''s'\n", "it's", false},
        ScalarCase{"SingleQuotedKeepsBackslash", "'a\\nb'\n", "a\\nb", false},
        ScalarCase{"DoubleQuotedEscapes",
                   "\"a\\nb\\tc\\x41\\u00e9\\\\ \\\"\"\n",
                   "a\nb\tcA\xc3\xa9\\ \"", false},
        ScalarCase{"DoubleQuotedEscapedLineBreak", "\"one \\\n   two\"\n",
                   "one two", false},
        ScalarCase{"DoubleQuotedFoldsLines", "\"one\n  two\"\n", "one two",
                   false},
        ScalarCase{"LiteralClip", "|\n  a\n  b\n\n", "a\nb\n", false},
        ScalarCase{"LiteralStrip", "|-\n  a\n  b\n\n", "a\nb", false},
        ScalarCase{"LiteralKeep", "|+\n  a\n  b\n\n", "a\nb\n\n", false},
        ScalarCase{"LiteralIndentationIndicator", "|2\n   a\n", " a\n", false},
        ScalarCase{"FoldedClip", ">\n  a\n  b\n\n  c\n", "a b\nc\n", false},
        ScalarCase{"FoldedStrip", ">-\n  a\n  b\n", "a b", false},
        ScalarCase{"FoldedKeep", ">+\n  a\n\n", "a\n\n", false},
        ScalarCase{"FoldedKeepsMoreIndentedLines", ">\n  a\n    b\n  c\n",
                   "a\n  b\nc\n", false},
        ScalarCase{"PlainMultiLine", "one\n  two\n\n  three\n", "one two\nthree",
                   true},
        ScalarCase{"PlainStopsAtComment", "a b # note\n", "a b", true},
        ScalarCase{"PlainEmpty", "\n", "", true},
        ScalarCase{"PlainTildeIsText", "~\n", "~", true},
        ScalarCase{"QuotedEmpty", "''\n", "", false},
        ScalarCase{"TagIsIgnored", "!!str 12\n", "12", true},
        ScalarCase{"LocalTagIsIgnored", "!thing 'x'\n", "x", false}),
    [](const testing::TestParamInfo<ScalarCase>& info) {
      return std::string(info.param.name);
    });

// The tag's text is dropped, but the node's position starts at the tag: the outer mapping is at
// 1:1 although its brace is at column 7, and the sequence is at 11, not at its bracket at 17.
TEST(YamlTreeTest, TagsOnCollectionsAreIgnored) {
  std::unique_ptr<Stream> stream = parseOk("!!map {a: !!seq [b]}\n");
  ASSERT_TRUE(stream);
  EXPECT_EQ(describe(stream->documents()[0]),
            "mapping 1:1\n"
            "  scalar 1:8 plain \"a\"\n"
            "  sequence 1:11\n"
            "    scalar 1:18 plain \"b\"\n");
}

TEST(YamlTreeTest, RefusedInputFailsWithPosition) {
  struct Case {
    const char* yaml;
    const char* failure;
  };
  // A repeated key is reported where it occurs again, not where it was first seen, and keys are
  // compared by decoded text, so 'a' and a collide. In the long flow mapping both k3 and k1
  // repeat; the one that comes first in the text is reported, k3 at column 68.
  const Case cases[] = {
      {"a: &x 1\n", "1:4: anchors and aliases are not supported"},
      {"a: 1\nb: *x\n", "2:4: anchors and aliases are not supported"},
      {"a: &m {b: 1}\n", "1:4: anchors and aliases are not supported"},
      {"- &s [1]\n", "1:3: anchors and aliases are not supported"},
      {"a: 1\nb: 2\na: 3\n", "3:1: repeated key 'a'"},
      {"'a': 1\na: 2\n", "2:1: repeated key 'a'"},
      {"x: {k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9,"
       " k3: 10, k1: 11}\n",
       "1:68: repeated key 'k3'"},
      {"? [a]\n: b\n", "1:3: a mapping key must be a scalar"},
      {"{a: 1, {b: 2}: 3}\n", "1:8: a mapping key must be a scalar"},
      {"a: 'open\n", "2:1: found unexpected end of stream (while scanning a "
                     "quoted scalar started at 1:4)"},
      {"a: b: c\n", "1:5: mapping values are not allowed in this context"},
      {"a:\n\t- b\n", "2:1: found character that cannot start any token "
                      "(while scanning for the next token started at 2:1)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseFailure(c.yaml), c.failure) << c.yaml;
}

TEST(YamlTreeTest, BytesThatAreNoUtf8TextAreKeptExactly) {
  // Latin-1 source text, control characters, a NUL, and a private-use code
  // point of the kind used to carry such bytes through the parser.
  const std::string texts[] = {"caf\xe9", "\x01\x7f", std::string("a\0b", 3),
                               "\xf4\x8f\xbd\x81", "\xc3\xa9\xff\xfe"};
  for (const std::string& text : texts) {
    // The same bytes go through single-quoted, double-quoted, plain and literal style. The x in
    // front gives the plain scalar an ordinary first character whatever the bytes are.
    for (const std::string& yaml :
         {"k: '" + text + "'\n", "k: \"" + text + "\"\n", "k: x" + text + "\n",
          "k: |\n  " + text + "\n"}) {
      std::unique_ptr<Stream> stream = parseOk(yaml);
      ASSERT_TRUE(stream) << yaml;
      std::string_view value = stream->documents()[0]->Entries[0].Value->Text;
      // Index 3 is the first character after "k: ", which identifies the style in use.
      std::string expected = yaml[3] == 'x' ? "x" + text : text;
      // A literal block without a chomping sign keeps its final line break.
      if (yaml[3] == '|') expected += "\n";
      EXPECT_EQ(value, expected) << yaml;
    }
  }
}

// Carrying bytes that are no UTF-8 text through libyaml must not change
// what anything else in the text decodes to: an escape or a literal
// character gives the same code point whether or not the text also holds
// such a byte, whatever code points it names.
TEST(YamlTreeTest, EscapesDecodeAlikeWhateverElseTheTextHolds) {
  const std::string top = "\xf4\x8f\xbd\x81";        // U+10FF41
  const std::string below = "\xf4\x8f\xbb\x81";      // U+10FEC1
  std::string manyEscapes, manyDecoded;
  // Builds 15 escapes, one for each block from 0x10FF down to 0x10F1, together with their UTF-8
  // form. For 0x10FF the code point is U+10FF41: the second byte is 0x80 | 0x0F = 0x8F, the third
  // 0x80 | 0x3D = 0xBD, and the last stays 0x81 because the low six bits do not change.
  for (int block = 0x10FF; block > 0x10F0; --block) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\U%08X", block << 8 | 0x41);
    manyEscapes += escape;
    manyDecoded += "\xf4";
    manyDecoded += static_cast<char>(0x80 | (block >> 4 & 0x3F));
    manyDecoded += static_cast<char>(0x80 | ((block & 0xF) << 2 | 1));
    manyDecoded += "\x81";
  }
  struct Case {
    std::string Quoted;  // a double-quoted scalar's content
    std::string Decoded;
  };
  const Case cases[] = {
      {"\\U0010FF41", top},
      {"\\U0010ff41" + top + "\\U0010FEC1", top + top + below},
      {top + below, top + below},
      {manyEscapes, manyDecoded},
  };
  for (const Case& c : cases) {
    // The expected result differs between the two rounds only by the raw bytes themselves, on both
    // sides of the case's content and alone in the second entry.
    for (const std::string& raw : {std::string(), std::string("\xff\x01", 2)}) {
      std::string yaml = "k: \"" + raw + c.Quoted + raw + "\"\nl: '" + raw + "'\n";
      SCOPED_TRACE(yaml);
      // Both readers must give the same text. The parse is called directly here because the
      // helpers offer no choice of reader.
      for (Reader reader : {Reader::FastPathFirst, Reader::LibyamlOnly}) {
        auto stream = Stream::parse(yaml, 0, reader);
        ASSERT_TRUE(static_cast<bool>(stream)) << voln::toString(stream.takeError());
        const auto& entries = (*stream)->documents()[0]->Entries;
        EXPECT_EQ(entries[0].Value->Text, raw + c.Decoded + raw);
        EXPECT_EQ(entries[1].Value->Text, raw);
      }
    }
  }
}

// Keys need to be unique only within one mapping: siblings in a sequence and a mapping nested
// under the same key may use the name again.
TEST(YamlTreeTest, RepeatedKeysInSeparateMappingsAreFine) {
  for (const char* text : {"- a: 1\n- a: 2\n", "a: {a: {a: 1}}\n"}) {
    std::unique_ptr<Stream> stream = parseOk(text);
    EXPECT_TRUE(stream) << text;
  }
}

TEST(YamlTreeTest, DocumentsAreCountedAndLimited) {
  const std::string two = "---\na: 1\n---\nb: 2\n";
  std::unique_ptr<Stream> all = parseOk(two);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->documents().size(), 2u);
  EXPECT_EQ(all->documents()[1]->Entries[0].Key->Text, "b");
  // Lines are counted through the whole text and do not restart with a new document.
  EXPECT_EQ(all->documents()[1]->Line, 4u);

  std::unique_ptr<Stream> first = parseOk(two, 1);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->documents().size(), 1u);
  EXPECT_EQ(first->documents()[0]->Entries[0].Key->Text, "a");

  // Nothing after the first document is read when one is enough.
  const std::string garbage = "a: 1\n...\n]]] : {{ 'x\n";
  EXPECT_EQ(parseOk(garbage, 1)->documents().size(), 1u);
  EXPECT_NE(parseFailure(garbage, 0), "");
  // The limit also has to hold when what follows the first document could not be decoded at all,
  // whether that document is closed by its end marker or by the start of the next.
  for (const char* badBytes : {"a: 1\n...\n\x01\n", "a: 1\n---\n\xff\n"}) {
    std::unique_ptr<Stream> stream = parseOk(badBytes, 1);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->documents().size(), 1u);
  }
  // The limit does not excuse an error inside the first document: its bracket is still open when
  // the next marker arrives.
  EXPECT_NE(parseFailure("---\na: [1\n---\nb: 2\n", 1), "");
}

TEST(YamlTreeTest, EmptyAndCommentOnlyTextsHoldNoDocument) {
  for (const char* text : {"", "# only a comment\n", "\n\n"}) {
    std::unique_ptr<Stream> stream = parseOk(text);
    ASSERT_TRUE(stream) << text;
    EXPECT_TRUE(stream->documents().empty()) << text;
  }
  // A document marker without content is one empty plain scalar.
  std::unique_ptr<Stream> marker = parseOk("---\n");
  ASSERT_TRUE(marker);
  ASSERT_EQ(marker->documents().size(), 1u);
  EXPECT_EQ(describe(marker->documents()[0]), "scalar 2:1 plain \"\"\n");
}

TEST(YamlTreeTest, NestingIsLimited) {
  constexpr unsigned kHuge = 100000;
  const std::string refused =
      "nesting deeper than 1000 levels is not supported";
  struct Case {
    std::string yaml;
    std::string failure;
  };
  // The failure points at the opening of level 1001, so its column is 1000 times the width of one
  // level plus 1: 1001 for "[", 4001 for "{a: " and 2001 for "- ". Apart from the second, the flow
  // texts are never closed, yet the depth is what gets reported.
  const Case cases[] = {
      {std::string(kHuge, '['), "1:1001: " + refused},
      {std::string(kHuge, '[') + "x" + std::string(kHuge, ']'),
       "1:1001: " + refused},
      {[&] {
         std::string flow;
         for (unsigned i = 0; i < kHuge; ++i) flow += "{a: ";
         return flow;
       }(),
       "1:4001: " + refused},
      {[&] {
         std::string block;
         for (unsigned i = 0; i < kHuge; ++i) block += "- ";
         return block + "x\n";
       }(),
       "1:2001: " + refused},
  };
  // Only the start of the text is printed on a mismatch, as the whole would run to 100000 levels.
  for (const Case& c : cases)
    EXPECT_EQ(parseFailure(c.yaml), c.failure) << c.yaml.substr(0, 20);
}

// The counterpart of the limit test: exactly 1000 levels are accepted. Bracket number n is at
// column n, so the scalar inside them is at 1001.
TEST(YamlTreeTest, DeepestAllowedNestingBuildsTheWholeTree) {
  constexpr unsigned kDepth = 1000;
  std::unique_ptr<Stream> stream = parseOk(
      std::string(kDepth, '[') + "x" + std::string(kDepth, ']') + "\n");
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->documents().size(), 1u);
  const Node* node = stream->documents()[0];
  unsigned depth = 0;
  while (node->NodeKind == Node::Kind::Sequence) {
    // Must be an assertion that ends the test, since the step below reads the first item.
    ASSERT_EQ(node->ItemCount, 1u);
    EXPECT_EQ(node->Column, depth + 1);
    node = node->Items[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(node->Text, "x");
  EXPECT_EQ(node->Column, kDepth + 1);
}

TEST(YamlTreeTest, LargeMappingsKeepEveryEntryInOrder) {
  // Enough nodes to spread over several arena blocks, and a mapping large
  // enough for the sorted repeated-key check.
  constexpr unsigned kCount = 50000;
  std::string text;
  for (unsigned i = 0; i < kCount; ++i)
    text += "key" + std::to_string(i) + ": [" + std::to_string(i) + "]\n";
  std::unique_ptr<Stream> stream = parseOk(text);
  ASSERT_TRUE(stream);
  const Node* root = stream->documents()[0];
  ASSERT_EQ(root->EntryCount, kCount);
  // Checks a sample of 51 entries, from 0 to 49850, spread over the mapping. With one entry per
  // line, entry i is on line i + 1.
  for (unsigned i = 0; i < kCount; i += 997) {
    EXPECT_EQ(root->Entries[i].Key->Text, "key" + std::to_string(i));
    EXPECT_EQ(root->Entries[i].Key->Line, i + 1);
    ASSERT_EQ(root->Entries[i].Value->ItemCount, 1u);
    EXPECT_EQ(root->Entries[i].Value->Items[0]->Text, std::to_string(i));
  }
  EXPECT_EQ(parseFailure(text + "key17: again\n"),
            std::to_string(kCount + 1) + ":1: repeated key 'key17'");
}

}  // namespace
