// How description documents decode, seen through what a run does with them.
#include <gtest/gtest.h>

#include "tests/cli/cli_tree.h"
#include "tests/support/example_documents.h"

namespace patchfold::testing {
namespace {

// Returns a copy of `text` with each occurrence of `from` replaced by `to`, working left to right.
// `from` must not be empty: an empty pattern is found at each position, the end included, so the
// loop would never finish.
std::string replaceAll(std::string text, std::string_view from,
                       std::string_view to) {
  // The search resumes behind the text just put in, so a `to` that itself contains `from` is not
  // expanded again. With "a" replaced by "aa", "ab" becomes "aab" and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A document whose "@T@" stands for the target, a file holding "0123456789\n"
// (not C or C++, so nothing is cleaned up).
struct DecodingCase {
  // Goes into the failure trace; it is how a failing row of a table is told from its neighbours.
  const char* name;
  // Held as a bare pointer, so whatever owns the characters must outlive the call to runCase, and
  // the text ends at its first NUL byte.
  const char* document;
  const char* result;  // the target's content after the run
  // The exact standard error expected, "@T@" standing for the target here too. Rows that leave it
  // out demand silence, so a refused document has to be dropped without a message.
  const char* errors = "";
};

// Writes the target and the document into a fresh tree, runs patchfold over its root and compares
// status, both output streams and the target's bytes. A new tree for each case keeps one
// document's edits from moving the offsets of the next.
void runCase(const DecodingCase& c) {
  SCOPED_TRACE(c.name);
  Tree tree;
  std::string target = tree.write("t.txt", "0123456789\n");
  // The target's full path is pasted in without any escaping. Many rows use it as a plain YAML
  // scalar, so the temporary directory's path must hold nothing that YAML reads specially.
  tree.write("d.yaml", replaceAll(c.document, "@T@", target));
  RunResult run = tree.run({tree.root()});
  // A document that fails to decode does not fail the run: the rows expecting kUnchanged pass
  // through here as well, and only the target's content shows that nothing was applied.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // Compared whole rather than searched, so an extra warning fails the case just as a missing one
  // does.
  EXPECT_EQ(run.err, replaceAll(c.errors, "@T@", target));
  EXPECT_EQ(tree.read("t.txt"), c.result);
}

// Must stay equal to what runCase and ConflictInsideOneMessage write as the target. It is the
// result for a dropped document, and also for a valid one whose replacement list is empty.
const char kUnchanged[] = "0123456789\n";

// Covers the document form with a top-level list of replacements: layouts that must decode alike,
// then missing keys and bad values, one of which is enough to drop the whole document, then the
// ways a replacement text can be spelled.
TEST(DecodingTest, ReplacementsDocuments) {
  // Offsets count bytes of the original content, whatever the order or the effect of the other
  // edits. Offset 2 with length 3 takes "234", so "abc" gives "01abc56789". In the deletions row,
  // "234" and then the original byte 7 go, leaving "015689"; counted after the first deletion,
  // offset 7 would hit the newline instead. The length 4294967296 is 2^32, one more than an
  // unsigned 32-bit number holds. In the CRLF row the block text ends in a bare "\n", the line
  // break as YAML normalises it.
  const DecodingCase cases[] = {
      {"block mapping",
       "MainSourceFile: main.cpp\n"
       "Replacements:\n"
       "  - FilePath: @T@\n"
       "    Offset: 2\n"
       "    Length: 3\n"
       "    ReplacementText: abc\n",
       "01abc56789\n"},
      {"keys in another order, document markers",
       "---\n"
       "Replacements:\n"
       "  - ReplacementText: abc\n"
       "    Length: 3\n"
       "    Offset: 2\n"
       "    FilePath: '@T@'\n"
       "MainSourceFile: main.cpp\n"
       "...\n",
       "01abc56789\n"},
      {"flow style",
       "{MainSourceFile: m, Replacements: [{FilePath: \"@T@\", Offset: 2, "
       "Length: 3, ReplacementText: abc}]}\n",
       "01abc56789\n"},
      {"two replacements, in reverse order",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 8, Length: 1, ReplacementText: E}\n"
       "  - {FilePath: @T@, Offset: 1, Length: 1, ReplacementText: B}\n",
       "0B234567E9\n"},
      {"CRLF line ends",
       "MainSourceFile: m\r\n"
       "Replacements:\r\n"
       "  - FilePath: @T@\r\n"
       "    Offset: 2\r\n"
       "    Length: 3\r\n"
       "    ReplacementText: |\r\n"
       "      abc\r\n",
       "01abc\n56789\n"},
      {"byte order mark",
       "\xef\xbb\xbfMainSourceFile: m\n"
       "Replacements: [{FilePath: @T@, Offset: 2, Length: 3, ReplacementText: abc}]\n",
       "01abc56789\n"},
      {"empty replacement list", "MainSourceFile: m\nReplacements: []\n",
       kUnchanged},
      {"only the first of two documents",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 1, ReplacementText: A}\n"
       "---\n"
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 7, Length: 1, ReplacementText: B}\n",
       "01A3456789\n"},
      {"no MainSourceFile",
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"no FilePath",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {Offset: 2, Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"no Offset",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"no Length",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, ReplacementText: A}\n",
       kUnchanged},
      {"no ReplacementText",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 1}\n",
       kUnchanged},
      {"a bad replacement spoils the good one before it",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 1, ReplacementText: A}\n"
       "  - {FilePath: @T@, Offset: x, Length: 1, ReplacementText: B}\n",
       kUnchanged},
      {"negative Offset",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: -1, Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"Offset not a number",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: two, Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"Length beyond 32 bits",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 4294967296, ReplacementText: A}\n",
       kUnchanged},
      {"Offset a sequence",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: [2], Length: 1, ReplacementText: A}\n",
       kUnchanged},
      {"not YAML", "MainSourceFile: [unclosed\n  Replacements: {:\n", kUnchanged},
      {"empty texts are deletions",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - {FilePath: @T@, Offset: 2, Length: 3, ReplacementText: ''}\n"
       "  - {FilePath: @T@, Offset: 7, Length: 1, ReplacementText: \"\"}\n",
       "015689\n"},
      {"literal block text",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - FilePath: @T@\n"
       "    Offset: 2\n"
       "    Length: 1\n"
       "    ReplacementText: |\n"
       "      first\n"
       "        second\n"
       "    \n",
       "01first\n  second\n3456789\n"},
      {"escaped and folded texts",
       "MainSourceFile: m\n"
       "Replacements:\n"
       "  - FilePath: @T@\n"
       "    Offset: 1\n"
       "    Length: 1\n"
       "    ReplacementText: \"a\\r\\n\\tb\"\n"
       "  - FilePath: @T@\n"
       "    Offset: 5\n"
       "    Length: 1\n"
       "    ReplacementText: 'it''s\n"
       "      folded'\n",
       "0a\r\n\tb234it's folded6789\n"},
  };
  for (const DecodingCase& c : cases) runCase(c);
}

