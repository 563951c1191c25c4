// The command line, the version and help texts, and the ways a run ends
// before any target is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/version.h"
#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

bool isLowerOrDash(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A heading of the help, or an option listed under one (then `option` is
// its name without dashes).
struct HelpEntry {
  std::string heading;
  std::string option;
};

// Headings stand at the start of a line, letters and spaces ending with a
// colon; option entries are indented by two and begin with one or two
// dashes, the name ending the line or followed by '=' or a space.
std::vector<HelpEntry> helpEntries(const std::string& help) {
  std::vector<HelpEntry> entries;
  std::string heading;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    std::string_view line(help.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && isLetter(line[0]) && line.back() == ':' &&
        std::all_of(line.begin(), line.end() - 1,
                    [](char c) { return isLetter(c) || c == ' '; })) {
      heading = line.substr(0, line.size() - 1);
      entries.push_back({heading, ""});
    } else if (line.substr(0, 3) == "  -") {
      size_t first = line.substr(0, 4) == "  --" ? 4 : 3;
      size_t last = first;
      while (last < line.size() && isLowerOrDash(line[last])) ++last;
      if (last > first && (last == line.size() || line[last] == '=' || line[last] == ' '))
        entries.push_back({heading, std::string(line.substr(first, last - first))});
    }
  }
  return entries;
}

TEST(CommandLineTest, VersionTextUnderBothSpellings) {
  Tree tree;
  for (const char* flag : {"--version", "-version"}) {
    RunResult run = tree.run({flag});
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.out, "patchfold version " PATCHFOLD_VERSION "\n") << flag;
    EXPECT_EQ(run.err, "") << flag;
  }
}

TEST(CommandLineTest, HelpListsTheTwoCategoriesAndTheGenericOptionsOnly) {
  Tree tree;
  RunResult run = tree.run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("USAGE: patchfold [options] <root or description file>...\n", 0),
            0u)
      << run.out;

  std::set<std::string> headings;
  std::vector<std::pair<std::string, std::string>> options;  // heading, name
  for (const HelpEntry& entry : helpEntries(run.out)) {
    if (entry.option.empty())
      headings.insert(entry.heading);
    else
      options.emplace_back(entry.heading, entry.option);
  }
  EXPECT_EQ(headings, (std::set<std::string>{"OPTIONS", "Replacement Options",
                                             "Formatting Options",
                                             "Generic Options"}))
      << run.out;
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Replacement Options", "remove-change-desc-files"},
      {"Replacement Options", "allow-stale"},
      {"Replacement Options", "skip-conflicting-fixes"},
      {"Replacement Options", "j"},
      {"Replacement Options", "diff"},
      {"Replacement Options", "verbose"},
      {"Formatting Options", "format"},
      {"Formatting Options", "style"},
      {"Formatting Options", "style-config"},
      {"Generic Options", "help"},
      {"Generic Options", "version"},
  };
  std::sort(options.begin(), options.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(options, expected) << run.out;
}

// The options the manual page describes: the tag line after each .TP of its
// OPTIONS section, read past its macro, font escapes and quotes, when it
// begins with a dash. The name is given without dashes.
std::set<std::string> manualOptions(const std::string& page) {
  std::set<std::string> names;
  bool inOptions = false;
  bool tagNext = false;
  size_t start = 0;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    if (end == std::string::npos) end = page.size();
    std::string_view line(page.data() + start, end - start);
    start = end + 1;
    if (line.substr(0, 4) == ".SH ") {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    bool tag = tagNext;
    tagNext = line == ".TP";
    if (!inOptions || !tag) continue;
    if (line.substr(0, 1) == ".") {
      size_t space = line.find(' ');
      line = space == std::string_view::npos ? "" : line.substr(space + 1);
    }
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') continue;
      if (line[i] != '\\' || i + 1 == line.size()) {
        text += line[i];
      } else if (line[i + 1] == 'f') {
        i += 2;  // \fB, \fI, \fR, \fP
      } else if (line[i + 1] == '-') {
        text += '-';
        ++i;
      } else {
        ++i;  // \& and \% print nothing
      }
    }
    if (text.substr(0, 1) != "-") continue;
    size_t first = text.substr(0, 2) == "--" ? 2 : 1;
    size_t last = first;
    while (last < text.size() && isLowerOrDash(text[last])) ++last;
    names.insert(text.substr(first, last - first));
  }
  return names;
}

