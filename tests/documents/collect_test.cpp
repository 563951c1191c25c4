/*
 * Checks the directory walk that gathers YAML description files: which entries it reads, which
 * files it lists for removal, what it prints and when it gives up. The tests build a tree in a
 * temporary directory, run it through one helper that flattens the result, and compare sorted
 * lists. Failures take two routes: an entry that cannot be read costs a line on standard error and
 * the walk goes on, while a root or directory that cannot be listed ends the walk and comes back
 * as its status. Decoding and removal are counted apart, since a document may be collected from a
 * file that must not be removed.
 */
#include "documents/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/deep_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using patchfold::ReplacementsDocument;
using patchfold::testing::DescriptorLimit;
using patchfold::testing::DirectoryChain;
using patchfold::testing::TempDir;
using patchfold::testing::giveToUnprivilegedUser;
using patchfold::testing::runUnprivileged;

// Has no Diagnostics key, so a file with this text counts as a replacements document only.
const char kReplacements[] =
    "MainSourceFile: m.cpp\nReplacements:\n"
    "  - {FilePath: a.cpp, Offset: 1, Length: 0, ReplacementText: x}\n";
const char kDiagnostics[] =
    "MainSourceFile: m.cpp\nDiagnostics:\n  - DiagnosticName: d\n"
    "    DiagnosticMessage: {Message: m, Replacements: []}\n";

// The outcome of one walk in plain strings and counts, so that tests can compare it without the
// order in which directories were listed.
struct Collected {
  std::error_code status;
  std::string failedDirectory;
  std::vector<std::string> files;  // removable, relative to the root, sorted
  size_t replacementsDocuments = 0;
  std::vector<std::string> replacementsSources;  // their MainSourceFile, sorted
  size_t diagnosticsDocuments = 0;
  std::string messages;
};

// Walks `root` with standard error captured. `prefix` is cut from the front of the listed paths:
// with "/t/", "/t/a.yaml" becomes "a.yaml". An empty prefix leaves the paths as the walk built
// them.
Collected collect(const std::string& root, const std::string& prefix) {
  Collected result;
  patchfold::CollectedDocuments documents;
  ::testing::internal::CaptureStderr();
  patchfold::WalkFailure walk = patchfold::collectDocuments(root, documents);
  result.messages = ::testing::internal::GetCapturedStderr();
  result.status = walk.Error;
  result.failedDirectory = walk.Directory;
  for (const voln::sys::PathVersion& removable : documents.RemovableFiles) {
    const std::string& f = removable.Path;
    // A path that does not start with the prefix is kept whole, so a wrongly joined path shows up
    // in the comparison instead of being trimmed into a plausible one.
    result.files.push_back(f.rfind(prefix, 0) == 0 ? f.substr(prefix.size()) : f);
  }
  std::sort(result.files.begin(), result.files.end());
  result.replacementsDocuments = documents.Replacements.size();
  for (const ReplacementsDocument& doc : documents.Replacements)
    result.replacementsSources.push_back(doc.MainSourceFile.str());
  std::sort(result.replacementsSources.begin(), result.replacementsSources.end());
  result.diagnosticsDocuments = documents.Diagnostics.size();
  return result;
}

// All the files hold the same valid text, so only their names can account for which are taken.
TEST(CollectTest, NamesDecideWhatIsADescriptionFile) {
  TempDir dir;
  for (const char* name : {"a.yaml", "a.b.yaml", "deep/er/still/x.yaml"})
    dir.write(name, kReplacements);
  // The suffix is matched with its case and must end the name. In the last two the file name
  // itself would do; the dot directory above it rules them out.
  for (const char* name : {"a.YAML", "a.yml", "a.yaml.bak", "yaml", ".x.yaml",
                           ".cache/y.yaml", "sub/.hidden/z.yaml"})
    dir.write(name, kReplacements);
  Collected c = collect(dir.path(), dir.path() + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a.b.yaml", "a.yaml",
                                               "deep/er/still/x.yaml"}));
  EXPECT_EQ(c.replacementsDocuments, 3u);
  EXPECT_EQ(c.diagnosticsDocuments, 0u);
  EXPECT_EQ(c.messages, "");
}