// Covers the form where replacements sit inside diagnostics. Level, BuildDirectory, Notes, Ranges
// and the message's own FilePath and FileOffset may be absent, but one that is present has to
// decode: a negative FileOffset or a range without Length drops the document although neither
// takes part in the edit.
TEST(DecodingTest, DiagnosticsDocuments) {
  // A fault in one diagnostic also costs the others their fixes: in "a message without
  // Replacements" the second diagnostic is complete, yet nothing is applied. In the last row the
  // message and its note propose the same insertion at offset 2, and it must go in once, giving
  // "01A23456789" and not "01AA23456789".
  const DecodingCase cases[] = {
      {"only the required keys",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements:\n"
       "        - {FilePath: @T@, Offset: 2, Length: 1, ReplacementText: A}\n",
       "01A3456789\n"},
      {"every key, in another order",
       "Diagnostics:\n"
       "  - BuildDirectory: /\n"
       "    Level: Error\n"
       "    Notes:\n"
       "      - Replacements: []\n"
       "        FileOffset: 1\n"
       "        FilePath: @T@\n"
       "        Message: see here\n"
       "    DiagnosticMessage:\n"
       "      Ranges:\n"
       "        - {Length: 1, FileOffset: 2, FilePath: @T@}\n"
       "      Replacements:\n"
       "        - {ReplacementText: A, Length: 1, Offset: 2, FilePath: @T@}\n"
       "      FileOffset: 2\n"
       "      FilePath: @T@\n"
       "      Message: found\n"
       "    DiagnosticName: check\n"
       "MainSourceFile: m\n",
       "01A3456789\n"},
      {"the three level names",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: a\n"
       "    Level: Remark\n"
       "    DiagnosticMessage:\n"
       "      Message: x\n"
       "      Replacements: [{FilePath: @T@, Offset: 1, Length: 1, "
       "ReplacementText: R}]\n"
       "  - DiagnosticName: b\n"
       "    Level: Warning\n"
       "    DiagnosticMessage:\n"
       "      Message: x\n"
       "      Replacements: [{FilePath: @T@, Offset: 3, Length: 1, "
       "ReplacementText: W}]\n"
       "  - DiagnosticName: c\n"
       "    Level: Error\n"
       "    DiagnosticMessage:\n"
       "      Message: x\n"
       "      Replacements: [{FilePath: @T@, Offset: 5, Length: 1, "
       "ReplacementText: E}]\n",
       "0R2W4E6789\n"},
      {"a message spanning lines",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: |\n"
       "        first line\n"
       "        second line\n"
       "      Replacements:\n"
       "        - FilePath: @T@\n"
       "          Offset: 2\n"
       "          Length: 1\n"
       "          ReplacementText: >-\n"
       "            folded\n"
       "            text\n",
       "01folded text3456789\n"},
      {"no MainSourceFile",
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n",
       kUnchanged},
      {"no DiagnosticName",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n",
       kUnchanged},
      {"no DiagnosticMessage",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n",
       kUnchanged},
      {"no Message",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n",
       kUnchanged},
      {"a message without Replacements",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "  - DiagnosticName: other\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n",
       kUnchanged},
      {"a note without Replacements",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n"
       "    Notes:\n"
       "      - Message: see here\n",
       kUnchanged},
      {"a bad FileOffset",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      FileOffset: -4\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n",
       kUnchanged},
      {"a range without Length",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 1, "
       "ReplacementText: A}]\n"
       "      Ranges: [{FilePath: @T@, FileOffset: 2}]\n",
       kUnchanged},
      {"the same fix in the message and in a note",
       "MainSourceFile: m\n"
       "Diagnostics:\n"
       "  - DiagnosticName: check\n"
       "    DiagnosticMessage:\n"
       "      Message: found\n"
       "      Replacements: [{FilePath: @T@, Offset: 2, Length: 0, "
       "ReplacementText: A}]\n"
       "    Notes:\n"
       "      - Message: see here\n"
       "        Replacements: [{FilePath: @T@, Offset: 2, Length: 0, "
       "ReplacementText: A}]\n",
       "01A23456789\n"},
  };
  for (const DecodingCase& c : cases) runCase(c);
}

