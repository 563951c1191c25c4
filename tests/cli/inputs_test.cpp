// Several search roots, and description files named directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

std::string figure(const std::string& err, const std::string& name) {
  for (const std::string& line : linesStartingWith(err, name + ": "))
    return line.substr(name.size() + 2);
  return "missing";
}

TEST(InputsTest, RootsAndNamedFilesAreAllCollected) {
  Tree tree;
  std::string a = tree.write("src/a.cpp", "int a;\n");
  std::string b = tree.write("src/b.cpp", "int b;\n");
  std::string c = tree.write("src/c.cpp", "int c;\n");
  tree.write("unit1/fixes.yaml", replacementsDocument({{a, 4, 1, "alpha"}}));
  tree.write("unit2/deep/fixes.yaml", diagnosticsDocument({{{{b, 4, 1, "beta"}}, ""}}));
  // One merged fixes file, named whatever it is named.
  tree.write("merged.fixes", replacementsDocument({{c, 4, 1, "gamma"}}));
  tree.setModified("merged.fixes", Tree::kDescribedAt);

  RunResult run = tree.run({"-remove-change-desc-files", "-verbose", "unit1", "merged.fixes",
                            tree.path("unit2")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree.read("src/a.cpp"), "int alpha;\n");
  EXPECT_EQ(tree.read("src/b.cpp"), "int beta;\n");
  EXPECT_EQ(tree.read("src/c.cpp"), "int gamma;\n");
  EXPECT_EQ(figure(run.err, "description files read"), "3") << run.err;
  EXPECT_FALSE(tree.exists("unit1/fixes.yaml"));
  EXPECT_FALSE(tree.exists("unit2/deep/fixes.yaml"));
  EXPECT_FALSE(tree.exists("merged.fixes"));
}

// Named again, through another spelling, inside a root that is also named,
// or below two nested roots: each file is read once.
TEST(InputsTest, AFileReachedTwiceIsReadOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {"root twice", {"fixes", "./fixes/"}},
      {"file and its root", {"fixes/inner/one.yaml", "fixes"}},
      {"nested roots", {"fixes", "fixes/inner"}},
      {"file twice", {"fixes/inner/one.yaml", "fixes/../fixes/inner/one.yaml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::string a = tree.write("a.cpp", "int a;\n");
    // Read twice, the file would give two documents, whose identical
    // insertion is taken once either way: the counts tell.
    tree.write("fixes/inner/one.yaml", replacementsDocument({{a, 0, 0, "// one\n"}}));
    std::vector<std::string> args = {"-verbose"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    RunResult run = tree.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(figure(run.err, "description files read"), "1") << run.err;
    EXPECT_EQ(figure(run.err, "documents decoded"), "1") << run.err;
    EXPECT_EQ(tree.read("a.cpp"), "// one\nint a;\n");
  }
}

// Each root that cannot be walked is reported as typed; the others are
// still read, and nothing is written or removed.
TEST(InputsTest, EveryUnwalkableRootIsReportedAndNothingIsWritten) {
  Tree tree;
  std::string a = tree.write("a.cpp", "int a;\n");
  tree.write("good/d.yaml", replacementsDocument({{a, 4, 1, "b"}}));
  tree.write("good/broken.yaml", std::string(1, '\0'));
  ::mkdir(tree.path("good/unreadable.yaml").c_str(), 0700);
  FileStamp before = stampOf(a);
  RunResult run = tree.run({"-remove-change-desc-files", "missing", "good", "gone/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesStartingWith(run.err, "Trouble iterating over directory "),
            (std::vector<std::string>{
                "Trouble iterating over directory 'missing': No such file or directory",
                "Trouble iterating over directory 'gone/': No such file or directory"}))
      << run.err;
  EXPECT_EQ(linesStartingWith(run.err, "Error reading good/unreadable.yaml: ").size(), 1u)
      << run.err;
  EXPECT_EQ(stampOf(a), before);
  EXPECT_TRUE(tree.exists("good/d.yaml"));
}

}  // namespace
}  // namespace patchfold::testing
