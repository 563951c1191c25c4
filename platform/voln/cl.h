// Command-line options: a process-wide registry of option objects and the
// parser that fills them.
//
// Options and categories register themselves when constructed (normally at
// static initialisation) and unregister when destroyed. The parser accepts
// named options with one or two dashes ("-format", "--format"), values after
// "=" or as the next argument ("-style=file", "-style file"), boolean options
// bare (true) or as "-format=true|false|1|0" (a boolean never takes the next
// argument), "--" to end the options, and a lone "-" as a positional. An option
// given twice keeps its last value. "-help"/"--help" and "-version"/"--version"
// are the parser's own generic options.
#ifndef VOLN_CL_H
#define VOLN_CL_H

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/voln/error.h"
#include "platform/voln/raw_ostream.h"

namespace voln::cl {

// A heading under which the help lists its options.
class OptionCategory {
 public:
  explicit OptionCategory(std::string_view name,
                          std::string_view description = "");
  ~OptionCategory();
  OptionCategory(const OptionCategory&) = delete;
  OptionCategory& operator=(const OptionCategory&) = delete;

  std::string_view getName() const { return name_; }
  std::string_view getDescription() const { return description_; }

  // Adds the category to the registry; the constructor calls it.
  void registerCategory();

 private:
  std::string name_;
  std::string description_;
};

// The category of every option that names none ("General options").
OptionCategory& getGeneralCategory();

// Only the top level exists; the type is there for call compatibility.
class SubCommand {};
extern SubCommand TopLevelSubCommand;

// Modifiers accepted by opt's constructor, in any order. A plain string is
// the option's name; an option without a name must be Positional.
struct desc {
  explicit desc(std::string_view text) : text(text) {}
  std::string_view text;
};
struct cat {
  explicit cat(OptionCategory& category) : category(category) {}
  OptionCategory& category;
};
template <typename T>
struct initializer {
  const T& value;
};
template <typename T>
initializer<T> init(const T& value) {
  return initializer<T>{value};
}
enum FormattingFlags { Positional };
enum NumOccurrencesFlag { Optional, Required };

// The part of an option that the registry and the parser see.
class Option {
 public:
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;

  std::string_view getName() const { return name_; }
  std::string_view getHelpText() const { return help_; }
  bool isPositional() const { return positional_; }
  bool isRequired() const { return required_; }
  int getNumOccurrences() const { return occurrences_; }
  // The first category given replaces the general category; later ones add.
  const std::vector<const OptionCategory*>& getCategories() const {
    return categories_;
  }
  bool isHiddenFromHelp() const { return hiddenFromHelp_; }
  void setHiddenFromHelp(bool hidden) { hiddenFromHelp_ = hidden; }

  // Boolean options never take the next argument as their value.
  virtual bool isFlag() const = 0;
  // A list option keeps every occurrence; a positional list takes all the
  // positional arguments from its place on.
  virtual bool isList() const = 0;
  // The value's kind as the help shows it: "-name=<string>".
  virtual std::string_view valueName() const = 0;
  // Stores one occurrence's value; false when the text is not a valid value.
  bool addOccurrence(std::string_view value);
  // Back to the initial value, as if never given.
  void reset();

 protected:
  Option();
  virtual ~Option();
  // Applies the modifiers common to all option types.
  // A fresh string moved in: g++ 12 at -O3 sees a false overlap (-Wrestrict)
  // in assigning a one-letter view to the empty name.
  void apply(std::string_view name) { name_ = std::string(name); }
  void apply(const desc& d) { help_ = d.text; }
  void apply(const cat& c);
  void apply(FormattingFlags) { positional_ = true; }
  void apply(NumOccurrencesFlag flag) { required_ = flag == Required; }
  void addToRegistry();

 private:
  virtual bool parseValue(std::string_view value) = 0;
  virtual void resetValue() = 0;

