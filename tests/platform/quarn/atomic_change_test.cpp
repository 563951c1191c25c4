/*
 * Exercises how replacements collect in one AtomicChange and what text comes out when it is
 * applied. A test writes content to a temporary file through ChangeBuilder, offers replacements by
 * byte offset, and then passes the resulting change to applied(), which gives back either the
 * edited text or the error as a string. The content is supplied twice, to the builder for
 * resolving locations and to applied() as the text to edit, so both copies have to match. A
 * refusal is expected to leave the replacements accepted before it in force, which is why refusals
 * and final text are checked together.
 */
#include "platform/quarn/atomic_change.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using quarn::tooling::ApplyChangesSpec;
using quarn::tooling::AtomicChange;
using quarn::tooling::Replacement;

// Offset and Length count bytes from the start of the file. A Length of 0 makes an insertion, and
// an empty Text with a Length above 0 makes a deletion.
struct Offered {
  uint32_t Offset;
  uint32_t Length;
  const char* Text;
};

// Offers each replacement to one change of `content` and collects the
// refusal texts.
class ChangeBuilder {
 public:
  explicit ChangeBuilder(const std::string& content)
      : path_(dir_.write("a.cpp", content)),
        files_(quarn::FileSystemOptions()),
        engine_(std::make_shared<quarn::DiagnosticIDs>(),
                std::make_shared<quarn::DiagnosticOptions>()),
        sources_(engine_, files_),
        change_(path_, path_) {
    auto file = files_.getFile(path_);
    EXPECT_TRUE(static_cast<bool>(file));
    // Offered offsets are added to this location, so it has to be the very first byte of the file.
    start_ = sources_.getLocForStartOfFile(
        sources_.getOrCreateFileID(*file, quarn::SrcMgr::C_User));
  }

  // Returns refusals in the order offered and carries on after one, so a later replacement is
  // still tried against those accepted so far.
  std::vector<std::string> offer(const std::vector<Offered>& replacements) {
    std::vector<std::string> refusals;
    for (const Offered& r : replacements) {
      voln::Error e = change_.replace(sources_, start_.getLocWithOffset(r.Offset),
                                      r.Length, r.Text);
      if (e) refusals.push_back(voln::toString(std::move(e)));
    }
    return refusals;
  }
  const AtomicChange& change() const { return change_; }
  const std::string& path() const { return path_; }

 private:
  // Members are constructed in the order declared here: the directory must exist before path_
  // names a file written into it, and files_ and engine_ must exist before sources_, which is
  // built from both. Destruction runs the other way, so the directory goes last.
  patchfold::testing::TempDir dir_;
  std::string path_;
  quarn::FileManager files_;
  quarn::DiagnosticsEngine engine_;
  quarn::SourceManager sources_;
  AtomicChange change_;
  quarn::SourceLocation start_;
};

// Folds success and failure into one string, with failures marked by "error: ", so a test can
// compare either outcome directly.
std::string applied(const AtomicChange& change, std::string_view code) {
  ApplyChangesSpec spec;
  // Cleanup is off so that the result shows the replacements alone, including text that a cleanup
  // might tidy.
  spec.Cleanup = false;
  auto result = quarn::tooling::applyAtomicChanges(change.getFilePath(), code,
                                                   {&change, 1}, spec);
  if (!result) return "error: " + voln::toString(result.takeError());
  return *result;
}

struct ReplaceCase {
  const char* name;
  std::vector<Offered> offered;
  size_t refusals;
  const char* expected;  // "0123456789" after the accepted replacements
};

