/*
 * Runs gathering and merging over documents built in memory that describe edits to real files in a
 * temporary directory. A test fills the fixture's two document lists, passes them to
 * `gatherReplacementsByFile`, `buildChangesByFile` or `mergeDescriptions`, and compares the lists,
 * messages and counts that come back. Gathered entries point at the replacements inside the
 * documents, so a test finishes its document lists before it gathers and leaves them alone while
 * it reads the result. The larger tests work out their expectation by a second, simpler route,
 * such as a set of distinct texts or a map of first suppliers.
 */
#include "merging/merge.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <thread>

#include "merging/gather.h"
#include "tests/support/temp_dir.h"

namespace {

using patchfold::Diagnostic;
using patchfold::DiagnosticMessage;
using patchfold::DiagnosticsDocument;
using patchfold::Replacement;
using patchfold::ReplacementsDocument;
using patchfold::testing::TempDir;

// One document with one diagnostic, so all of `fix` counts as a single fix even when it touches
// several files. Paths may be relative, in which case `buildDirectory` is what they are relative
// to.
DiagnosticsDocument diagnosticsWith(const std::vector<Replacement>& fix,
                                    const std::string& buildDirectory = "") {
  DiagnosticMessage message("m");
  for (const Replacement& r : fix) {
    // A refused add fails the test here, so it cannot pass on a document that holds fewer
    // replacements than were listed.
    voln::Error e = message.FixesByFile[r.FilePath].add(r);
    EXPECT_FALSE(static_cast<bool>(e));
  }
  DiagnosticsDocument doc;
  doc.Diagnostics.emplace_back("check", message,
                               voln::SmallVector<DiagnosticMessage, 1>(),
                               Diagnostic::Warning, buildDirectory);
  return doc;
}

// Member order matters: `sources_` is constructed from `engine_` and `files_` and must follow
// both, and `dir_` comes first so that it is destroyed after everything that refers to its files.
class MergingTest : public ::testing::Test {
 protected:
  MergingTest()
      : files_(quarn::FileSystemOptions()),
        engine_(std::make_shared<quarn::DiagnosticIDs>(),
                std::make_shared<quarn::DiagnosticOptions>()),
        sources_(engine_, files_) {
    // The tests' offsets count into these texts. In the header, 0 to 2 is "int", 4 to 8 is "value"
    // and 14 is the line break; in the source, the second line starts at 15.
    header_ = dir_.write("inc/h.h", "int value = 1;\n");
    source_ = dir_.write("src/a.cpp", "#include \"h.h\"\nint main() {}\n");
  }

  // Offsets of every gathered replacement of `path`, in list order.
  std::vector<uint32_t> gatheredOffsets(const std::string& path) {
    auto gathered = patchfold::gatherReplacementsByFile(replacementsDocs_,
                                                        diagnosticsDocs_, sources_);
    // The result is keyed by file entry, not by path text, so `path` has to be turned into an
    // entry before the lookup.
    auto file = files_.getFile(path);
    EXPECT_TRUE(static_cast<bool>(file));
    std::vector<uint32_t> offsets;
    // A file without gathered replacements has no entry and gives an empty list.
    if (auto it = gathered.find(*file); it != gathered.end())
      for (const auto& g : it->second) offsets.push_back(g.R->Offset);
    return offsets;
  }

