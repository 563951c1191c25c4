/*
 * Property test of `findFixesToSkip` on 500 rounds of random replacements in one file. Each round
 * checks the skipped fixes against the fixes they name, then puts the remaining ones into one
 * `AtomicChange`, which must accept them all. The file and its start location are set up once and
 * serve every round.
 */
#include "merging/skip.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/quarn/atomic_change.h"
#include "tests/support/temp_dir.h"

namespace patchfold {
namespace {

// Random replacements of one file, one per fix: the fixes kept fit into one
// change together, and every skipped fix collides with a kept fix numbered
// before it, the one it names.
TEST(SkipTest, KeptFixesFitAndEachSkippedOneCollidesWithAnEarlierKeptOne) {
  testing::TempDir dir;
  std::string path = dir.write("f.txt", std::string(64, 'x'));
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::DiagnosticsEngine engine(std::make_shared<quarn::DiagnosticIDs>(),
                                  std::make_shared<quarn::DiagnosticOptions>());
  quarn::SourceManager sources(engine, files);
  const quarn::FileEntry* file = *files.getFile(path);
  quarn::SourceLocation start =
      sources.getLocForStartOfFile(sources.getOrCreateFileID(file, quarn::SrcMgr::C_User));

  // A fixed seed, so a failing round comes back on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<Replacement> replacements;
    size_t count = 1 + random() % 12;
    for (size_t i = 0; i < count; ++i) {
      // Offsets below 20 and lengths below 5 make collisions frequent and stay inside the 64
      // bytes. Nearly half the lengths are 0, so insertions at one place occur too.
      uint32_t offset = random() % 20, length = random() % 3 == 0 ? 0 : random() % 5;
      // Just two possible texts, so that equal replacements also come up.
      replacements.emplace_back(path, offset, length, std::string(1, 'a' + random() % 2));
    }
    ReplacementsByFile gathered;
    // Runs after `replacements` is complete, because growing that vector could move the elements
    // pointed at. A fix's number is its index there.
    for (uint32_t fix = 0; fix < count; ++fix)
      gathered[file].push_back({&replacements[fix], fix});
    std::vector<SkippedFix> skipped = findFixesToSkip(gathered, count);

    std::set<uint32_t> out;
    for (const SkippedFix& s : skipped) {
      EXPECT_LT(s.ConflictsWith, s.Fix);
      EXPECT_TRUE(quarn::tooling::replacementsConflict(replacements[s.ConflictsWith],
                                                       replacements[s.Fix]));
      out.insert(s.Fix);
    }
    // A separate pass, once `out` is complete: a skipped fix must name one that was kept, not
    // another skipped one.
    for (const SkippedFix& s : skipped) EXPECT_FALSE(out.count(s.ConflictsWith));
    std::vector<const Replacement*> kept;
    for (uint32_t fix = 0; fix < count; ++fix)
      if (!out.count(fix)) kept.push_back(&replacements[fix]);
    // Kept fixes are applied by offset; the stable sort leaves those at one offset in fix order.
    std::stable_sort(kept.begin(), kept.end(), [](const Replacement* a, const Replacement* b) {
      return a->Offset < b->Offset;
    });
    quarn::tooling::AtomicChange change(path, path);
    for (const Replacement* r : kept) {
      voln::Error refused = change.replace(sources, start.getLocWithOffset(r->Offset),
                                           r->Length, r->ReplacementText);
      // The message is built only on failure, so `refused` is moved from only when it holds an
      // error.
      EXPECT_FALSE(static_cast<bool>(refused)) << voln::toString(std::move(refused));
    }
  }
}

}  // namespace
}  // namespace patchfold
