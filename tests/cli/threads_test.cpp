// Runs over generated corpora at several thread counts: the trees written,
// standard error and the exit status must not depend on the count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

namespace stdfs = std::filesystem;

// Every regular file below `root` by relative path, with its content.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[stdfs::relative(entry.path(), root).string()] =
          readFile(entry.path().string());
  return files;
}

struct Outcome {
  RunResult run;
  std::map<std::string, std::string> tree;
};

struct Corpus {
  std::string name;
  std::string generatorArgs;  // make_corpus.py's
  // Description files that go wrong added: none, the faults that leave the
  // others applied, or also fixes that conflict (which stop the run before
  // anything is written).
  enum Faults { kNone, kFaults, kConflicts } faults = kNone;
  std::vector<std::string> options;
};

const Corpus kCorpora[] = {
    {"wide-small",
     "--units 24 --headers 12 --headers-per-unit 5 --fixes-per-header 6 "
     "--fixes-per-source 6", Corpus::kNone, {}},
    {"relative-mixed",
     "--units 24 --headers 12 --headers-per-unit 5 --fixes-per-header 6 "
     "--fixes-per-source 6 --relative --replacements-share 0.3", Corpus::kNone, {}},
    {"insertions",
     "--units 24 --headers 12 --headers-per-unit 5 --fixes-per-header 6 "
     "--fixes-per-source 6 --insertions",
     Corpus::kNone,
     {"-format"}},
    {"dense-small", "--shape dense --units 4 --dense-lines 2000 --dense-insertions 1000", Corpus::kNone, {}},
    // Description files of several megabytes, decoded in pieces.
    {"dense-split", "--shape dense --units 3 --dense-lines 12000 --dense-insertions 6000",
     Corpus::kNone, {}},
    {"faults",
     "--units 30 --headers 10 --headers-per-unit 4 --fixes-per-header 5 "
     "--fixes-per-source 5 --replacements-share 0.5",
     Corpus::kFaults,
     {}},
    {"conflicts",
     "--units 30 --headers 10 --headers-per-unit 4 --fixes-per-header 5 "
     "--fixes-per-source 5 --replacements-share 0.5",
     Corpus::kConflicts,
     {}},
    {"faults-formatted",
     "--units 30 --headers 10 --headers-per-unit 4 --fixes-per-header 5 "
     "--fixes-per-source 5 --insertions --relative",
     Corpus::kFaults,
     {"-format", "-style=Google"}},
};

// Description files that each go wrong in their own way, spread over the
// corpus so that their messages fall between the others' targets: a missing
// target, a replacement past a file's end, a conflict inside one
// diagnostic's fix, an undecodable file, three that cannot be read (a
// directory and a dangling link by a .yaml name, and a file whose read
// fails), and with `conflicts` fixes that collide with the corpus's own.
void addFaults(const Tree& tree, const std::string& dir, bool conflicts) {
  std::string work = tree.path(dir + "/work/");
  auto target = [&](const std::string& relative) { return work + relative; };
  if (conflicts) {
    std::vector<Edit> edits;
    for (int h = 0; h < 10; h += 3)
      edits.push_back({target("include/h00" + std::to_string(h) + ".h"), 60, 9,
                       "conflicting_" + std::to_string(h)});
    tree.write(dir + "/descriptions/a-conflicts.yaml", replacementsDocument(edits));
  }
  tree.write(dir + "/descriptions/m-missing.yaml",
             replacementsDocument({{target("include/nosuch.h"), 0, 0, "x"},
                                   {target("src/gone.cpp"), 3, 1, "y"}}));
  // Past the end in several targets, so that their messages, which the
  // targets' tasks produce, have an order to keep.
  std::vector<Edit> pastTheEnd;
  for (const char* unit : {"u0003", "u0007", "u0013", "u0019", "u0023", "u0029"})
    pastTheEnd.push_back({target("src/" + std::string(unit) + ".cpp"), 1000000, 2, "z"});
  pastTheEnd.push_back({target("include/h005.h"), 40, 0, "/* a */"});
  tree.write(dir + "/descriptions/p-past-end.yaml", replacementsDocument(pastTheEnd));
  tree.write(dir + "/descriptions/q-own-conflict.yaml",
             diagnosticsDocument({{{{target("src/u0011.cpp"), 30, 4, "one"},
                                    {target("src/u0011.cpp"), 31, 4, "two"}},
                                   ""}}));
  tree.write(dir + "/descriptions/r-undecodable.yaml",
             "---\nMainSourceFile: x\nReplacements:\n  - FilePath: [\n");
  tree.makeDirectory(dir + "/descriptions/s-directory.yaml");
  tree.symlink(dir + "/descriptions/t-dangling.yaml", "no/such/file.yaml");
  // One that opens as a regular file and fails only when read, by the thread
  // that decodes it.
  tree.symlink(dir + "/descriptions/u-failing-read.yaml", "/proc/self/mem");
}

