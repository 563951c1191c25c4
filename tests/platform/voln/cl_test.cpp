/*
 * Checks a command line library from parsing to printed output, using the option set of the
 * program itself. Options register themselves in global state when constructed and leave it when
 * destroyed, so each test builds its own set and the helper resets values before each parse. Most
 * tests compare the parse outcome, or all values joined in one string, with a table. Help and
 * version text is captured in a string, and the entry point that exits the process runs in a child
 * where an exit is expected.
 */
#include "platform/voln/cl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/version.h"

namespace cl = voln::cl;

namespace {

// The program's option set, registered for the lifetime of one test.
struct ProgramOptions {
  // Positional and required: a command line without it is an error unless help or version is
  // requested first.
  cl::opt<std::string> root{cl::Positional, cl::Required,
                            cl::desc("<Search Root Directory>"), cl::init(""),
                            cl::cat(cl::getGeneralCategory())};
  // The categories are declared ahead of the options that refer to them, since members are built
  // in declaration order and destroyed in reverse.
  cl::OptionCategory replacement{"Replacement Options"};
  cl::OptionCategory formatting{"Formatting Options"};
  cl::opt<bool> remove{"remove-change-desc-files",
                       cl::desc("Remove the change description files "
                                "regardless of successful\nmerging/replacing."),
                       cl::init(false), cl::cat(replacement)};
  cl::opt<bool> format{"format",
                       cl::desc("Enable formatting of code changed by applying "
                                "replacements.\nUse -style to choose "
                                "formatting style.\n"),
                       cl::cat(formatting), cl::init(false)};
  cl::opt<std::string> styleConfig{
      "style-config",
      cl::desc("Path to a directory containing a .quarn-format file\n"
               "describing a formatting style to use for formatting\n"
               "code when -style=file.\n"),
      cl::init(""), cl::cat(formatting)};
  // The modifiers come in a different order here, with the name third, and the option must behave
  // like the others.
  cl::opt<std::string> style{cl::cat(formatting), cl::Optional, "style",
                             cl::desc("Coding style."), cl::init("VOLN")};
  // Belongs to no category of ours: hidden from the help, still accepted.
  cl::opt<bool> unrelated{"unrelated-flag", cl::desc("Not ours")};

