/*
 * Keeps the process-wide lists of options and categories, parses arguments into the options, and
 * prints the help and version texts. The registry holds plain pointers and owns none of the
 * objects; their destructors take them out again. ParseCommandLineOptions puts environment
 * arguments ahead of the real ones, passes the lot to parseCommandLine, then returns, prints or
 * exits according to the result. Registration order carries meaning: it decides which positional
 * option receives which argument, and the order of entries in the help.
 */
#include "platform/voln/cl.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>

namespace voln::cl {

SubCommand TopLevelSubCommand;

namespace {

struct Registry {
  std::vector<Option*> options;
  std::vector<OptionCategory*> categories;
  std::function<void(raw_ostream&)> versionPrinter;
  std::string programName = "program";
  std::string overview;
  bool doubleDash = false;
};

// Function-local so that options constructed during static initialisation
// of other files never see an unconstructed registry.
Registry& registry() {
  static Registry instance;
  return instance;
}

// Keeps the order of the remaining items. A missing item is no error: an option whose construction
// fails before addToRegistry still runs ~Option.
template <typename T>
void eraseFrom(std::vector<T*>& items, const T* item) {
  auto found = std::find(items.begin(), items.end(), item);
  if (found != items.end()) items.erase(found);
}

// "/usr/bin/tool" gives "tool"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Error usageError(std::string_view program, std::string_view problem) {
  std::string text(program);
  text.append(": ").append(problem).append(".  Try: '");
  text.append(program).append(" --help'");
  return createStringError(std::move(text));
}

std::string quoted(std::string_view text) {
  std::string result("'");
  result.append(text).append("'");
  return result;
}

// One entry of the option listing: "-name=<string>" and its help text.
struct HelpEntry {
  std::string flag;
  std::string_view help;
};

// `width` must be at least the flag's length, since the padding is an unsigned subtraction;
// printHelp passes the maximum over all entries.
void printEntry(raw_ostream& os, const HelpEntry& entry, size_t width) {
  std::string_view rest = entry.help;
  // A final newline ends the last line rather than starting an empty one.
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  os << "  " << entry.flag;
  if (rest.empty()) {
    os << "\n";
    return;
  }
  os << std::string(width - entry.flag.size(), ' ') << " - ";
  bool first = true;
  while (true) {
    size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    // The 5 is the two leading spaces plus " - ", so with width 10 every help line starts after 15
    // characters. Empty lines get no padding, which avoids trailing spaces.
    if (!first && !line.empty()) os << std::string(width + 5, ' ');
    os << line << "\n";
    first = false;
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
}

// Positional options are left out here because printHelp shows them in the usage line instead.
bool isVisibleNamed(const Option* option) {
  return !option->isPositional() && !option->getName().empty() &&
         !option->isHiddenFromHelp();
}

}  // namespace

OptionCategory::OptionCategory(std::string_view name,
                               std::string_view description)
    : name_(name), description_(description) {
  registerCategory();
}

OptionCategory::~OptionCategory() { eraseFrom(registry().categories, this); }

// Registering twice has no effect; a duplicate entry would make printHelp list the category's
// group twice.
void OptionCategory::registerCategory() {
  auto& categories = registry().categories;
  if (std::find(categories.begin(), categories.end(), this) ==
      categories.end())
    categories.push_back(this);
}

OptionCategory& getGeneralCategory() {
  static OptionCategory general("General options");
  return general;
}

// Asking for the general category also constructs the registry before this option is complete.
// Static options are therefore destroyed before both, and ~Option still finds a live registry.
Option::Option() : categories_{&getGeneralCategory()} {}

Option::~Option() { eraseFrom(registry().options, this); }

// The flag tells the default general category from one given explicitly: cat(general) followed by
// cat(other) keeps both, while cat(other) alone drops the general one.
void Option::apply(const cat& c) {
  if (!categoryGiven_) categories_.clear();
  categoryGiven_ = true;
  if (std::find(categories_.begin(), categories_.end(), &c.category) ==
      categories_.end())
    categories_.push_back(&c.category);
}

// opt calls this last in its constructor, once the modifiers and the initial value are in place.
void Option::addToRegistry() { registry().options.push_back(this); }

// A refused value is not counted, so the occurrence count that the required check relies on covers
// accepted values only.
bool Option::addOccurrence(std::string_view value) {
  if (!parseValue(value)) return false;
  ++occurrences_;
  return true;
}

void Option::reset() {
  resetValue();
  occurrences_ = 0;
}

// Appends to what the list already holds, so given values follow those from init rather than
// replacing them.
bool parseOptionValue(std::string_view text, std::vector<std::string>& value) {
  value.emplace_back(text);
  return true;
}

bool parseOptionValue(std::string_view text, std::string& value) {
  value.assign(text);
  return true;
}

bool parseOptionValue(std::string_view text, bool& value) {
  if (text == "true" || text == "1") {
    value = true;
  } else if (text == "false" || text == "0") {
    value = false;
  } else {
    return false;
  }
  return true;
}

bool parseOptionValue(std::string_view text, unsigned& value) {
  if (text.empty()) return false;
  unsigned long long parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the wider accumulator from wrapping on long input. With a
    // 32-bit unsigned, 4294967295 passes and 4294967296 is refused at its last digit; `value` is
    // untouched on refusal.
    if (parsed > std::numeric_limits<unsigned>::max()) return false;
  }
  value = static_cast<unsigned>(parsed);
  return true;
}