  TempDir dir_;
  std::string header_, source_;
  quarn::FileManager files_;
  quarn::DiagnosticsEngine engine_;
  quarn::SourceManager sources_;
  // Filled by each test. Gathering takes these documents before those in `diagnosticsDocs_`, which
  // decides who supplied a replacement first.
  std::vector<ReplacementsDocument> replacementsDocs_;
  std::vector<DiagnosticsDocument> diagnosticsDocs_;
};

TEST_F(MergingTest, SameFixFromTwoUnitsIsTakenOnce) {
  diagnosticsDocs_.push_back(diagnosticsWith({{header_, 4, 5, "count"}}));
  diagnosticsDocs_.push_back(diagnosticsWith({{header_, 4, 5, "count"}}));
  EXPECT_EQ(gatheredOffsets(header_), (std::vector<uint32_t>{4}));
}

TEST_F(MergingTest, SameFixTwiceFromOneDocumentStaysTwice) {
  DiagnosticsDocument doc = diagnosticsWith({{header_, 14, 0, "}"}});
  // The repeat is a second diagnostic with its own replacement set, so it does not pass through
  // the `add` that built the first one.
  doc.Diagnostics.push_back(doc.Diagnostics.front());
  diagnosticsDocs_.push_back(doc);
  diagnosticsDocs_.push_back(doc);  // a second unit with the same two fixes
  // Four replacements are supplied and two remain: the repeat within the first document is kept,
  // while both from the second document are duplicates of an earlier document's.
  EXPECT_EQ(gatheredOffsets(header_), (std::vector<uint32_t>{14, 14}));
}

TEST_F(MergingTest, DuplicatesAcrossPathSpellingsAndDocumentKindsAreTakenOnce) {
  // The link's target is relative to the directory holding the link, so it leads to the header
  // wherever the temporary directory is.
  ASSERT_EQ(::symlink("inc/h.h", dir_.file("link.h").c_str()), 0);
  ReplacementsDocument plain;
  plain.Replacements.push_back({header_, 0, 3, "long"});
  replacementsDocs_.push_back(plain);
  ReplacementsDocument again;
  again.Replacements.push_back({dir_.file("link.h"), 0, 3, "long"});
  replacementsDocs_.push_back(again);
  // The two relative spellings reach the header only through their build directories: "h.h" from
  // `inc`, and "../inc/./h.h" from `src`.
  diagnosticsDocs_.push_back(diagnosticsWith({{"h.h", 0, 3, "long"}}, dir_.file("inc")));
  diagnosticsDocs_.push_back(diagnosticsWith({{"../inc/./h.h", 0, 3, "long"}},
                                             dir_.file("src")));
  EXPECT_EQ(gatheredOffsets(header_), (std::vector<uint32_t>{0}));
}

// Equal texts are duplicates however they are held (here the second
// document's strings come from another thread's arena), and texts of one
// length that differ in any byte are not, at lengths around the steps the
// comparison reads in.
TEST_F(MergingTest, DuplicateTextsAreFoundByContent) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::vector<size_t> lengths = {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40};
  // The index serves as the offset, so each length has an offset of its own and a text is compared
  // only with texts of the same length. Everything is an insertion, which leaves the text as the
  // only difference.
  auto document = [&](auto textOf) {
    ReplacementsDocument doc;
    for (size_t i = 0; i < lengths.size(); ++i)
      doc.Replacements.push_back({header_, static_cast<uint32_t>(i), 0, textOf(i)});
    return doc;
  };
  auto same = [&](size_t i) { return letters.substr(0, lengths[i]); };
  auto changedAt = [&](size_t at) {
    // `at` is captured by value because the returned lambda outlives the call that received it.
    return [&, at](size_t i) {
      std::string text = same(i);
      // Positions past the end fall on the last byte: with `at` 12, a text of 7 bytes changes at 6
      // and one of 15 bytes at 12.
      text[std::min(at, text.size() - 1)] = '#';
      return text;
    };
  };
  replacementsDocs_.push_back(document(same));
  // Joined at once, so the list is never touched by two threads at a time and the other thread has
  // ended before gathering reads its strings.
  std::thread([&] { replacementsDocs_.push_back(document(same)); }).join();
  replacementsDocs_.push_back(document(changedAt(0)));
  replacementsDocs_.push_back(document(changedAt(12)));
  replacementsDocs_.push_back(document(changedAt(100)));  // the last byte
  patchfold::GatherDetails details;
  auto gathered = patchfold::gatherReplacementsByFile(replacementsDocs_, {}, sources_,
                                                      &details);
  EXPECT_EQ(details.Supplied, 5 * lengths.size());
  // What should be kept, counted apart: the second document's texts repeat
  // the first's, and short texts changed at 12 or at their end are alike.
  auto file = files_.getFile(header_);
  ASSERT_TRUE(static_cast<bool>(file));
  std::set<std::pair<uint32_t, std::string>> distinct;
  for (const ReplacementsDocument& doc : replacementsDocs_)
    for (const Replacement& r : doc.Replacements)
      distinct.insert({r.Offset, r.ReplacementText.str()});
  // Worked out: 60 are supplied. The first document brings 12 texts and the second none; the
  // change at 0 brings 12, the change at 12 brings 11 (length 1 repeats "#"), and the change at
  // the end brings 8 (lengths 1, 7, 8 and 9 repeat). That makes 43 distinct and 17 duplicates.
  EXPECT_EQ(details.Duplicates, details.Supplied - distinct.size());
  EXPECT_EQ(gathered[*file].size(), distinct.size());
}