// Analysers copy source text as it is, Latin-1 included; such a document
// must not be dropped (it would be, silently), and its texts are bytes.
TEST(DecodingTest, NonUtf8TextIsTakenByteForByte) {
  // Byte 0xE9 followed by a quote and byte 0xFF are both invalid as UTF-8, and both must reach the
  // target unchanged. The expected text is split into several literals because a hex escape
  // swallows each hex digit after it: "\xe9" joined to "56" would be read as one escape.
  runCase({"non-UTF-8 text",
           "MainSourceFile: m\n"
           "Replacements:\n"
           "  - {FilePath: @T@, Offset: 2, Length: 3, ReplacementText: \"caf\xe9\"}\n"
           "  - {FilePath: @T@, Offset: 7, Length: 1, ReplacementText: '\xff'}\n",
           "01caf\xe9" "56\xff" "89\n"});
}

// An escape means the same code point whatever else the file holds: the
// bytes that are no UTF-8 elsewhere in it must not change what the private
// code points of the last plane decode to.
TEST(DecodingTest, EscapesDecodeAlikeBesideNonUtf8Bytes) {
  // The first ending is the baseline without raw bytes. The other two put the bytes in a YAML
  // comment, so they change what the file holds but none of its values, and the three runs must
  // give the same result.
  for (const char* elsewhere : {"", " # caf\xe9", " # \xff\x01"}) {
    SCOPED_TRACE(elsewhere);
    // The two code points encode in UTF-8 as F4 8F BD 81 and F4 8F B9 82, the eight bytes expected
    // in place of the digit 2. One escape has upper-case hex letters and the other lower-case, so
    // both spellings are covered.
    std::string document = std::string("MainSourceFile: m\n"
                                       "Replacements:\n"
                                       "  - {FilePath: @T@, Offset: 2, Length: 1,"
                                       " ReplacementText: \"\\U0010FF41\\U0010fe42\"}") +
                           elsewhere + "\n";
    // The case keeps only the pointer from c_str(); `document` lives until the end of this loop
    // pass, which is after runCase has returned.
    runCase({"escape beside raw bytes", document.c_str(),
             "01\xf4\x8f\xbd\x81\xf4\x8f\xb9\x82" "3456789\n"});
  }
}

