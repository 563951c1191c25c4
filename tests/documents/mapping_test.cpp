/*
 * Checks how YAML text is turned into replacement and diagnostic documents, by decoding strings
 * with decodeWithReader and inspecting the optional result. Shared example texts exercise complete
 * documents, while short inline texts isolate one rule at a time. The scalar table feeds its
 * values through diagnosticsWith, which builds the text around them, whereas the missing-key table
 * carries whole texts. A conflict between fixes shows up on stderr and not as a failed decode, so
 * the last tests capture that stream around the call.
 */
#include "documents/mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/documents/decode_with_reader.h"
#include "tests/support/example_documents.h"

namespace {

using patchfold::Diagnostic;
using patchfold::DiagnosticsDocument;
using patchfold::Replacement;
using patchfold::ReplacementsDocument;
using patchfold::testing::decodeWithReader;
using patchfold::testing::kDiagnosticsExample;
using patchfold::testing::kReplacementsExample;

TEST(MappingTest, ReplacementsExampleDecodes) {
  auto doc = decodeWithReader<ReplacementsDocument>(kReplacementsExample);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->MainSourceFile, "/home/dev/shop/src/cart.cpp");
  // The size is asserted, not just expected, because the indexing below would read past the end of
  // a shorter vector.
  ASSERT_EQ(doc->Replacements.size(), 2u);
  EXPECT_EQ(doc->Replacements[0],
            Replacement("/home/dev/shop/src/cart.cpp", 207, 5, "total"));
  // A length of 3 with an empty text is a pure deletion, and it has to survive decoding as a
  // replacement of its own.
  EXPECT_EQ(doc->Replacements[1],
            Replacement("/home/dev/shop/include/cart.h", 310, 3, ""));
  // The two kinds must not be mistaken for each other: the same text that decodes above is refused
  // as a diagnostics document.
  EXPECT_FALSE(decodeWithReader<DiagnosticsDocument>(kReplacementsExample));
}

TEST(MappingTest, DiagnosticsExampleDecodes) {
  auto doc = decodeWithReader<DiagnosticsDocument>(kDiagnosticsExample);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Diagnostics.size(), 2u);
  const Diagnostic& first = doc->Diagnostics[0];
  EXPECT_EQ(first.DiagnosticName, "naming-short-identifier");
  EXPECT_EQ(first.MainMessage.Message, "identifier n is too short");
  EXPECT_EQ(first.MainMessage.FilePath, "/home/dev/shop/src/cart.cpp");
  EXPECT_EQ(first.MainMessage.FileOffset, 207u);
  ASSERT_EQ(first.MainMessage.FixesByFile.size(), 1u);
  // Fixes are grouped under the file path, and the checks below rely on iteration going by rising
  // offset, 207 before 388.
  const auto& fix = first.MainMessage.FixesByFile.at("/home/dev/shop/src/cart.cpp");
  ASSERT_EQ(fix.size(), 2u);
  EXPECT_EQ(fix.begin()->Offset, 207u);
  EXPECT_EQ(std::next(fix.begin())->Offset, 388u);
  ASSERT_EQ(first.MainMessage.Ranges.size(), 1u);
  EXPECT_EQ(first.MainMessage.Ranges[0].FileOffset, 207u);
  ASSERT_EQ(first.Notes.size(), 1u);
  EXPECT_EQ(first.Notes[0].Message, "previous use is here");
  EXPECT_EQ(first.Notes[0].FileOffset, 310u);
  // A note has the same shape as the main message, including its own fix map, which may be empty.
  EXPECT_TRUE(first.Notes[0].FixesByFile.empty());
  EXPECT_EQ(first.DiagnosticLevel, Diagnostic::Error);
  EXPECT_EQ(first.BuildDirectory, "/home/dev/shop/build");

  // The second entry is the sparse one: notes, ranges, build directory and message path all come
  // out empty, yet its fix is still there. That fix is found under a relative path, so the key is
  // the path as written, not one joined to a directory.
  const Diagnostic& second = doc->Diagnostics[1];
  EXPECT_TRUE(second.Notes.empty());
  EXPECT_EQ(second.DiagnosticLevel, Diagnostic::Warning);
  EXPECT_EQ(second.BuildDirectory, "");
  EXPECT_EQ(second.MainMessage.FilePath, "");
  EXPECT_TRUE(second.MainMessage.Ranges.empty());
  EXPECT_EQ(second.MainMessage.FixesByFile.at("src/cart.cpp").begin()->Length, 1u);
  EXPECT_FALSE(decodeWithReader<ReplacementsDocument>(kDiagnosticsExample));
}