  std::string name_;
  std::string help_;
  std::vector<const OptionCategory*> categories_;
  bool categoryGiven_ = false;
  bool positional_ = false;
  bool required_ = false;
  bool hiddenFromHelp_ = false;
  int occurrences_ = 0;
};

// Value parsing for the supported option types.
bool parseOptionValue(std::string_view text, std::string& value);
bool parseOptionValue(std::string_view text, bool& value);
// Decimal digits only, no sign, within the type's range.
bool parseOptionValue(std::string_view text, unsigned& value);
// A list's value is every occurrence's text, in order.
bool parseOptionValue(std::string_view text, std::vector<std::string>& value);
inline constexpr bool isFlagType(const std::vector<std::string>*) { return false; }
inline constexpr std::string_view valueNameOf(const std::vector<std::string>*) {
  return "string";
}
template <typename T>
constexpr bool isListType(const T*) { return false; }
inline constexpr bool isListType(const std::vector<std::string>*) { return true; }
inline constexpr bool isFlagType(const std::string*) { return false; }
inline constexpr bool isFlagType(const bool*) { return true; }
inline constexpr bool isFlagType(const unsigned*) { return false; }
inline constexpr std::string_view valueNameOf(const std::string*) { return "string"; }
inline constexpr std::string_view valueNameOf(const bool*) { return ""; }
inline constexpr std::string_view valueNameOf(const unsigned*) { return "uint"; }

template <typename T>
class opt : public Option {
 public:
  template <typename... Mods>
  explicit opt(const Mods&... mods) {
    (applyModifier(mods), ...);
    value_ = initial_;
    addToRegistry();
  }

  const T& getValue() const { return value_; }
  operator const T&() const { return value_; }
  opt& operator=(const T& value) {
    value_ = value;
    return *this;
  }

  bool isFlag() const override {
    return isFlagType(static_cast<const T*>(nullptr));
  }
  bool isList() const override { return isListType(static_cast<const T*>(nullptr)); }
  std::string_view valueName() const override {
    return valueNameOf(static_cast<const T*>(nullptr));
  }

 private:
  template <typename M>
  void applyModifier(const M& modifier) {
    apply(modifier);
  }
  template <typename U>
  void applyModifier(const initializer<U>& modifier) {
    initial_ = T(modifier.value);
  }
  bool parseValue(std::string_view text) override {
    return parseOptionValue(text, value_);
  }
  void resetValue() override { value_ = initial_; }

  T initial_{};
  T value_{};
};

// Leaves every named option outside `categories` out of the help listing;
// they are still accepted on the command line.
void HideUnrelatedOptions(std::span<const OptionCategory* const> categories,
                          SubCommand& sub = TopLevelSubCommand);
void HideUnrelatedOptions(
    std::initializer_list<const OptionCategory*> categories,
    SubCommand& sub = TopLevelSubCommand);

// Replaces the default version line; an empty function restores it.
void SetVersionPrinter(std::function<void(raw_ostream&)> printer);

// Resets every registered option to its initial value and no occurrences.
void ResetAllOptionOccurrences();

// What a valid command line asks for.
enum class ParseAction { Run, ShowHelp, ShowVersion };

// Parses argv[1..argc) into the registered options without printing or
// exiting. The first "-help" or "-version" ends parsing; a bad command line
// yields an error whose text is the one-line message (without "\n").
// Values are not reset first: call ResetAllOptionOccurrences to parse twice.
Expected<ParseAction> parseCommandLine(int argc, const char* const* argv);

// The help: usage line, each category with visible options, generic options.
// With `doubleDash` named options are listed as "--name".
void printHelp(raw_ostream& os, std::string_view programName,
               std::string_view overview = "", bool doubleDash = false);
// Calls the installed version printer, or writes a default line.
void printVersion(raw_ostream& os, std::string_view programName);

// The name the program was invoked under, as the parser's own messages
// give it ("program" before parsing).
std::string_view ProgramName();

// Parses the command line and returns only if it is valid. Help and version
// go to standard output and exit 0; a bad command line writes one line to
// `errs` (standard error by default) and exits 1. Arguments from the
// environment variable `envVar`, split at whitespace, come before argv[1..].
bool ParseCommandLineOptions(int argc, const char* const* argv,
                             std::string_view overview = "",
                             raw_ostream* errs = nullptr,
                             const char* envVar = nullptr,
                             bool longOptionsUseDoubleDash = false);

}  // namespace voln::cl

#endif  // VOLN_CL_H