// Overlapping replacements inside one message: the second is refused with a
// message, the first stays, and the document still counts.
TEST(DecodingTest, ConflictInsideOneMessage) {
  // The first replacement covers bytes 2 to 4 and the second bytes 3 to 4, so they overlap. Only
  // the first goes in, turning "0123456789" into "01X56789".
  const char* const documents[] = {
      "MainSourceFile: m\n"
      "Diagnostics:\n"
      "  - DiagnosticName: check\n"
      "    DiagnosticMessage:\n"
      "      Message: found\n"
      "      Replacements:\n"
      "        - {FilePath: @T@, Offset: 2, Length: 3, ReplacementText: X}\n"
      "        - {FilePath: @T@, Offset: 3, Length: 2, ReplacementText: Y}\n",
      // The same, but the document lacks a required key: the message is
      // written all the same and the document is dropped.
      "MainSourceFile: m\n"
      "Diagnostics:\n"
      "  - DiagnosticMessage:\n"
      "      Message: found\n"
      "      Replacements:\n"
      "        - {FilePath: @T@, Offset: 2, Length: 3, ReplacementText: X}\n"
      "        - {FilePath: @T@, Offset: 3, Length: 2, ReplacementText: Y}\n",
  };
  // Paired with `documents` by index; the loop below and its check for the diagnostic's name rely
  // on this order.
  const char* const results[] = {"01X56789\n", kUnchanged};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(results[i]);
    Tree tree;
    std::string target = tree.write("t.txt", "0123456789\n");
    tree.write("d.yaml", replaceAll(documents[i], "@T@", target));
    RunResult run = tree.run({tree.root()});
    // A conflict is only reported; it does not change the exit status, whether the document is
    // then applied or dropped.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(tree.read("t.txt"), results[i]);
    // The message is checked in pieces, which is why this test does not go through runCase and its
    // comparison of the whole error text.
    std::vector<std::string> lines =
        linesStartingWith(run.err, "Fix conflicts with existing fix: ");
    // This has to be an ASSERT, since the checks below read lines[0], which does not exist when no
    // conflict was reported.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // The opening line must name the refused replacement, by its file and its offset 3. The offset
    // of the one that was kept is looked for in the whole output, as it may stand on another line.
    EXPECT_NE(lines[0].find(target), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("offset 3"), std::string::npos) << lines[0];
    EXPECT_NE(run.err.find("offset 2"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // Where it is: the description file, and the diagnostic when named.
    EXPECT_EQ(linesStartingWith(run.err, "  in "),
              (std::vector<std::string>{"  in " + tree.root() + "/d.yaml" +
                                        (i == 0 ? " (check)" : "")}))
        << run.err;
  }
}

// Identifier-like filler with a line break every 16 bytes: nothing in it
// that cleanup could take for broken punctuation.
std::string filler(size_t size) {
  std::string text(size, 'x');
  // Breaks fall at 15, 31, 47 and so on, giving lines of 15 letters. A size that is no multiple of
  // 16 ends in a line without a newline: filler(300) has its last break at 287.
  for (size_t i = 15; i < size; i += 16) text[i] = '\n';
  return text;
}

// Runs the shared example document on files built to fit it. Its paths begin with
// "/home/dev/shop", which is swapped for the tree's root so that they lead to the files written
// here.
TEST(DecodingTest, WorkedReplacementsExample) {
  Tree tree;
  std::string shop = tree.root();
  // The sizes only need to reach past the edited offsets: the source is changed up to byte 211 and
  // the header up to byte 312, hence the longer header.
  std::string source = filler(300);
  // Plants the word the example replaces at the offset it names. Index 207 is one of the filler's
  // line breaks, so this also joins two lines.
  source.replace(207, 5, "count");
  std::string header = filler(400);
  tree.write("src/cart.cpp", source);
  tree.write("include/cart.h", header);
  tree.write("build/cart.yaml",
             replaceAll(kReplacementsExample, "/home/dev/shop", shop));
  RunResult run = tree.run({tree.root()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Works on a copy, and both words have five letters, so nothing behind the edit moves.
  EXPECT_EQ(tree.read("src/cart.cpp"), std::string(source).replace(207, 5, "total"));
  EXPECT_EQ(tree.read("include/cart.h"), std::string(header).erase(310, 3));
}

// The same approach for the diagnostics example: a deletion and two one-byte replacements in the
// source, with the header present but expected to stay as it was.
TEST(DecodingTest, WorkedDiagnosticsExample) {
  Tree tree;
  std::string shop = tree.root();
  std::string source = filler(400);
  // These three bytes are the ones the expected edits take away: a space at 96 and a one-letter
  // name at 207 and at 388. Planting them makes the edited places differ from the filler.
  source[96] = ' ';
  source[207] = 'n';
  source[388] = 'n';
  std::string header = filler(400);
  tree.write("src/cart.cpp", source);
  tree.write("include/cart.h", header);
  tree.makeDirectory("build");
  tree.write("build/cart.yaml",
             replaceAll(kDiagnosticsExample, "/home/dev/shop", shop));
  // The second diagnostic has no build directory: its relative path is
  // taken from where patchfold runs.
  RunResult run = tree.run({tree.root()}, shop);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = source;
  // Applied from the highest offset down, so each edit leaves the lower offsets valid. Doing 207
  // first would add four bytes and move the second name from 388 to 392.
  expected.replace(388, 1, "count").replace(207, 1, "count").erase(96, 1);
  EXPECT_EQ(tree.read("src/cart.cpp"), expected);
  // The header is written so that a stray edit to it would show.
  EXPECT_EQ(tree.read("include/cart.h"), header);
}

}  // namespace
}  // namespace patchfold::testing