// One listed category is enough to keep an option visible. Only options registered by the time of
// the call are affected, and none already hidden is shown again.
void HideUnrelatedOptions(std::span<const OptionCategory* const> categories,
                          SubCommand&) {
  for (Option* option : registry().options) {
    bool related = false;
    for (const OptionCategory* category : option->getCategories())
      related = related || std::find(categories.begin(), categories.end(),
                                     category) != categories.end();
    if (!related) option->setHiddenFromHelp(true);
  }
}

void HideUnrelatedOptions(
    std::initializer_list<const OptionCategory*> categories, SubCommand& sub) {
  HideUnrelatedOptions(
      std::span<const OptionCategory* const>(categories.begin(),
                                             categories.size()),
      sub);
}

std::string_view ProgramName() { return registry().programName; }

void SetVersionPrinter(std::function<void(raw_ostream&)> printer) {
  registry().versionPrinter = std::move(printer);
}

void ResetAllOptionOccurrences() {
  for (Option* option : registry().options) option->reset();
}

// Sorts the options into named and positional, walks the arguments once, then checks the required
// ones. Values are stored as they are met, so an error part-way leaves the earlier options
// changed.
Expected<ParseAction> parseCommandLine(int argc, const char* const* argv) {
  Registry& reg = registry();
  if (argc > 0 && argv[0] && *argv[0]) reg.programName = baseName(argv[0]);
  std::string_view program = reg.programName;

  // The keys are views into the options' own names, so the options must stay alive and unrenamed
  // during the parse.
  std::unordered_map<std::string_view, Option*> byName;
  std::vector<Option*> positionals;
  for (Option* option : reg.options) {
    if (option->isPositional())
      positionals.push_back(option);
    else if (!byName.emplace(option->getName(), option).second) {
      // Two options of one name is a programming error, not user input.
      errs() << "voln::cl: option '" << option->getName()
             << "' registered more than once\n";
      std::abort();
    }
  }

  size_t nextPositional = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // An empty argument counts as positional, and so does "-5" after "--"; before it, "-5" is
    // looked up as an option name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (nextPositional == positionals.size())
        return usageError(program,
                          "Too many positional arguments, unexpected " +
                              quoted(arg));
      Option* positional = positionals[nextPositional];
      // A list stays the current positional, so one registered after it receives nothing and, if
      // required, is reported missing.
      if (!positional->isList()) ++nextPositional;
      if (!positional->addOccurrence(arg))
        return usageError(program, "Bad value " + quoted(arg) +
                                       " for a positional argument");
      continue;
    }

    // The split is at the first '=': "--style=a=b" gives the name "style" and the value "a=b".
    std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
    size_t equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    bool hasValue = equals != std::string_view::npos;
    std::string_view value = hasValue ? body.substr(equals + 1) : "";
    // Messages name the option as it was typed, without its value.
    std::string shownName = quoted(arg.substr(0, arg.find('=')));

    if (name == "help" || name == "version") {
      if (hasValue)
        return usageError(program,
                          "Option " + shownName + " does not take a value");
      // Returning here skips the required check below, so help works on a line that lacks required
      // arguments. Options before this one have already been stored.
      return name == "help" ? ParseAction::ShowHelp : ParseAction::ShowVersion;
    }
    // "--=x" has an empty name; without this test it would match an option registered with no
    // name.
    auto found = name.empty() ? byName.end() : byName.find(name);
    if (found == byName.end())
      return usageError(program,
                        "Unknown command line argument " + quoted(arg));
    Option* option = found->second;

    // In "-flag false" the second word is left for the next round, where it is a positional
    // argument. "-flag=" passes an empty value, which is refused.
    if (option->isFlag()) {
      if (!option->addOccurrence(hasValue ? value : "true"))
        return usageError(program, "Bad boolean value " + quoted(value) +
                                       " for option " + shownName +
                                       " (expected true, false, 1 or 0)");
      continue;
    }
    if (!hasValue) {
      if (i + 1 == argc)
        return usageError(program,
                          "Missing value for option " + shownName);
      // The next argument is taken whatever it looks like, so "-style --help" stores "--help" as
      // the value.
      value = argv[++i];
    }
    if (!option->addOccurrence(value))
      return usageError(program, "Bad value " + quoted(value) + " for option " +
                                     shownName + " (expected <" +
                                     std::string(option->valueName()) + ">)");
  }

  // Reports the first missing option in registration order. Counts survive from an earlier parse
  // unless reset, and would satisfy this check.
  for (Option* option : reg.options) {
    if (!option->isRequired() || option->getNumOccurrences() > 0) continue;
    if (option->isPositional())
      return usageError(program, "Missing positional argument \"" +
                                     std::string(option->getHelpText()) +
                                     "\"");
    return usageError(program, "Missing required option " +
                                   quoted("-" + std::string(option->getName())));
  }
  return ParseAction::Run;
}

