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

using patchfold::DiagnosticsDocument;
using patchfold::ReplacementsDocument;
using patchfold::testing::DescriptorLimit;
using patchfold::testing::DirectoryChain;
using patchfold::testing::TempDir;
using patchfold::testing::giveToUnprivilegedUser;
using patchfold::testing::runUnprivileged;

const char kReplacements[] =
    "MainSourceFile: m.cpp\nReplacements:\n"
    "  - {FilePath: a.cpp, Offset: 1, Length: 0, ReplacementText: x}\n";
const char kDiagnostics[] =
    "MainSourceFile: m.cpp\nDiagnostics:\n  - DiagnosticName: d\n"
    "    DiagnosticMessage: {Message: m, Replacements: []}\n";

struct Collected {
  std::error_code status;
  std::vector<std::string> files;  // relative to the root, sorted
  size_t replacementsDocuments = 0;
  std::vector<std::string> replacementsSources;  // their MainSourceFile, sorted
  size_t diagnosticsDocuments = 0;
  std::string messages;
};

Collected collectBoth(const std::string& root, const std::string& prefix) {
  quarn::DiagnosticsEngine engine(std::make_shared<quarn::DiagnosticIDs>(),
                                  std::make_shared<quarn::DiagnosticOptions>());
  Collected result;
  std::vector<ReplacementsDocument> replacements;
  std::vector<DiagnosticsDocument> diagnostics;
  std::vector<std::string> files;
  ::testing::internal::CaptureStderr();
  patchfold::collectReplacementsDocuments(root, replacements, files, engine);
  files.clear();
  result.status =
      patchfold::collectDiagnosticsDocuments(root, diagnostics, files, engine);
  result.messages = ::testing::internal::GetCapturedStderr();
  for (std::string& f : files)
    result.files.push_back(f.rfind(prefix, 0) == 0 ? f.substr(prefix.size()) : f);
  std::sort(result.files.begin(), result.files.end());
  result.replacementsDocuments = replacements.size();
  for (const ReplacementsDocument& doc : replacements)
    result.replacementsSources.push_back(doc.MainSourceFile);
  std::sort(result.replacementsSources.begin(), result.replacementsSources.end());
  result.diagnosticsDocuments = diagnostics.size();
  return result;
}

TEST(CollectTest, NamesDecideWhatIsADescriptionFile) {
  TempDir dir;
  for (const char* name : {"a.yaml", "a.b.yaml", "deep/er/still/x.yaml"})
    dir.write(name, kReplacements);
  for (const char* name : {"a.YAML", "a.yml", "a.yaml.bak", "yaml", ".x.yaml",
                           ".cache/y.yaml", "sub/.hidden/z.yaml"})
    dir.write(name, kReplacements);
  Collected c = collectBoth(dir.path(), dir.path() + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a.b.yaml", "a.yaml",
                                               "deep/er/still/x.yaml"}));
  EXPECT_EQ(c.replacementsDocuments, 3u);
  EXPECT_EQ(c.diagnosticsDocuments, 0u);
  EXPECT_EQ(c.messages, "");
}

TEST(CollectTest, EachKindDecodesInItsOwnPassAndBadFilesAreStillListed) {
  TempDir dir;
  dir.write("r.yaml", kReplacements);
  dir.write("d.yaml", kDiagnostics);
  dir.write("broken.yaml", "Diagnostics: [\n");
  dir.write("empty.yaml", "");
  dir.write("two.yaml", std::string(kDiagnostics) + "---\n" + kDiagnostics);
  Collected c = collectBoth(dir.path(), dir.path() + "/");
  EXPECT_EQ(c.files.size(), 5u);
  EXPECT_EQ(c.replacementsDocuments, 1u);
  EXPECT_EQ(c.diagnosticsDocuments, 2u);
  EXPECT_EQ(c.messages, "");
}