TEST(MappingTest, KeyOrderDoesNotMatter) {
  // Both levels are shuffled here: the list precedes MainSourceFile, and the text precedes the
  // path inside the item.
  auto doc = decodeWithReader<ReplacementsDocument>(R"(
Replacements:
  - ReplacementText: total
    Length: 5
    FilePath: /x.cpp
    Offset: 207
MainSourceFile: /x.cpp
)");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Replacements.at(0), Replacement("/x.cpp", 207, 5, "total"));
}

// Builds a document with one diagnostic holding one fix. The offset goes in unquoted, so a value
// such as ten reaches the decoder as a plain scalar. An empty level drops the whole Level line,
// which tests an absent key and not an empty value.
std::string diagnosticsWith(const std::string& level, const std::string& offset,
                            const std::string& extraMessageKeys = "") {
  return "MainSourceFile: m.cpp\nDiagnostics:\n  - DiagnosticName: d\n"
         "    DiagnosticMessage:\n      Message: m\n" + extraMessageKeys +
         "      Replacements:\n        - FilePath: a.cpp\n          Offset: " +
         offset + "\n          Length: 1\n          ReplacementText: x\n" +
         (level.empty() ? "" : "    Level: " + level + "\n");
}

// One row of the scalar table. The expected level is compared only when decodes is true, so in
// failing rows it has no effect.
struct ScalarCase {
  const char* level;
  const char* offset;
  bool decodes;
  Diagnostic::Level expectedLevel;
};

// "Level 'Error', Offset '1'"; an empty level is left out of the document.
void PrintTo(const ScalarCase& c, std::ostream* os) {
  *os << "Level '" << c.level << "', Offset '" << c.offset << "'";
}

// "Error_1", "NoLevel_1", "Error_minus1": the two scalars, as a test name.
std::string scalarCaseName(const ::testing::TestParamInfo<ScalarCase>& info) {
  std::string name = *info.param.level ? info.param.level : "NoLevel";
  name += '_';
  // Parameterized test names may hold only letters, digits and underscores, so the minus sign is
  // spelled out: -1 becomes minus1, while 0x10 passes through unchanged.
  for (const char* c = info.param.offset; *c; ++c)
    if (*c == '-')
      name += "minus";
    else
      name += *c;
  return name;
}

class MappingScalarTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(MappingScalarTest, LevelsAndNumbers) {
  const ScalarCase& c = GetParam();
  auto doc = decodeWithReader<DiagnosticsDocument>(diagnosticsWith(c.level, c.offset));
  // Rows that must fail end here with both sides false; the level is looked at only when there is
  // a document to read it from.
  ASSERT_EQ(doc.has_value(), c.decodes);
  if (doc) {
    EXPECT_EQ(doc->Diagnostics.at(0).DiagnosticLevel, c.expectedLevel);
  }
}

// An unknown level falls back to Warning, but a bad number fails the whole document. 4294967295 is
// the largest 32-bit unsigned value; one more must be refused, not wrap to 0, and -1 must not wrap
// to 4294967295. Hexadecimal is refused too, not read as 16.
INSTANTIATE_TEST_SUITE_P(
    Table, MappingScalarTest,
    ::testing::Values(ScalarCase{"Error", "1", true, Diagnostic::Error},
                      ScalarCase{"Remark", "1", true, Diagnostic::Remark},
                      ScalarCase{"Warning", "1", true, Diagnostic::Warning},
                      ScalarCase{"", "1", true, Diagnostic::Warning},
                      // An unknown level keeps the default; the fix is not lost.
                      ScalarCase{"Fatal", "1", true, Diagnostic::Warning},
                      ScalarCase{"Error", "4294967295", true, Diagnostic::Error},
                      ScalarCase{"Error", "4294967296", false, Diagnostic::Error},
                      ScalarCase{"Error", "-1", false, Diagnostic::Error},
                      ScalarCase{"Error", "ten", false, Diagnostic::Error},
                      ScalarCase{"Error", "0x10", false, Diagnostic::Error}),
    scalarCaseName);

// The name doubles as the test name, so it has to be unique and free of punctuation.
struct MissingKeyCase {
  const char* name;
  const char* text;
};

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << c.name; }

class MappingMissingKeyTest : public ::testing::TestWithParam<MissingKeyCase> {};

// Only the failure is checked, not its cause. Each text must therefore be complete apart from the
// one defect its name states, or the case could pass for another reason.
TEST_P(MappingMissingKeyTest, DocumentFails) {
  EXPECT_FALSE(decodeWithReader<DiagnosticsDocument>(GetParam().text));
}