// The case's name, also where gtest lists or reports the parameter.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class AtomicChangeReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// The count says how many were refused, and the text shows which. In MiddleOfThreeRefused, "A"
// takes bytes 1 and 2, "B" would start at byte 2 and is refused, and "C" still lands on byte 6,
// giving 0A345C789.
TEST_P(AtomicChangeReplaceTest, AppliesAcceptedReplacements) {
  const ReplaceCase& c = GetParam();
  ChangeBuilder builder("0123456789");
  EXPECT_EQ(builder.offer(c.offered).size(), c.refusals);
  EXPECT_EQ(applied(builder.change(), "0123456789"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AtomicChangeReplaceTest,
    ::testing::Values(
        ReplaceCase{"EqualRangeOnce", {{2, 2, "ab"}, {2, 2, "ab"}}, 0, "01ab456789"},
        ReplaceCase{"SameInsertionTwiceLandsTwice", {{5, 0, "}"}, {5, 0, "}"}}, 0,
                    "01234}}56789"},
        ReplaceCase{"InsertionsKeepArrivalOrder", {{5, 0, "a"}, {5, 0, "b"}}, 0,
                    "01234ab56789"},
        ReplaceCase{"InsertionsAtBothEndsOfRange",
                    {{2, 3, "X"}, {2, 0, "<"}, {5, 0, ">"}}, 0, "01<X>56789"},
        ReplaceCase{"InsertionBeforeRangeOfferedFirst", {{2, 0, "<"}, {2, 3, "X"}}, 0,
                    "01<X56789"},
        ReplaceCase{"Overlap", {{2, 3, "X"}, {4, 2, "Y"}}, 1, "01X56789"},
        ReplaceCase{"InsertionInside", {{2, 3, "X"}, {3, 0, "I"}}, 1, "01X56789"},
        ReplaceCase{"SameRangeOtherText", {{2, 3, "X"}, {2, 3, "Y"}}, 1, "01X56789"},
        ReplaceCase{"MiddleOfThreeRefused", {{1, 2, "A"}, {2, 2, "B"}, {6, 1, "C"}}, 1,
                    "0A345C789"},
        ReplaceCase{"Deletion", {{0, 10, ""}}, 0, ""},
        // Offered out of order: placed by offset, judged against their
        // neighbours there rather than against the last one offered.
        ReplaceCase{"OutOfOrderLandsInPlace", {{6, 1, "C"}, {1, 2, "A"}}, 0, "0A345C789"},
        ReplaceCase{"OutOfOrderOverlapRefused",
                    {{6, 2, "C"}, {1, 2, "A"}, {2, 1, "B"}}, 1, "0A345C89"},
        ReplaceCase{"EqualToAnEarlierOneOnce", {{2, 2, "ab"}, {6, 1, "C"}, {2, 2, "ab"}},
                    0, "01ab45C789"},
        ReplaceCase{"InsertionBeforeLastRangeOfferedAfterIt",
                    {{1, 1, "A"}, {4, 2, "X"}, {4, 0, "<"}}, 0, "0A23<X6789"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicChangeTest, RefusalNamesBothReplacementsWithLineAndColumn) {
  ChangeBuilder builder("first\nsecond line\n");
  std::vector<std::string> refusals =
      builder.offer({{8, 4, "bar"}, {10, 3, "foo"}});
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0],
            "conflicting replacement in " + builder.path() +
                " at 2:5 (offset 10, length 3): \"foo\"\n"
                "  overlaps the replacement at 2:3 (offset 8, length 4): \"bar\"");
}

TEST(ApplyAtomicChangesTest, ByteExactOnCrlfNulAndNonUtf8) {
  // The length is given explicitly because the literal holds a NUL, at which a plain const char*
  // conversion would stop. Byte 4 is the \xff that gets replaced by three bytes, so 9 bytes become
  // 11.
  std::string code("a\r\n\0\xff\tb\r\n", 9);
  AtomicChange change("f.bin", "f.bin");
  ChangeBuilder builder(code);
  builder.offer({{4, 1, "\xfe\r\n"}});
  std::string expected("a\r\n\0\xfe\r\n\tb\r\n", 11);
  EXPECT_EQ(applied(builder.change(), code), expected);
}

TEST(ApplyAtomicChangesTest, PastTheEndIsAnErrorNamingFileOffsetLengthAndSize) {
  ChangeBuilder builder("0123456789");
  // The range would end at 13 in a text of 10 bytes. The message under test comes from applying
  // the change, and what offer returned is not looked at.
  builder.offer({{8, 5, "x"}});
  std::string result = applied(builder.change(), "0123456789");
  EXPECT_EQ(result, "error: replacement past the end of " + builder.path() +
                        " (10 bytes) (offset 8, length 5): \"x\"");
}

TEST(ApplyAtomicChangesTest, OffsetAtTheLimitDoesNotWrap) {
  ChangeBuilder builder("0123456789");
  // In 32 bits 4294967295 + 1 is 0, which would pass a comparison with the size of 10, so the end
  // must be checked without that wrap.
  builder.offer({{4294967295u, 1, "x"}});
  EXPECT_NE(applied(builder.change(), "0123456789").find("error: replacement past"),
            std::string::npos);
}

}  // namespace