TEST(CollectTest, UnreadableEntriesAreReportedAndTheWalkGoesOn) {
  TempDir dir;
  dir.write("d.yaml/inner.yaml", kDiagnostics);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling.yaml").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.yaml").c_str(), 0600), 0);
  Collected c = collectBoth(dir.path(), dir.path() + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files, (std::vector<std::string>{"d.yaml", "d.yaml/inner.yaml",
                                               "dangling.yaml", "fifo.yaml"}));
  EXPECT_EQ(c.diagnosticsDocuments, 1u);
  EXPECT_NE(c.messages.find("Error reading " + dir.file("d.yaml") +
                            ": Is a directory\n"),
            std::string::npos) << c.messages;
  EXPECT_NE(c.messages.find("Error reading " + dir.file("dangling.yaml") +
                            ": No such file or directory\n"),
            std::string::npos) << c.messages;
  EXPECT_NE(c.messages.find("Error reading " + dir.file("fifo.yaml") + ": "),
            std::string::npos) << c.messages;
}

TEST(CollectTest, LinkedDirectoriesAreEnteredAndCyclesAreNot) {
  TempDir dir;
  dir.write("tree/a/x.yaml", kDiagnostics);
  dir.write("elsewhere/y.yaml", kDiagnostics);
  ASSERT_EQ(::symlink("..", dir.file("tree/a/up").c_str()), 0);
  ASSERT_EQ(::symlink("../elsewhere", dir.file("tree/other").c_str()), 0);
  Collected c = collectBoth(dir.file("tree"), dir.file("tree") + "/");
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a/x.yaml", "other/y.yaml"}));
}

TEST(CollectTest, RootAsTypedAndMissingRoot) {
  TempDir dir;
  dir.write("sub/.dot/x.yaml", kDiagnostics);
  dir.write("empty/.keep", "");
  Collected dotted = collectBoth(dir.file("sub/.dot"), dir.file("sub/.dot/"));
  EXPECT_FALSE(dotted.status);
  EXPECT_EQ(dotted.files, (std::vector<std::string>{"x.yaml"}));

  Collected missing = collectBoth(dir.file("nope"), "");
  EXPECT_EQ(missing.status, std::error_code(ENOENT, std::system_category()));
  EXPECT_TRUE(missing.files.empty());

  Collected file = collectBoth(dir.write("plain", "x"), "");
  EXPECT_EQ(file.status, std::error_code(ENOTDIR, std::system_category()));

  Collected empty = collectBoth(dir.file("empty"), "");
  EXPECT_FALSE(empty.status);
  EXPECT_TRUE(empty.files.empty());
}

TEST(CollectTest, EntryPathsJoinTheRootVerbatim) {
  TempDir dir;
  dir.write("x.yaml", kDiagnostics);
  std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  Collected c = collectBoth(".", "");
  Collected slash = collectBoth("./", "");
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
    auto describe = [&](int level, const std::string& file) {
      std::string source = std::to_string(level) + file;
      files.push_back(below + file);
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
        ASSERT_TRUE(chain.enter(name));
        below += name + "/";
      }
    }
    ASSERT_GT(dir.file("root/" + below).size(), size_t(PATH_MAX));
    std::sort(files.begin(), files.end());
    std::sort(sources.begin(), sources.end());

    DescriptorLimit lowered(limit);
    Collected c = collectBoth(dir.file("root"), dir.file("root") + "/");
    // The paths are too long to show whole.
    EXPECT_FALSE(c.status);
    EXPECT_TRUE(c.messages.empty()) << c.messages.substr(0, 200);
    EXPECT_TRUE(c.files == files)
        << c.files.size() << " of " << files.size() << " files found";
    EXPECT_EQ(c.replacementsSources, sources);
  }
}

TEST(CollectTest, UnreadableSubdirectoryIsSkippedSilently) {
  TempDir dir;
  dir.write("locked/x.yaml", kDiagnostics);
  dir.write("open/y.yaml", kDiagnostics);
  giveToUnprivilegedUser(dir.path());
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
  std::string seen = runUnprivileged([&] {
    Collected c = collectBoth(dir.path(), dir.path() + "/");
    std::string text = "status " + c.status.message() + "\n";
    for (const std::string& f : c.files) text += f + "\n";
    return text + c.messages;
  });
  ::chmod(dir.file("locked").c_str(), 0755);
  EXPECT_EQ(seen, "status Success\nopen/y.yaml\n");
}

}  // namespace