// Options added to the program must be described in the manual page (and
// options removed from it), which is installed beside the binary.
TEST(ManualTest, DescribesExactlyTheOptionsOfTheHelp) {
  Tree tree;
  RunResult run = tree.run({"-help"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> help;
  for (const HelpEntry& entry : helpEntries(run.out))
    if (!entry.option.empty()) help.insert(entry.option);
  ASSERT_TRUE(help.count("format")) << run.out;

  std::string page = readFile(PATCHFOLD_MANUAL);
  std::set<std::string> manual = manualOptions(page);
  for (const std::string& name : help)
    EXPECT_TRUE(manual.count(name))
        << "-" << name << " is in -help but not in the OPTIONS of man/patchfold.1.in";
  for (const std::string& name : manual)
    EXPECT_TRUE(help.count(name))
        << "-" << name << " is in the OPTIONS of man/patchfold.1.in but not in -help";
}

// The page carries the program's version and renders without a warning, so
// a broken macro or escape does not reach a reader.
TEST(ManualTest, CarriesTheVersionAndRendersCleanly) {
  std::string page = readFile(PATCHFOLD_MANUAL);
  size_t title = page.find("\n.TH PATCHFOLD 1 ");
  ASSERT_NE(title, std::string::npos) << page;
  std::string titleLine = page.substr(title + 1, page.find('\n', title + 1) - title - 1);
  EXPECT_NE(titleLine.find("\"patchfold " PATCHFOLD_VERSION "\""), std::string::npos)
      << titleLine;

  std::string out, err;
  int status = runCommand("groff -man -Tutf8 -ww -z " + shellQuote(PATCHFOLD_MANUAL),
                          &out, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err, "");
}

struct BadCommandLine {
  std::vector<std::string> args;
  std::string problem;  // a text the one-line message must hold
};

TEST(CommandLineTest, BadCommandLineIsOneLineNamingTheProblem) {
  Tree tree;
  const BadCommandLine cases[] = {
      {{"-nosuch", "."}, "-nosuch"},
      {{}, "<root or description file>..."},
      {{"-format=maybe", "."}, "maybe"},
      {{".", "-style"}, "-style"},
      {{"-j", "0", "."}, "'0'"},
      {{"-j=0", "."}, "'0'"},
      {{"-j=two", "."}, "'two'"},
      {{"-j", "-2", "."}, "'-2'"},
      {{"-j=", "."}, "-j"},
      {{"-j=99999999999", "."}, "'99999999999'"},
      {{".", "-j"}, "-j"},
  };
  for (const BadCommandLine& bad : cases) {
    std::string shown;
    for (const std::string& arg : bad.args) shown += " " + arg;
    RunResult run = tree.run(bad.args);
    EXPECT_EQ(run.status, 1) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << "\n"
                                                                    << run.err;
    EXPECT_EQ(run.err.back(), '\n') << shown;
    EXPECT_NE(run.err.find(bad.problem), std::string::npos) << shown << "\n"
                                                            << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << shown << "\n"
                                                         << run.err;
  }
}

struct BadStyle {
  std::vector<std::string> options;
  std::string mention;  // a text the error must hold
};

TEST(CommandLineTest, StyleThatCannotBeResolvedEndsTheRunBeforeAnyDirectoryIsRead) {
  Tree tree;
  std::string target = tree.write("src/a.cpp", "int a;\n");
  tree.write("fixes/a.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  tree.write("config/.quarn-format", "IndentWidth: [4\n");
  FileStamp before = stampOf(target);
  const BadStyle cases[] = {
      {{"-style=nosuchstyle"}, "nosuchstyle"},
      {{"-format", "-style=nosuchstyle"}, "nosuchstyle"},
      {{"-style={NoSuchOption: 1}"}, "NoSuchOption"},
      {{"-style=file", "-style-config=" + tree.path("config")}, ".quarn-format"},
  };
  for (const BadStyle& bad : cases) {
    for (const std::string& root : {tree.root(), tree.path("no/such/root")}) {
      std::vector<std::string> args = bad.options;
      args.push_back("-remove-change-desc-files");
      args.push_back(root);
      SCOPED_TRACE(args[0] + " " + root);
      RunResult run = tree.run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(bad.mention), std::string::npos) << run.err;
      EXPECT_EQ(run.err.back(), '\n');
      // A missing root would give its own message if it were walked.
      EXPECT_EQ(run.err.find("Trouble iterating"), std::string::npos) << run.err;
      EXPECT_TRUE(tree.exists("fixes/a.yaml"));
      EXPECT_EQ(stampOf(target), before);
    }
  }
}

struct UnwalkableRoot {
  std::string root;  // as typed, relative to the tree
  std::string reason;
};

TEST(CommandLineTest, UnwalkableRootIsReportedAsTyped) {
  Tree tree;
  // A regular file is a description file named directly; a FIFO is neither.
  ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
  tree.write("sub/a.yaml", "");
  const UnwalkableRoot cases[] = {
      {"nope", "No such file or directory"},
      {"sub/../nope/", "No such file or directory"},
      {"./fifo", "Not a directory"},
  };
  for (const UnwalkableRoot& bad : cases) {
    RunResult run = tree.run({"-remove-change-desc-files", bad.root});
    EXPECT_EQ(run.status, 1) << bad.root;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Trouble iterating over directory '" + bad.root +
                           "': " + bad.reason + "\n");
  }
  EXPECT_TRUE(tree.exists("sub/a.yaml"));
}

TEST(CommandLineTest, RootWithoutDescriptionFilesEndsQuietly) {
  Tree tree;
  std::string target = tree.write("a.cpp", "int a;\n");
  FileStamp before = stampOf(target);
  for (const char* root : {".", "empty"}) {
    tree.makeDirectory("empty");
    RunResult run = tree.run({"-format", root});
    EXPECT_EQ(run.status, 0) << root;
    EXPECT_EQ(run.out, "") << root;
    EXPECT_EQ(run.err, "") << root;
  }
  EXPECT_EQ(stampOf(target), before);
}

// An empty search root names no directory; it must not stand for the
// current one, whose description files would be applied and removed.
TEST(CommandLineTest, EmptySearchRootReadsAndRemovesNothing) {
  Tree tree;
  std::string target = tree.write("a.cpp", "int a;\n");
  tree.write("d.yaml", replacementsDocument({{target, 4, 1, "b"}}));
  FileStamp before = stampOf(target);
  RunResult run = tree.run({"-remove-change-desc-files", ""});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "patchfold: the search root is an empty name.  Try: "
                     "'patchfold --help'\n");
  EXPECT_TRUE(tree.exists("d.yaml"));
  EXPECT_EQ(stampOf(target), before);
}

}  // namespace
}  // namespace patchfold::testing