// Each file is read once and decoded as both kinds; only files that gave a
// document are listed for removal.
TEST(CollectTest, EachFileDecodesAsEitherKindAndOnlyDecodedFilesAreListed) {
  TempDir dir;
  dir.write("r.yaml", kReplacements);
  dir.write("d.yaml", kDiagnostics);
  // Joining the two texts gives a single root mapping with both list keys, so this one file yields
  // a document of each kind.
  dir.write("both.yaml", std::string(kReplacements) +
                             "Diagnostics:\n  - DiagnosticName: d\n"
                             "    DiagnosticMessage: {Message: m, Replacements: []}\n");
  dir.write("broken.yaml", "Diagnostics: [\n");
  dir.write("empty.yaml", "");
  dir.write("neither.yaml", "MainSourceFile: m.cpp\nOther: []\n");
  dir.write("two.yaml", std::string(kDiagnostics) + "---\n" + kDiagnostics);
  Collected c = collect(dir.path(), dir.path() + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files,
            (std::vector<std::string>{"both.yaml", "d.yaml", "r.yaml", "two.yaml"}));
  // r.yaml and both.yaml.
  EXPECT_EQ(c.replacementsDocuments, 2u);
  // d.yaml, both.yaml and two.yaml. The last adds one, not two, because what follows its "---" is
  // not read.
  EXPECT_EQ(c.diagnosticsDocuments, 3u);
  // Text that does not decode, such as broken.yaml, is passed over without a message.
  EXPECT_EQ(c.messages, "");
}

TEST(CollectTest, UnreadableEntriesAreReportedOnceAndTheWalkGoesOn) {
  TempDir dir;
  // A directory with a matching name is tried as a file, which gives the error line below, and is
  // still entered, which finds inner.yaml.
  dir.write("d.yaml/inner.yaml", kDiagnostics);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling.yaml").c_str()), 0);
  // Nothing ever writes to this pipe, so a walk that waited for a writer would hang here.
  ASSERT_EQ(::mkfifo(dir.file("fifo.yaml").c_str(), 0600), 0);
  Collected c = collect(dir.path(), dir.path() + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files, (std::vector<std::string>{"d.yaml/inner.yaml"}));
  EXPECT_EQ(c.diagnosticsDocuments, 1u);
  std::string invalid = std::error_code(EINVAL, std::system_category()).message();
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = c.messages.find('\n', at)) != std::string::npos;
       at = end + 1)
    lines.push_back(c.messages.substr(at, end - at));
  // The lines come in listing order, which the file system chooses. Comparing the whole list also
  // proves that no entry is reported twice.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Error reading " + dir.file("d.yaml") + ": Is a directory",
                       "Error reading " + dir.file("dangling.yaml") +
                           ": No such file or directory",
                       "Error reading " + dir.file("fifo.yaml") + ": " + invalid}));
}

// Files below a link that leads out of the root are read but never listed
// for removal; below a link that stays inside they are.
TEST(CollectTest, LinkedDirectoriesAreEnteredAndCyclesAreNot) {
  TempDir dir;
  dir.write("tree/a/x.yaml", kDiagnostics);
  dir.write("elsewhere/y.yaml", kDiagnostics);
  // Leads back to tree, which is already being walked, so following it would never end.
  ASSERT_EQ(::symlink("..", dir.file("tree/a/up").c_str()), 0);
  ASSERT_EQ(::symlink("../elsewhere", dir.file("tree/other").c_str()), 0);
  ASSERT_EQ(::symlink("a", dir.file("tree/inner").c_str()), 0);
  // An absolute link, yet its target lies inside the root, so its file may be removed.
  ASSERT_EQ(::symlink(dir.file("tree/a").c_str(), dir.file("tree/elsewhere-a").c_str()), 0);
  Collected c = collect(dir.file("tree"), dir.file("tree") + "/");
  EXPECT_FALSE(c.status);
  // One each through a, inner, elsewhere-a and other. Only the one through other lies outside the
  // root and is absent from the list below.
  EXPECT_EQ(c.diagnosticsDocuments, 4u);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a/x.yaml", "elsewhere-a/x.yaml",
                                               "inner/x.yaml"}));
}