// Against a model of gathering (the first document to supply a replacement
// keeps it, repeats in that document stay, each list by offset with
// insertions first): documents that repeat one another's replacements in
// order, in reverse, shuffled, and many at one offset and length, as the
// lookups that go on in order and those that do not both see them.
TEST_F(MergingTest, GatheringKeepsWhatTheFirstSupplierSupplied) {
  std::string other = dir_.write("inc/g.h", std::string(64, ' '));
  uint64_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run sees the same documents. The
  // shift drops the low bits, which repeat with short periods.
  auto next = [&](uint64_t bound) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % bound;
  };
  const char* texts[] = {"a", "b", "[[x]] ", "long text of more than sixteen bytes"};
  std::vector<Replacement> base;
  // Offsets advance by 1 to 3 and carry one or two replacements each. Offset 20, if the walk lands
  // on it, gets up to 12 insertions with different texts. Offsets reach past the header's 15
  // bytes, and gathering is expected to keep those as well.
  for (uint32_t offset = 0; offset < 40; offset += 1 + static_cast<uint32_t>(next(3)))
    for (uint64_t k = 0, n = 1 + next(offset == 20 ? 12 : 2); k < n; ++k)
      base.push_back({next(5) == 0 ? other : header_, offset,
                      static_cast<uint32_t>(offset == 20 ? 0 : next(3)),
                      offset == 20 ? std::to_string(k) : texts[next(4)]});
  // Documents 0 and 3 keep the order of `base`, 1 and 4 reverse it, 2 and 5 shuffle it. Each drops
  // about a quarter of the entries, so later documents also supply some that earlier ones lack.
  for (int d = 0; d < 6; ++d) {
    std::vector<Replacement> order = base;
    if (d % 3 == 1) std::reverse(order.begin(), order.end());
    if (d % 3 == 2)
      for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[next(i)]);
    ReplacementsDocument doc;
    for (const Replacement& r : order)
      if (next(4) != 0) doc.Replacements.push_back(r);
    if (d == 4) doc.Replacements.push_back(doc.Replacements.front());  // a repeat
    replacementsDocs_.push_back(doc);
  }

  // The model.
  using Key = std::tuple<std::string, uint32_t, uint32_t, std::string>;
  std::map<Key, size_t> firstSupplier;
  // Holds pointers into `replacementsDocs_`, which therefore must not grow from here on.
  std::map<std::string, std::vector<std::pair<const Replacement*, uint32_t>>> expected;
  uint32_t fix = 0;
  for (size_t d = 0; d < replacementsDocs_.size(); ++d)
    for (const Replacement& r : replacementsDocs_[d].Replacements) {
      Key key{r.FilePath.str(), r.Offset, r.Length, r.ReplacementText.str()};
      // `try_emplace` leaves an existing entry alone, so the value read is the first supplier's
      // index. It equals `d` both for a new replacement and for a repeat within the document that
      // supplied it first.
      if (firstSupplier.try_emplace(key, d).first->second == d)
        expected[r.FilePath.str()].push_back({&r, fix});
      // Counts dropped duplicates too, since a fix's number is its position among all supplied
      // replacements, not among the kept ones.
      ++fix;
    }
  // The sort has to be stable: entries alike in offset and kind stay in the order they were
  // supplied.
  for (auto& [path, list] : expected)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      if (a.first->Offset != b.first->Offset) return a.first->Offset < b.first->Offset;
      return a.first->Length == 0 && b.first->Length != 0;
    });

  auto gathered = patchfold::gatherReplacementsByFile(replacementsDocs_, {}, sources_);
  for (const std::string& path : {header_, other}) {
    auto file = files_.getFile(path);
    ASSERT_TRUE(static_cast<bool>(file));
    const auto& list = gathered[*file];
    ASSERT_EQ(list.size(), expected[path].size()) << path;
    for (size_t i = 0; i < list.size(); ++i) {
      // Compares addresses, not contents, so keeping an equal replacement from a later document
      // would fail.
      EXPECT_EQ(list[i].R, expected[path][i].first) << path << " at " << i;
      EXPECT_EQ(list[i].Fix, expected[path][i].second) << path << " at " << i;
    }
  }
}