void printHelp(raw_ostream& os, std::string_view programName,
               std::string_view overview, bool doubleDash) {
  Registry& reg = registry();
  if (!overview.empty()) os << "OVERVIEW: " << overview << "\n\n";
  os << "USAGE: " << programName << " [options]";
  for (const Option* option : reg.options) {
    if (!option->isPositional()) continue;
    std::string_view shown = option->getHelpText();
    os << " " << (shown.empty() ? std::string_view("<arg>") : shown);
  }
  os << "\n\nOPTIONS:\n";

  // Entries grouped by category: the general one, the others in
  // registration order, the generic options last.
  std::string_view dashes = doubleDash ? "--" : "-";
  // The general category is in the registry too, at whatever place its first use gave it, so the
  // loop skips it to avoid listing it twice.
  std::vector<const OptionCategory*> order = {&getGeneralCategory()};
  for (const OptionCategory* category : reg.categories)
    if (category != order.front()) order.push_back(category);
  std::vector<std::pair<const OptionCategory*, std::vector<HelpEntry>>> groups;
  for (const OptionCategory* category : order) {
    std::vector<HelpEntry> entries;
    // An option in several categories is listed under each of them; a category left without
    // entries gets no heading.
    for (const Option* option : reg.options) {
      if (!isVisibleNamed(option)) continue;
      const auto& categories = option->getCategories();
      if (std::find(categories.begin(), categories.end(), category) ==
          categories.end())
        continue;
      std::string flag(dashes);
      flag.append(option->getName());
      if (!option->isFlag())
        flag.append("=<").append(option->valueName()).append(">");
      entries.push_back({std::move(flag), option->getHelpText()});
    }
    if (!entries.empty()) groups.emplace_back(category, std::move(entries));
  }
  std::vector<HelpEntry> generic = {
      {"--help", "Display available options"},
      {"--version", "Display the version of this program"}};

  // All entries are gathered before any is printed because the help column must fit the longest
  // flag of every group, the generic ones included.
  size_t width = 0;
  for (const auto& group : groups)
    for (const HelpEntry& entry : group.second)
      width = std::max(width, entry.flag.size());
  for (const HelpEntry& entry : generic)
    width = std::max(width, entry.flag.size());

  for (const auto& [category, entries] : groups) {
    os << "\n" << category->getName() << ":\n";
    if (!category->getDescription().empty())
      os << category->getDescription() << "\n";
    os << "\n";
    for (const HelpEntry& entry : entries) printEntry(os, entry, width);
  }
  os << "\nGeneric Options:\n\n";
  for (const HelpEntry& entry : generic) printEntry(os, entry, width);
}

void printVersion(raw_ostream& os, std::string_view programName) {
  Registry& reg = registry();
  if (reg.versionPrinter) {
    reg.versionPrinter(os);
    return;
  }
  os << programName << ": no version information available\n";
}

bool ParseCommandLineOptions(int argc, const char* const* argv,
                             std::string_view overview, raw_ostream* errs,
                             const char* envVar,
                             bool longOptionsUseDoubleDash) {
  Registry& reg = registry();
  reg.overview = overview;
  reg.doubleDash = longOptionsUseDoubleDash;

  std::vector<std::string> envArgs;
  if (envVar) {
    if (const char* text = std::getenv(envVar)) {
      std::string_view rest = text;
      while (true) {
        size_t start = rest.find_first_not_of(" \t\n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // The last word has no whitespace after it, so npos is cut to the remaining length. " -a
        // -b" yields "-a" and "-b"; quotes have no special meaning, so a word cannot contain a
        // space.
        size_t end = std::min(rest.find_first_of(" \t\n"), rest.size());
        envArgs.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
      }
    }
  }
  std::vector<const char*> args;
  args.reserve(static_cast<size_t>(std::max(argc, 1)) + envArgs.size());
  // Parsing starts at index 1, so slot 0 must be filled even when argc is 0.
  args.push_back(argc > 0 ? argv[0] : "");
  // The pointers are taken only after envArgs has stopped growing, since growth could move the
  // strings' characters. Coming first, these words yield to the command line for single-valued
  // options, but they also fill positionals first, and a "--" among them ends the options for the
  // real arguments too.
  for (const std::string& arg : envArgs) args.push_back(arg.c_str());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);

  Expected<ParseAction> action =
      parseCommandLine(static_cast<int>(args.size()), args.data());
  if (!action) {
    // The parameter hides the function of the same name, hence the qualified call.
    raw_ostream& stream = errs ? *errs : voln::errs();
    stream << toString(action.takeError()) << "\n";
    // std::exit does not destroy local objects, so a stream on the caller's stack would not get
    // its text out by destruction.
    stream.flush();
    std::exit(1);
  }
  if (*action == ParseAction::Run) return true;
  if (*action == ParseAction::ShowHelp)
    printHelp(outs(), reg.programName, overview, longOptionsUseDoubleDash);
  else
    printVersion(outs(), reg.programName);
  outs().flush();
  std::exit(0);
}

}  // namespace voln::cl