TEST(CollectTest, RootAsTypedAndMissingRoot) {
  TempDir dir;
  dir.write("sub/.dot/x.yaml", kDiagnostics);
  dir.write("empty/.keep", "");
  // Dot names are skipped below the root, but a root that is itself a dot directory is walked.
  Collected dotted = collect(dir.file("sub/.dot"), dir.file("sub/.dot/"));
  EXPECT_FALSE(dotted.status);
  EXPECT_EQ(dotted.files, (std::vector<std::string>{"x.yaml"}));

  Collected missing = collect(dir.file("nope"), "");
  EXPECT_EQ(missing.status, std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(missing.failedDirectory, dir.file("nope"));
  EXPECT_TRUE(missing.files.empty());

  // Here the root is a regular file.
  Collected file = collect(dir.write("plain", "x"), "");
  EXPECT_EQ(file.status, std::error_code(ENOTDIR, std::system_category()));

  Collected empty = collect(dir.file("empty"), "");
  EXPECT_FALSE(empty.status);
  EXPECT_TRUE(empty.files.empty());
}

// The root is kept as typed and a slash is added only if it lacks one: "." and "./" both give
// "./x.yaml".
TEST(CollectTest, EntryPathsJoinTheRootVerbatim) {
  TempDir dir;
  dir.write("x.yaml", kDiagnostics);
  std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  Collected c = collect(".", "");
  Collected slash = collect("./", "");
  // The working directory belongs to the whole process, so it is put back before the checks, but
  // only after both walks, whose roots are relative to it.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_EQ(c.files, (std::vector<std::string>{"./x.yaml"}));
  EXPECT_EQ(slash.files, (std::vector<std::string>{"./x.yaml"}));
}

// 40 levels of 200-byte names, each holding a file written before its
// sub-directory and one after, so that both come before and after it in
// the listing's order. Level 25's sub-directory is a link to a directory
// outside, so the way back up from it is not its "..". With the descriptor
// limit far below the depth, most listings have to give their descriptors
// back and reopen them.
TEST(CollectTest, ChainsPastThePathAndDescriptorLimitsAreWalkedWhole) {
  const std::string name(200, 'n');
  const int levels = 40;
  const int linkedLevel = 25;
  for (rlim_t limit : {rlim_t(0), rlim_t(16)}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("root").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0755), 0);
    DirectoryChain chain(dir.file("root"));
    std::vector<std::string> files, sources;
    std::string below;  // the level's path below the root
    // Writes a file at the chain's current level and records what the walk should report for it.
    // The source, such as "25a.yaml", is unique, so a file missed or read twice changes the sorted
    // list. Of the 80 files written, the 52 on levels 0 to 25 are expected for removal: the link
    // sits in level 25, so level 26 is the first outside.
    auto describe = [&](int level, const std::string& file) {
      std::string source = std::to_string(level) + file;
      // Below the link the files lie outside the root.
      if (level <= linkedLevel) files.push_back(below + file);
      sources.push_back(source);
      return chain.write(file, "MainSourceFile: " + source +
                                   "\nReplacements:\n"
                                   "  - {FilePath: t.cpp, Offset: 1, Length: 0, "
                                   "ReplacementText: x}\n");
    };
    for (int level = 0; level < levels; ++level) {
      bool last = level + 1 == levels;
      ASSERT_TRUE(describe(level, "a.yaml"));
      if (!last) {
        ASSERT_TRUE(level == linkedLevel
                        ? chain.makeLink(name, dir.file("outside"))
                        : chain.makeDirectory(name));
      }
      ASSERT_TRUE(describe(level, "z.yaml"));
      if (!last) {
        // Entered only after z.yaml is written, since files go to the current level; `below` must
        // grow in the same step to match it.
        ASSERT_TRUE(chain.enter(name));
        below += name + "/";
      }
    }
    // 39 names of 200 bytes, each with a slash, make 7839 bytes below the root.
    ASSERT_GT(dir.file("root/" + below).size(), size_t(PATH_MAX));
    std::sort(files.begin(), files.end());
    std::sort(sources.begin(), sources.end());

    // Set once the tree is complete, so that building it does not run under the limit.
    DescriptorLimit lowered(limit);
    Collected c = collect(dir.file("root"), dir.file("root") + "/");
    // The paths are too long to show whole.
    EXPECT_FALSE(c.status);
    EXPECT_TRUE(c.messages.empty()) << c.messages.substr(0, 200);
    EXPECT_TRUE(c.files == files)
        << c.files.size() << " of " << files.size() << " files listed";
    EXPECT_EQ(c.replacementsSources, sources);
  }
}

// What the locked directory holds cannot be read, so the walk fails there
// and names it, whatever else it found; run as a user whom the permission
// bits stop.
TEST(CollectTest, UnreadableSubdirectoryEndsTheWalkAndIsNamed) {
  TempDir dir;
  dir.write("a/locked/x.yaml", kDiagnostics);
  dir.write("a/open/y.yaml", kDiagnostics);
  giveToUnprivilegedUser(dir.path());
  // Locked last, after the file inside is written and the tree handed over.
  ASSERT_EQ(::chmod(dir.file("a/locked").c_str(), 0), 0);
  // The result comes back as one string. The files found are left out, because whether a/open is
  // visited before the failure depends on the listing order.
  std::string seen = runUnprivileged([&] {
    Collected c = collect(dir.path(), dir.path() + "/");
    return c.status.message() + "\n" + c.failedDirectory + "\n" + c.messages;
  });
  ::chmod(dir.file("a/locked").c_str(), 0755);
  // Nothing follows the last newline: this failure is returned, not printed.
  EXPECT_EQ(seen, "Permission denied\n" + dir.file("a/locked") + "\n");
}

}  // namespace
