// Reads the input as a style: as the text of a style file, as an inline
// style given on the command line, and as a ".quarn-format" file found by
// style resolution. Parsing must agree between these ways and with itself
// when repeated, and every style it yields must be usable for formatting.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/quarn/format/formatter.h"
#include "platform/quarn/format/style.h"
#include "tests/fuzz/fuzz_input.h"

namespace patchfold::fuzz {
namespace {

using quarn::format::FormatStyle;

// Creates `directory` holding `text` as its style file; returns the file.
std::string putStyleFile(const std::string& directory, std::string_view text) {
  fuzzCheck(::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST,
            "cannot create the style directory");
  std::string path = directory + "/.quarn-format";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  fuzzCheck(fd >= 0, "cannot create the style file");
  fuzzCheck(::write(fd, text.data(), text.size()) ==
                static_cast<ssize_t>(text.size()),
            "cannot write the style file");
  ::close(fd);
  return path;
}

// A parse result: the style, or the error's text.
struct Parsed {
  bool ok = false;
  FormatStyle style;
  std::string error;
};

Parsed parse(std::string_view text, const FormatStyle& base, bool allowUnknown) {
  Parsed result;
  result.style = base;
  voln::Error error = quarn::format::parseConfiguration(text, "fuzz-style",
                                                        &result.style, allowUnknown);
  result.ok = !error;
  if (error) result.error = voln::toString(std::move(error));
  return result;
}

Parsed resolved(voln::Expected<FormatStyle> style) {
  Parsed result;
  result.ok = static_cast<bool>(style);
  if (style)
    result.style = *style;
  else
    result.error = voln::toString(style.takeError());
  return result;
}

void checkUsable(const FormatStyle& style) {
  // Styles can ask for absurd widths; only the formatter's survival matters.
  static const std::string_view kCode =
      "namespace n {\nclass C : public B {\npublic:\n  int f(int a, int b) "
      "{ if (a) { return b; } switch (a) { case 1: return 2; } }\n};\n}\n";
  std::vector<quarn::tooling::ChangedRange> all{
      {0, static_cast<unsigned>(kCode.size())}};
  (void)quarn::format::reformatChangedLines(kCode, all, style, "fuzz.cpp");
}

}  // namespace

int fuzzOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const FormatStyle base;

  Parsed strict = parse(text, base, false);
  Parsed lenient = parse(text, base, true);
  if (strict.ok) {
    fuzzCheck(lenient.ok && lenient.style == strict.style,
              "allowing unknown options changed a style without any");
    Parsed repeated = parse(text, strict.style, false);
    fuzzCheck(repeated.ok && repeated.style == strict.style,
              "parsing a style on top of itself changed it");
    checkUsable(strict.style);
  } else {
    fuzzCheck(!strict.error.empty(), "a refused style has no message");
  }
  if (lenient.ok) checkUsable(lenient.style);

  const std::string directory = scratchPath("style");
  std::string styleFile = putStyleFile(directory, text);
  Parsed fromFile = resolved(quarn::format::getStyle(
      "file", directory, "VOLN", "", nullptr, false));
  ::unlink(styleFile.c_str());
  ::rmdir(directory.c_str());
  fuzzCheck(fromFile.ok == strict.ok &&
                (!strict.ok || fromFile.style == strict.style),
            "a style file resolves otherwise than its text parses");

  // As a -style value: a preset name, or a mapping in braces.
  Parsed inlined = resolved(
      quarn::format::getStyle(text, "", "VOLN", "", nullptr, false));
  if (inlined.ok) checkUsable(inlined.style);
  return 0;
}

}  // namespace patchfold::fuzz