  // Called in the constructor's body, when all the options above are already registered, including
  // the one that is to be hidden.
  ProgramOptions() { cl::HideUnrelatedOptions({&replacement, &formatting}); }
  // The version printer is global. Resetting it keeps one test's printer, which may capture that
  // test's local variables, from being called by a later test.
  ~ProgramOptions() { cl::SetVersionPrinter(nullptr); }
};

// Parses `args` after the program name; "run", "help", "version" or
// "error: <message>".
std::string parse(std::vector<const char*> args) {
  // The program name is given with a directory, while the expected messages begin with "patchfold"
  // alone, so each error also checks that the path is stripped.
  args.insert(args.begin(), "/usr/local/bin/patchfold");
  // Options outlive a single call when a test loops over a table. Without the reset a value or
  // occurrence from one row would carry over into the next.
  cl::ResetAllOptionOccurrences();
  voln::Expected<cl::ParseAction> action =
      cl::parseCommandLine(static_cast<int>(args.size()), args.data());
  if (!action) return "error: " + voln::toString(action.takeError());
  switch (*action) {
    case cl::ParseAction::Run:
      return "run";
    case cl::ParseAction::ShowHelp:
      return "help";
    case cl::ParseAction::ShowVersion:
      return "version";
  }
  // Each enumerator returns above; this line gives the function a result on the remaining path.
  return "unreachable";
}

// Values after a successful parse, in one comparable line.
std::string values(const ProgramOptions& o) {
  return "root=" + o.root.getValue() + " remove=" + (o.remove ? "1" : "0") +
         " format=" + (o.format ? "1" : "0") +
         " style-config=" + o.styleConfig.getValue() +
         " style=" + o.style.getValue() +
         " unrelated=" + (o.unrelated ? "1" : "0");
}

// Arguments after the program name, and the full line of values expected from them. Comparing all
// the values also catches an option that changed when it should not have.
struct ValueCase {
  std::vector<const char*> args;
  std::string expected;
};

TEST(ClParseTest, ValidCommandLinesSetValues) {
  ProgramOptions options;
  const std::string defaults =
      " remove=0 format=0 style-config= style=VOLN unrelated=0";
  // Both one and two dashes introduce a name, and the last occurrence of an option wins. A string
  // option without "=" takes the next argument whatever it looks like, so "-style -format dir"
  // sets the style to "-format" and leaves formatting off. After "--" everything is positional,
  // even a second "--", and a lone "-" is positional too.
  const ValueCase cases[] = {
      {{"dir"}, "root=dir" + defaults},
      {{"-format", "dir"},
       "root=dir remove=0 format=1 style-config= style=VOLN unrelated=0"},
      {{"dir", "--format"},
       "root=dir remove=0 format=1 style-config= style=VOLN unrelated=0"},
      {{"-format=true", "dir"},
       "root=dir remove=0 format=1 style-config= style=VOLN unrelated=0"},
      {{"-format=1", "-remove-change-desc-files=1", "dir"},
       "root=dir remove=1 format=1 style-config= style=VOLN unrelated=0"},
      {{"-format=false", "--remove-change-desc-files=0", "dir"},
       "root=dir" + defaults},
      // A boolean never consumes the next argument: "false" is the root.
      {{"-format", "false"},
       "root=false remove=0 format=1 style-config= style=VOLN unrelated=0"},
      {{"-style=file", "dir"},
       "root=dir remove=0 format=0 style-config= style=file unrelated=0"},
      {{"-style", "file", "dir"},
       "root=dir remove=0 format=0 style-config= style=file unrelated=0"},
      {{"--style", "file", "dir"},
       "root=dir remove=0 format=0 style-config= style=file unrelated=0"},
      {{"--style-config=/a/b", "dir"},
       "root=dir remove=0 format=0 style-config=/a/b style=VOLN unrelated=0"},
      // The value after "=" may itself hold "=" or be empty.
      {{"-style={BasedOnStyle: x, A=b}", "dir"},
       "root=dir remove=0 format=0 style-config= style={BasedOnStyle: x, A=b} "
       "unrelated=0"},
      {{"-style=", "dir"},
       "root=dir remove=0 format=0 style-config= style= unrelated=0"},
      // A value taken as the next argument may begin with a dash.
      {{"-style", "-format", "dir"},
       "root=dir remove=0 format=0 style-config= style=-format unrelated=0"},
      {{"-style=a", "-style", "b", "dir"},
       "root=dir remove=0 format=0 style-config= style=b unrelated=0"},
      {{"-format", "-format=false", "dir"}, "root=dir" + defaults},
      {{"--", "-format"},
       "root=-format remove=0 format=0 style-config= style=VOLN unrelated=0"},
      {{"-format", "--", "--help"},
       "root=--help remove=0 format=1 style-config= style=VOLN unrelated=0"},
      {{"--", "--"}, "root=--" + defaults},
      {{"-"}, "root=-" + defaults},
      {{"-unrelated-flag", "dir"},
       "root=dir remove=0 format=0 style-config= style=VOLN unrelated=1"},
  };
  for (const ValueCase& c : cases) {
    std::string label;
    for (const char* arg : c.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    // A failed parse ends the test here, because the values after an error say nothing about the
    // row.
    ASSERT_EQ(parse(c.args), "run");
    EXPECT_EQ(values(options), c.expected);
  }
}

TEST(ClParseTest, ResetRestoresInitialValues) {
  ProgramOptions options;
  ASSERT_EQ(parse({"-format", "-style=file", "dir"}), "run");
  EXPECT_EQ(options.format.getNumOccurrences(), 1);
  // The reset clears the occurrence count and also puts back the initial values, so even the
  // positional root is empty again.
  cl::ResetAllOptionOccurrences();
  EXPECT_EQ(options.format.getNumOccurrences(), 0);
  EXPECT_EQ(values(options),
            "root= remove=0 format=0 style-config= style=VOLN unrelated=0");
}

// Arguments and the outcome as the parse helper words it: either the requested action or the whole
// error message.
struct OutcomeCase {
  std::vector<const char*> args;
  std::string expected;
};

TEST(ClParseTest, BadCommandLinesNameTheProblem) {
  ProgramOptions options;
  const std::string tryHelp = ".  Try: 'patchfold --help'";
  // Messages repeat the argument as it was typed, with its one, two or three dashes. An unknown
  // argument is quoted together with its value, as in '--foo=1', while a known option with a bad
  // value is named without it and the value is quoted separately. With several surplus positionals
  // the first one is reported, so "a b c" complains about 'b'.
  const OutcomeCase cases[] = {
      {{"-foo", "dir"},
       "error: patchfold: Unknown command line argument '-foo'" + tryHelp},
      {{"dir", "--foo=1"},
       "error: patchfold: Unknown command line argument '--foo=1'" + tryHelp},
      {{"---format", "dir"},
       "error: patchfold: Unknown command line argument '---format'" + tryHelp},
      {{"-=x", "dir"},
       "error: patchfold: Unknown command line argument '-=x'" + tryHelp},
      // Names match whole: no prefixes, no case folding.
      {{"-form", "dir"},
       "error: patchfold: Unknown command line argument '-form'" + tryHelp},
      {{"-Format", "dir"},
       "error: patchfold: Unknown command line argument '-Format'" + tryHelp},
      {{"dir", "-style"},
       "error: patchfold: Missing value for option '-style'" + tryHelp},
      {{"dir", "--style-config"},
       "error: patchfold: Missing value for option '--style-config'" + tryHelp},
      {{"-format=x", "dir"},
       "error: patchfold: Bad boolean value 'x' for option '-format' "
       "(expected true, false, 1 or 0)" +
           tryHelp},
      {{"--format=", "dir"},
       "error: patchfold: Bad boolean value '' for option '--format' "
       "(expected true, false, 1 or 0)" +
           tryHelp},
      {{"-format=yes", "dir"},
       "error: patchfold: Bad boolean value 'yes' for option '-format' "
       "(expected true, false, 1 or 0)" +
           tryHelp},
      {{},
       "error: patchfold: Missing positional argument "
       "\"<Search Root Directory>\"" +
           tryHelp},
      {{"-format"},
       "error: patchfold: Missing positional argument "
       "\"<Search Root Directory>\"" +
           tryHelp},
      {{"a", "b", "c"},
       "error: patchfold: Too many positional arguments, unexpected 'b'" +
           tryHelp},
      {{"a", "--", "b"},
       "error: patchfold: Too many positional arguments, unexpected 'b'" +
           tryHelp},
      {{"--help=1"},
       "error: patchfold: Option '--help' does not take a value" + tryHelp},
  };
  for (const OutcomeCase& c : cases) {
    std::string label;
    for (const char* arg : c.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(parse(c.args), c.expected);
  }
}

// A whole-number option: decimal digits within range, after "=" or as the
// next argument; anything else is refused naming the value.
TEST(ClParseTest, WholeNumberValues) {
  ProgramOptions options;
  // Declared after the option set, so it is destroyed before the category it refers to. It joins a
  // category that the help shows, which the check at the end of this test needs.
  cl::opt<unsigned> jobs{"j", cl::desc("Threads."), cl::init(0u),
                         cl::cat(options.replacement)};
  const std::string tryHelp = ".  Try: 'patchfold --help'";
  // The limit is that of a 32-bit unsigned number: 4294967295 is accepted and one more is refused
  // instead of wrapping to 0. Leading zeros do not mean octal, so "007" is 7. Signs, blanks and an
  // empty value are refused. "-j -1" shows that the dash does not stop the next argument from
  // being taken as the value; it is then refused as a number.
  const struct {
    std::vector<const char*> args;
    std::string outcome;
    unsigned value;
  } cases[] = {
      {{"-j=4", "dir"}, "run", 4},
      {{"-j", "16", "dir"}, "run", 16},
      {{"--j", "0", "dir"}, "run", 0},
      {{"-j=007", "dir"}, "run", 7},
      {{"-j=4294967295", "dir"}, "run", 4294967295u},
      {{"-j=4294967296", "dir"},
       "error: patchfold: Bad value '4294967296' for option '-j' (expected "
       "<uint>)" + tryHelp, 0},
      {{"-j", "-1", "dir"},
       "error: patchfold: Bad value '-1' for option '-j' (expected <uint>)" +
           tryHelp, 0},
      {{"-j=+2", "dir"},
       "error: patchfold: Bad value '+2' for option '-j' (expected <uint>)" +
           tryHelp, 0},
      {{"-j= 2", "dir"},
       "error: patchfold: Bad value ' 2' for option '-j' (expected <uint>)" +
           tryHelp, 0},
      {{"-j=", "dir"},
       "error: patchfold: Bad value '' for option '-j' (expected <uint>)" +
           tryHelp, 0},
      {{"dir", "-j"}, "error: patchfold: Missing value for option '-j'" + tryHelp, 0},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const char* arg : c.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(parse(c.args), c.outcome);
    // The value is compared only after a successful parse, so the zeros in the error rows are just
    // fillers.
    if (c.outcome == "run") {
      EXPECT_EQ(jobs.getValue(), c.value);
    }
  }
  // The placeholder in the help is the same "<uint>" that the error messages name as the expected
  // kind.
  std::string help;
  voln::raw_string_ostream os(help);
  cl::printHelp(os, "patchfold");
  EXPECT_NE(help.find("  -j=<uint> "), std::string::npos) << help;
}

TEST(ClParseTest, HelpAndVersionNeedNoPositionalAndFirstRequestWins) {
  ProgramOptions options;
  // Arguments are handled from left to right and the first request or error decides. "--version
  // --help" is therefore a version request, and help succeeds without the required root directory.
  const OutcomeCase cases[] = {
      {{"-help"}, "help"},
      {{"--help"}, "help"},
      {{"-version"}, "version"},
      {{"--version"}, "version"},
      {{"dir", "-format", "--help"}, "help"},
      {{"--version", "--help"}, "version"},
      // Parsing stops at the request, so what follows is not checked.
      {{"--help", "-no-such-option"}, "help"},
      // An error before the request still rejects the command line.
      {{"-no-such-option", "--help"},
       "error: patchfold: Unknown command line argument '-no-such-option'.  "
       "Try: 'patchfold --help'"},
  };
  for (const OutcomeCase& c : cases) {
    std::string label;
    for (const char* arg : c.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(parse(c.args), c.expected);
  }
}

TEST(ClParseTest, RequiredNamedOptionMustBeGiven) {
  // The program's option set is left out on purpose of this test: its required root would make the
  // second command line fail even with the output given.
  cl::opt<std::string> output{"output", cl::Required, cl::desc("Output")};
  EXPECT_EQ(parse({}),
            "error: patchfold: Missing required option '-output'.  Try: "
            "'patchfold --help'");
  EXPECT_EQ(parse({"-output", "x"}), "run");
  EXPECT_EQ(output.getValue(), "x");
}

TEST(ClParseTest, UnregisteredOptionIsNoLongerAccepted) {
  {
    // The inner scope ends the option's lifetime, and its destructor must take the name out of the
    // registry. Otherwise the second parse would reach a destroyed object.
    cl::opt<bool> temporary{"temporary"};
    EXPECT_EQ(parse({"-temporary"}), "run");
    EXPECT_TRUE(temporary);
  }
  EXPECT_EQ(parse({"-temporary"}),
            "error: patchfold: Unknown command line argument '-temporary'.  "
            "Try: 'patchfold --help'");
}

TEST(ClHelpTest, ListsVisibleCategoriesThenGenericOptions) {
  ProgramOptions options;
  ASSERT_EQ(parse({"--help"}), "help");
  std::string text;
  voln::raw_string_ostream os(text);
  cl::printHelp(os, "patchfold");
  // The descriptions line up after the longest visible name, the 25 characters of
  // "-remove-change-desc-files". Further lines of a description start in the same column, and a
  // newline at its end adds no empty line. Categories and their options appear in the order they
  // were declared, so "-style-config" stands before "-style". The unrelated flag is missing
  // although the parser accepts it.
  EXPECT_EQ(text,
            "USAGE: patchfold [options] <Search Root Directory>\n"
            "\n"
            "OPTIONS:\n"
            "\n"
            "Replacement Options:\n"
            "\n"
            "  -remove-change-desc-files - Remove the change description "
            "files regardless of successful\n"
            "                              merging/replacing.\n"
            "\n"
            "Formatting Options:\n"
            "\n"
            "  -format                   - Enable formatting of code changed "
            "by applying replacements.\n"
            "                              Use -style to choose formatting "
            "style.\n"
            "  -style-config=<string>    - Path to a directory containing a "
            ".quarn-format file\n"
            "                              describing a formatting style to "
            "use for formatting\n"
            "                              code when -style=file.\n"
            "  -style=<string>           - Coding style.\n"
            "\n"
            "Generic Options:\n"
            "\n"
            "  --help                    - Display available options\n"
            "  --version                 - Display the version of this "
            "program\n");
}

TEST(ClHelpTest, OverviewDescriptionDoubleDashAndUnhiddenOptions) {
  cl::OptionCategory tools{"Tools", "Options of the tools."};
  cl::opt<bool> verbose{"verbose", cl::cat(tools), cl::desc("Talk more\n\nA lot")};
  // Has neither category nor description: it is listed under the general heading, without a dash
  // after its name. No call hides unrelated options in this test, so it stays visible.
  cl::opt<std::string> plain{"plain"};
  std::string text;
  voln::raw_string_ostream os(text);
  cl::printHelp(os, "tool", "Does things.", /*doubleDash=*/true);
  // The undescribed option still counts for the width: "--plain=<string>" has 16 characters, and
  // "--verbose" is padded to that. The empty line within the description is kept. With no
  // positional option registered, the usage line ends after "[options]".
  EXPECT_EQ(text,
            "OVERVIEW: Does things.\n"
            "\n"
            "USAGE: tool [options]\n"
            "\n"
            "OPTIONS:\n"
            "\n"
            "General options:\n"
            "\n"
            "  --plain=<string>\n"
            "\n"
            "Tools:\n"
            "Options of the tools.\n"
            "\n"
            "  --verbose        - Talk more\n"
            "\n"
            "                     A lot\n"
            "\n"
            "Generic Options:\n"
            "\n"
            "  --help           - Display available options\n"
            "  --version        - Display the version of this program\n");
}

TEST(ClVersionTest, InstalledPrinterReplacesDefaultLine) {
  ProgramOptions options;
  ASSERT_EQ(parse({"--version"}), "version");
  std::string text;
  // The stream writes into this string, and the comparisons read it without a flush, so printed
  // text must arrive there at once.
  voln::raw_string_ostream os(text);
  cl::printVersion(os, "patchfold");
  EXPECT_EQ(text, "patchfold: no version information available\n");

  // Emptying the string leaves only the second printout for the comparison below, which proves
  // that the installed printer replaces the default line and does not add to it.
  text.clear();
  int calls = 0;
  cl::SetVersionPrinter([&calls](voln::raw_ostream& out) {
    ++calls;
    out << "patchfold version " PATCHFOLD_VERSION "\n";
  });
  cl::printVersion(os, "patchfold");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "patchfold version " PATCHFOLD_VERSION "\n");
}

// ParseCommandLineOptions prints and exits on its own; run it in a child.
TEST(ClExitDeathTest, BadCommandLineExitsOneWithMessage) {
  ProgramOptions options;
  const char* argv[] = {"patchfold", "-foo"};
  // The pattern is anchored at both ends, so the message must be all the child writes to standard
  // error, and the exit code must be 1.
  EXPECT_EXIT(cl::ParseCommandLineOptions(2, argv), testing::ExitedWithCode(1),
              "^patchfold: Unknown command line argument '-foo'\\.  Try: "
              "'patchfold --help'\n$");
}

// Help and version go to standard output; the child sends it to standard
// error, where the death test can see it.
TEST(ClExitDeathTest, HelpAndVersionExitZeroOnStandardOutput) {
  ProgramOptions options;
  // Installed ahead of the death tests, so that the child has the printer when it handles the
  // version request.
  cl::SetVersionPrinter(
      [](voln::raw_ostream& out) {
        out << "patchfold version " PATCHFOLD_VERSION "\n";
      });
  const char* help[] = {"/opt/bin/patchfold", "--help"};
  // Only the usage line and the last line of the help are fixed; the group between them skips over
  // the option list, whose exact text is checked elsewhere. The path "/opt/bin/" must not show in
  // the usage line.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        cl::ParseCommandLineOptions(2, help);
      },
      testing::ExitedWithCode(0),
      "^USAGE: patchfold \\[options\\] <Search Root Directory>\n(.|\n)*"
      "  --version                 - Display the version of this program\n$");
  const char* version[] = {"patchfold", "-version"};
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        cl::ParseCommandLineOptions(2, version);
      },
      testing::ExitedWithCode(0), "^patchfold version " PATCHFOLD_VERSION "\n$");
}

TEST(ClExitTest, ValidCommandLineReturnsAndTakesEnvironmentArguments) {
  ProgramOptions options;
  // This test calls the library's entry point directly and not through the parse helper, so it has
  // to do the reset itself.
  cl::ResetAllOptionOccurrences();
  // Leading and trailing blanks, a tab and single spaces separate the words. Splitting must give
  // exactly "-format", "-style" and "file"; an empty word would count as a surplus positional
  // argument.
  ASSERT_EQ(setenv("VOLN_CL_TEST_ARGS", "  -format\t-style file ", 1), 0);
  const char* argv[] = {"patchfold", "dir"};
  EXPECT_TRUE(cl::ParseCommandLineOptions(2, argv, "", nullptr,
                                          "VOLN_CL_TEST_ARGS"));
  // The environment belongs to the whole process, so the variable is removed again before other
  // tests run.
  unsetenv("VOLN_CL_TEST_ARGS");
  // The root comes from the argument array, the format flag and the style from the environment:
  // both sources end up in one parse.
  EXPECT_EQ(values(options),
            "root=dir remove=0 format=1 style-config= style=file unrelated=0");
}

}  // namespace
