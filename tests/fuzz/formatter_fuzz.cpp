// Reformats arbitrary bytes as C++ with every line marked changed, in a style
// chosen by the first bytes. The formatter may change only the whitespace
// between tokens and the comments that close namespaces: the output lexes
// to the same tokens (when includes may be
// sorted, the same ones outside #include lines, and the same set of #include
// lines, since sorting also drops repeated ones; ">>" counts as two '>',
// comments that close namespaces may be added or corrected, and lines of
// using-declarations reordered),
// code that cannot be lexed comes back unchanged, and formatting the output
// again changes nothing.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "platform/quarn/format/namespace_comments.h"
#include "platform/quarn/format/includes.h"
#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/style.h"
#include "tests/fuzz/fuzz_input.h"

namespace patchfold::fuzz {
namespace {

using quarn::format::FormatStyle;

FormatStyle styleFrom(InputReader& in) {
  static const char* const kPresets[] = {"VOLN",   "Google",    "Chromium",
                                         "Mozilla", "WebKit",   "Microsoft",
                                         "GNU"};
  uint8_t preset = in.byte();
  uint8_t knobs = in.byte();
  FormatStyle style;
  quarn::format::getPredefinedStyle(kPresets[preset % 7], &style);
  static const unsigned kColumnLimits[] = {0, 20, 80, 120};
  if (preset & 0x08) style.ColumnLimit = kColumnLimits[(preset >> 4) & 3];
  if (preset & 0x40) style.IndentWidth = 1 + (knobs & 7);
  style.UseTab = static_cast<FormatStyle::UseTabStyle>((knobs >> 3) % 4);
  style.SortIncludes = knobs & 0x20;
  style.AlignAfterOpenBracket = knobs & 0x40;
  style.SpacesInParentheses = knobs & 0x80;
  return style;
}

// The token texts of `code`; with `includesApart`, those of #include lines
// go into `includes` instead, one entry per line.
struct TokenTexts {
  std::vector<std::string_view> Tokens;
  std::set<std::string> Includes;
  // Lines that are a using-declaration, which sorting may reorder.
  std::multiset<std::string> Usings;
  bool operator==(const TokenTexts&) const = default;
};

// The end of the using-declaration that starts at token `i` (past its ';'
// and a comment after it on the same line, which moves with it), or `i`
// when there is none.
size_t usingLineEnd(const std::vector<quarn::format::Token>& tokens, size_t i) {
  using quarn::format::Sym;
  if (tokens[i].S != Sym::KwUsing || tokens[i].InDirective) return i;
  size_t j = i + 1;
  while (j < tokens.size() && tokens[j].S != Sym::Semi &&
         tokens[j].S != Sym::Equal && tokens[j].S != Sym::KwNamespace &&
         !quarn::format::isComment(tokens[j]) && !tokens[j].InDirective)
    ++j;
  if (j == tokens.size() || tokens[j].S != Sym::Semi) return i;
  ++j;
  if (j < tokens.size() && tokens[j].Line == tokens[j - 1].Line &&
      quarn::format::isComment(tokens[j]))
    ++j;
  return j;
}

TokenTexts tokenTexts(std::string_view code,
                      const quarn::format::LexResult& lexed,
                      bool includesApart) {
  TokenTexts texts;
  const std::vector<quarn::format::Token>& tokens = lexed.Tokens;
  texts.Tokens.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size();) {
    const quarn::format::Token& t = tokens[i];
    if (includesApart && t.DirectiveStart) {
      size_t lineEnd = code.find('\n', t.Offset);
      std::string_view line = code.substr(
          t.Offset, lineEnd == std::string_view::npos ? std::string_view::npos
                                                      : lineEnd - t.Offset);
      if (!quarn::format::includeSpelling(line).empty()) {
        std::string joined;
        size_t j = i;
        do {
          joined.append(code.substr(tokens[j].Offset, tokens[j].Length));
          joined.push_back(' ');
          ++j;
        } while (j < tokens.size() && tokens[j].InDirective &&
                 !tokens[j].DirectiveStart);
        texts.Includes.insert(std::move(joined));
        i = j;
        continue;
      }
    }
    if (size_t end = usingLineEnd(tokens, i); end > i) {
      std::string joined;
      for (; i < end; ++i) {
        joined.append(code.substr(tokens[i].Offset, tokens[i].Length));
        joined.push_back(' ');
      }
      texts.Usings.insert(std::move(joined));
      continue;
    }
    std::string_view text = code.substr(t.Offset, t.Length);
    // A namespace's closing comment may be added or corrected.
    if (quarn::format::isComment(t) &&
        quarn::format::readsAsNamespaceEndComment(text) && i > 0 &&
        (tokens[i - 1].S == quarn::format::Sym::RBrace ||
         tokens[i - 1].S == quarn::format::Sym::Semi)) {
      ++i;
      continue;
    }
    // Closing two template argument lists, "> >" may be written ">>".
    if (text == ">>") {
      texts.Tokens.push_back(">");
      texts.Tokens.push_back(">");
    } else {
      texts.Tokens.push_back(text);
    }
    ++i;
  }
  return texts;
}

std::string reformatAll(std::string_view code, const FormatStyle& style) {
  std::vector<quarn::tooling::ChangedRange> everything{
      {0, static_cast<unsigned>(code.size())}};
  return quarn::format::reformatChangedLines(code, everything, style, "fuzz.cpp");
}

}  // namespace

int fuzzOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  FormatStyle style = styleFrom(in);
  std::string_view code = in.rest();

  std::string once = reformatAll(code, style);
  quarn::format::LexResult before = quarn::format::lexCpp(code);
  if (!before.Ok) {
    fuzzCheck(once == code, "code that cannot be lexed was changed");
    return 0;
  }
  quarn::format::LexResult after = quarn::format::lexCpp(once);
  fuzzCheck(after.Ok, "formatted code cannot be lexed");
  fuzzCheck(tokenTexts(code, before, style.SortIncludes) ==
                tokenTexts(once, after, style.SortIncludes),
            "formatting changed the tokens");

  std::string twice = reformatAll(once, style);
  fuzzCheck(twice == once, "formatting formatted code changed it again");
  return 0;
}

}  // namespace patchfold::fuzz