// Every pair of a target and a description file naming it, once, in the
// order first met: a document naming a file again after others adds none.
TEST_F(MergingTest, NamedPairsComeOnceInTheOrderFirstMet) {
  ReplacementsDocument first;
  first.DescriptionFile = "first.yaml";
  for (const std::string& path : {header_, source_, header_, source_})
    first.Replacements.push_back({path, 1, 1, "x"});
  ReplacementsDocument second;
  second.DescriptionFile = "second.yaml";
  // The reverse of the first document's order, which tells the order of first meeting from an
  // order by file.
  for (const std::string& path : {source_, header_})
    second.Replacements.push_back({path, 2, 1, "y"});
  replacementsDocs_ = {first, second};
  DiagnosticsDocument third = diagnosticsWith({{header_, 3, 1, "z"}});
  third.DescriptionFile = "third.yaml";
  diagnosticsDocs_.push_back(third);
  patchfold::GatherDetails details;
  patchfold::gatherReplacementsByFile(replacementsDocs_, diagnosticsDocs_, sources_,
                                      &details);
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& [file, description] : details.Named)
    named.emplace_back(file->getName(), *description);
  auto name = [&](const std::string& path) { return (*files_.getFile(path))->getName(); };
  EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{
                       {name(header_), "first.yaml"},
                       {name(source_), "first.yaml"},
                       {name(source_), "second.yaml"},
                       {name(header_), "second.yaml"},
                       {name(header_), "third.yaml"}}));
}

TEST_F(MergingTest, ListsComeOutSorted) {
  ReplacementsDocument doc;
  for (uint32_t offset : {12u, 8u, 4u, 0u}) doc.Replacements.push_back({header_, offset, 1, "x"});
  replacementsDocs_.push_back(doc);
  EXPECT_EQ(gatheredOffsets(header_), (std::vector<uint32_t>{0, 4, 8, 12}));
}

TEST_F(MergingTest, MissingFileIsReportedOncePerPathText) {
  for (int i = 0; i < 3; ++i) {
    ReplacementsDocument doc;
    doc.Replacements.push_back({dir_.file("gone.h"), 0, 1, "x"});
    replacementsDocs_.push_back(doc);
  }
  // The same missing file under another spelling, which earns a message of its own: four mentions
  // give two messages.
  diagnosticsDocs_.push_back(diagnosticsWith({{"gone.h", 0, 1, "x"}}, dir_.path()));
  ::testing::internal::CaptureStderr();
  patchfold::ChangesByFile changes;
  // A missing file is not a failure; its replacements are left out and the call still succeeds.
  EXPECT_TRUE(patchfold::buildChangesByFile(replacementsDocs_, diagnosticsDocs_,
                                            changes, sources_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Described file '" + dir_.file("gone.h") +
                "' doesn't exist. Ignoring...\n"
                "Described file 'gone.h' doesn't exist. Ignoring...\n");
  EXPECT_TRUE(changes.empty());
}

TEST_F(MergingTest, ConflictsInTwoFilesAreAllReportedInNameOrder) {
  ReplacementsDocument doc;
  // The source comes first here but second in the report. "b" overlaps "a", and "d" lies inside
  // "c"; "e" touches nothing. The report numbers replacements from 1, so "d" is replacement 4.
  doc.Replacements = {{source_, 1, 4, "a"}, {source_, 2, 4, "b"},
                      {header_, 0, 3, "c"}, {header_, 1, 1, "d"},
                      {header_, 8, 1, "e"}};
  replacementsDocs_.push_back(doc);
  ::testing::internal::CaptureStderr();
  patchfold::ChangesByFile changes;
  EXPECT_FALSE(patchfold::buildChangesByFile(replacementsDocs_, diagnosticsDocs_,
                                             changes, sources_));
  std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages,
            "conflicting replacement in " + header_ +
                " at 1:2 (offset 1, length 1): \"d\"\n"
                "  overlaps the replacement at 1:1 (offset 0, length 3): \"c\"\n"
                "  the conflicting one is from a document read from memory (replacement 4)\n"
                "  the one it overlaps is from a document read from memory (replacement 3)\n"
                "    1 | int value = 1;\n"
                "      |  ^\n"
                "conflicting replacement in " + source_ +
                " at 1:3 (offset 2, length 4): \"b\"\n"
                "  overlaps the replacement at 1:2 (offset 1, length 4): \"a\"\n"
                "  the conflicting one is from a document read from memory (replacement 2)\n"
                "  the one it overlaps is from a document read from memory (replacement 1)\n"
                "    1 | #include \"h.h\"\n"
                "      |   ^~~~\n");
  ASSERT_EQ(changes.size(), 2u);
  for (const auto& [file, list] : changes) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].getFilePath(), file->getName());
  }
  auto header = files_.getFile(header_);
  // The call reports failure yet still fills `changes`: the header keeps "c" and "e", and only "d"
  // is left out.
  EXPECT_EQ(changes.at(*header)[0].getReplacements().size(), 2u);
}