// An empty list is written out as [] wherever the list itself is not the missing key. The note
// case shows that a note needs its own Replacements even though the main message already has one.
INSTANTIATE_TEST_SUITE_P(
    Table, MappingMissingKeyTest,
    ::testing::Values(
        MissingKeyCase{"MainSourceFile", "Diagnostics: []\n"},
        MissingKeyCase{"Diagnostics", "MainSourceFile: m\n"},
        MissingKeyCase{"DiagnosticName",
                       "MainSourceFile: m\nDiagnostics:\n  - DiagnosticMessage:\n"
                       "      Message: m\n      Replacements: []\n"},
        MissingKeyCase{"MessageReplacements",
                       "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
                       "    DiagnosticMessage:\n      Message: m\n"},
        MissingKeyCase{"NoteReplacements",
                       "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
                       "    DiagnosticMessage:\n      Message: m\n      Replacements: []\n"
                       "    Notes:\n      - Message: n\n"},
        MissingKeyCase{"ReplacementLength",
                       "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
                       "    DiagnosticMessage:\n      Message: m\n      Replacements:\n"
                       "        - FilePath: a\n          Offset: 1\n"
                       "          ReplacementText: x\n"},
        MissingKeyCase{"RangeFileOffset",
                       "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
                       "    DiagnosticMessage:\n      Message: m\n      Replacements: []\n"
                       "      Ranges:\n        - FilePath: a\n          Length: 1\n"},
        MissingKeyCase{"EmptyFile", ""},
        MissingKeyCase{"NotYaml", "\x01\x02: [\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers three YAML scalar styles, since whitespace in a replacement text ends up in source code
// and must be exact.
TEST(MappingTest, MultiLineAndEscapedTextsDecodeExactly) {
  auto doc = decodeWithReader<ReplacementsDocument>(
      "MainSourceFile: m\nReplacements:\n"
      "  - {FilePath: a, Offset: 0, Length: 0, ReplacementText: \"x\\n\\ty\\\"\"}\n"
      "  - FilePath: a\n    Offset: 1\n    Length: 0\n    ReplacementText: 'one\n\n      two'\n"
      "  - FilePath: a\n    Offset: 2\n    Length: 0\n    ReplacementText: |\n      {\n        }\n");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Replacements.size(), 3u);
  EXPECT_EQ(doc->Replacements[0].ReplacementText, "x\n\ty\"");
  // In a quoted scalar a single line break folds to a space, but one blank line yields one
  // newline, and the indentation before the continuation is dropped.
  EXPECT_EQ(doc->Replacements[1].ReplacementText, "one\ntwo");
  // The first line of the literal block sets its indentation at six spaces. The second line has
  // eight, so two remain, and the final newline is kept.
  EXPECT_EQ(doc->Replacements[2].ReplacementText, "{\n  }\n");
}

TEST(MappingTest, ConflictInsideOneMessageIsReportedAndTheDocumentKept) {
  ::testing::internal::CaptureStderr();
  // The first fix covers offsets 10 to 13 and the second 12 to 15, so they overlap at 12 and 13.
  // The third repeats the second under ./a.cpp, which counts as a different file because paths are
  // compared as spelled.
  auto doc = decodeWithReader<DiagnosticsDocument>(
      "MainSourceFile: m\nDiagnostics:\n  - DiagnosticName: d\n"
      "    DiagnosticMessage:\n      Message: m\n      Replacements:\n"
      "        - {FilePath: a.cpp, Offset: 10, Length: 4, ReplacementText: x}\n"
      "        - {FilePath: a.cpp, Offset: 12, Length: 4, ReplacementText: y}\n"
      "        - {FilePath: ./a.cpp, Offset: 12, Length: 4, ReplacementText: y}\n");
  // Capture must end before the assertion below can return early, because gtest allows only one
  // stderr capture at a time.
  std::string messages = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(doc);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(messages.rfind("Fix conflicts with existing fix: ", 0), 0u) << messages;
  // Without a description file, the diagnostic alone names where it is.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
  EXPECT_NE(messages.find("\n  in the diagnostic d\n"), std::string::npos) << messages;
  const auto& fixes = doc->Diagnostics.at(0).MainMessage.FixesByFile;
  // The conflicting fix is dropped and one stays, while the other spelling keeps its own entry.
  EXPECT_EQ(fixes.at("a.cpp").size(), 1u);
  EXPECT_EQ(fixes.at("./a.cpp").size(), 1u);
}

TEST(MappingTest, ConflictIsReportedEvenWhenTheDocumentFails) {
  ::testing::internal::CaptureStderr();
  // MainSourceFile is left out, which makes the decode fail, while the two fixes overlap as in the
  // previous test. The report must still appear, so it cannot depend on a document being returned.
  auto doc = decodeWithReader<DiagnosticsDocument>(
      "Diagnostics:\n  - DiagnosticName: d\n"
      "    DiagnosticMessage:\n      Message: m\n      Replacements:\n"
      "        - {FilePath: a.cpp, Offset: 10, Length: 4, ReplacementText: x}\n"
      "        - {FilePath: a.cpp, Offset: 12, Length: 4, ReplacementText: y}\n");
  std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(doc);
  EXPECT_NE(messages.find("Fix conflicts with existing fix: "), std::string::npos);
}

}  // namespace