Outcome runAt(const Tree& tree, const std::string& dir, const Corpus& corpus,
              unsigned threads) {
  std::string work = tree.path(dir + "/work");
  std::string copy = "rm -rf " + shellQuote(work) + " && cp -a " +
                     shellQuote(tree.path(dir + "/source")) + " " +
                     shellQuote(work);
  EXPECT_EQ(runCommand(copy, nullptr, nullptr), 0);
  std::vector<std::string> args = {"-j", std::to_string(threads)};
  args.insert(args.end(), corpus.options.begin(), corpus.options.end());
  args.push_back("descriptions");
  Outcome outcome;
  outcome.run = tree.run(args, tree.path(dir));
  outcome.tree = snapshot(work);
  return outcome;
}

TEST(ThreadsTest, EveryThreadCountGivesTheSameTreesMessagesAndStatus) {
  Tree tree;
  for (const Corpus& corpus : kCorpora) {
    SCOPED_TRACE(corpus.name);
    std::string dir = "corpora/" + corpus.name;
    std::string generate = "python3 " +
                           shellQuote(PATCHFOLD_SOURCE_DIR "/bench/make_corpus.py") +
                           " " + shellQuote(tree.path(dir)) + " " +
                           corpus.generatorArgs + " > /dev/null";
    ASSERT_EQ(runCommand(generate, nullptr, nullptr), 0) << generate;
    if (corpus.faults != Corpus::kNone)
      addFaults(tree, dir, corpus.faults == Corpus::kConflicts);

    Outcome one = runAt(tree, dir, corpus, 1);
    if (corpus.faults == Corpus::kConflicts) {
      EXPECT_EQ(one.run.status, 1);
      EXPECT_NE(one.run.err.find("conflicting replacement"), std::string::npos)
          << one.run.err;
      EXPECT_TRUE(one.tree == snapshot(tree.path(dir + "/source")));
    } else if (corpus.faults == Corpus::kFaults) {
      // The faults really happened, each its own way, and the rest was
      // applied.
      for (const char* mention :
           {"Fix conflicts with existing fix", "nosuch.h", "gone.cpp",
            "u0007.cpp", "u0029.cpp", "s-directory.yaml", "t-dangling.yaml",
            "u-failing-read.yaml: Input/output error"})
        EXPECT_NE(one.run.err.find(mention), std::string::npos)
            << mention << "\n" << one.run.err;
      EXPECT_FALSE(one.tree == snapshot(tree.path(dir + "/source")));
    } else {
      EXPECT_EQ(one.run.status, 0);
      EXPECT_EQ(one.run.err, "");
      if (corpus.options.empty()) {
        EXPECT_TRUE(one.tree == snapshot(tree.path(dir + "/expected")));
      }
    }
    if (corpus.faults != Corpus::kConflicts) {
      EXPECT_FALSE(one.tree == snapshot(tree.path(dir + "/source")));
    }

    // Repeated, so that a race which only sometimes shows gets its chances.
    for (int round = 0; round < 3; ++round) {
      for (unsigned threads : {2u, 7u, 32u}) {
        SCOPED_TRACE("-j " + std::to_string(threads) + ", round " +
                     std::to_string(round));
        Outcome many = runAt(tree, dir, corpus, threads);
        EXPECT_EQ(many.run.status, one.run.status);
        EXPECT_EQ(many.run.err, one.run.err);
        EXPECT_EQ(many.run.out, one.run.out);
        EXPECT_TRUE(many.tree == one.tree);
      }
    }
  }
}

TEST(ThreadsTest, ThreadCountIsTakenInEitherSpelling) {
  Tree tree;
  // Beyond 1024 the count is taken as 1024.
  const char* kSpellings[][2] = {{"-j=3", nullptr}, {"-j", "3"}, {"--j=1", nullptr},
                                 {"--j", "64"}, {"-j", "4000000000"}};
  for (const auto& spelling : kSpellings) {
    std::string target = tree.write("a.cpp", "int a;\n");
    tree.write("d/a.yaml", replacementsDocument({{target, 4, 1, "b"}}));
    std::vector<std::string> args = {spelling[0]};
    if (spelling[1]) args.push_back(spelling[1]);
    args.push_back("d");
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 0) << spelling[0];
    EXPECT_EQ(run.err, "") << spelling[0];
    EXPECT_EQ(tree.read("a.cpp"), "int b;\n") << spelling[0];
  }
}

}  // namespace
}  // namespace patchfold::testing