// Left-out fixes are not gathered at all, so a replacement that a skipped
// fix supplied first comes back from the later document that supplied it
// again: the result is that of the documents without the skipped fix.
TEST_F(MergingTest, SkippingAFixBringsBackWhatItHadSuppliedFirst) {
  auto withTwoFixes = [&](bool pruned) {
    std::vector<DiagnosticsDocument> docs;
    docs.push_back(diagnosticsWith({{header_, 0, 3, "INT"}}));  // kept
    // Overlaps the first document's fix in the header, and supplies the
    // source's fix before the third document does.
    DiagnosticsDocument second =
        diagnosticsWith({{header_, 1, 1, "x"}, {source_, 0, 1, "//"}});
    // Only the diagnostics go; the emptied document stays in the list, so the others keep their
    // positions.
    if (pruned) second.Diagnostics.clear();
    docs.push_back(second);
    docs.push_back(diagnosticsWith({{source_, 0, 1, "//"}, {source_, 15, 3, "INT"}}));
    return docs;
  };
  auto replacementsOf = [&](const std::vector<DiagnosticsDocument>& docs, bool skip,
                            patchfold::MergeOutcome& outcome) {
    // Each run has its own file and source managers, so the second starts without state from the
    // first. File entries belong to these managers, so the result carries names instead.
    quarn::FileManager files{quarn::FileSystemOptions()};
    quarn::SourceManager sources(engine_, files);
    patchfold::ChangesByFile changes;
    patchfold::MergeSettings settings;
    settings.SkipConflictingFixes = skip;
    outcome = patchfold::mergeDescriptions({}, docs, changes, sources, settings);
    std::vector<std::pair<std::string, std::vector<Replacement>>> result;
    for (const auto& [file, list] : changes)
      result.emplace_back(file->getName(), list.front().getReplacements());
    return result;
  };
  std::vector<DiagnosticsDocument> all = withTwoFixes(false), pruned = withTwoFixes(true);
  patchfold::MergeOutcome skipped, byHand;
  ::testing::internal::CaptureStderr();
  auto fromSkipping = replacementsOf(all, true, skipped);
  std::string messages = ::testing::internal::GetCapturedStderr();
  auto fromPruned = replacementsOf(pruned, false, byHand);
  EXPECT_TRUE(skipped.Merged);
  EXPECT_TRUE(byHand.Merged);
  // The second document's fix holds two replacements but is one diagnostic, so it counts once, and
  // its harmless edit of the source goes with the conflicting one.
  EXPECT_EQ(skipped.SkippedFixes, 1u);
  // Had the skipped fix still taken part in finding duplicates, the third document's "//" would
  // have been dropped and the source would have one replacement, not two.
  EXPECT_EQ(fromSkipping, fromPruned);
  ASSERT_EQ(fromSkipping.size(), 2u);
  EXPECT_EQ(fromSkipping[1].second.size(), 2u);  // "//" and "INT" in the source
  // `rfind` with position 0 can match only at the start, so this tests the beginning of the output
  // and allows more to follow.
  EXPECT_EQ(messages.rfind("skipped fix from a document read from memory (check): "
                           "conflicts with the fix from a document read from memory (check) in " +
                               header_ + " at 1:2\n",
                           0),
            0u)
      << messages;
}

}  // namespace
