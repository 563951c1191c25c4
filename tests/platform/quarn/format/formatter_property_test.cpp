// Properties of the formatter over a corpus of real files (the project's own
// sources and files written for the lexer's hard cases) in every preset.
#include "platform/quarn/format/formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/quarn/format/includes.h"
#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/namespace_comments.h"
#include "platform/quarn/format/structure.h"
#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format {
namespace {

namespace fs = std::filesystem;
using testing::presetStyles;
using testing::wholeFile;

const fs::path kRoot = PATCHFOLD_SOURCE_DIR;
const fs::path kFormatTests = kRoot / "tests/platform/quarn/format";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct SourceFile {
  std::string Name;  // relative to the repository root
  std::string Code;
};

// The corpus: files written for the tests, and the project's own sources.
const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile>* files = [] {
    auto* out = new std::vector<SourceFile>();
    std::vector<fs::path> paths;
    for (const char* dir : {"tests/platform/quarn/format/corpus", "platform",
                            "documents", "merging", "applying", "driver"}) {
      if (!fs::exists(kRoot / dir)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(kRoot / dir)) {
        if (entry.is_regular_file() &&
            isCOrCppFile(entry.path().filename().string()))
          paths.push_back(entry.path());
      }
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      out->push_back({fs::relative(p, kRoot).string(), readFile(p)});
    }
    return out;
  }();
  return *files;
}

std::string formatWhole(const std::string& code, const FormatStyle& style,
                        const std::string& name) {
  return reformatChangedLines(code, {wholeFile(code)}, style, name);
}

// The token texts, with #include lines set apart: sorting may reorder and
// deduplicate those, using-declarations likewise (sorting may reorder
// them); ">>" counts as two '>', and comments that close namespaces are
// left out.
struct TokenView {
  std::vector<std::string> Tokens;
  std::set<std::string> Includes;
  // Lines that are a using-declaration, which sorting may reorder.
  std::multiset<std::string> Usings;
};

TokenView tokenView(const std::string& code) {
  TokenView view;
  LexResult lexed = lexCpp(code);
  EXPECT_TRUE(lexed.Ok);
  size_t i = 0;
  while (i < lexed.Tokens.size()) {
    const Token& t = lexed.Tokens[i];
    if (t.DirectiveStart) {
      size_t lineEnd = code.find('\n', t.Offset);
      std::string line = code.substr(
          t.Offset, lineEnd == std::string::npos ? std::string::npos
                                                 : lineEnd - t.Offset);
      if (!includeSpelling(line).empty()) {
        std::string joined;
        size_t j = i;
        for (; j < lexed.Tokens.size() &&
               (j == i || (lexed.Tokens[j].InDirective &&
                           !lexed.Tokens[j].DirectiveStart));
             ++j) {
          joined += code.substr(lexed.Tokens[j].Offset, lexed.Tokens[j].Length);
          joined += ' ';
        }
        view.Includes.insert(joined);
        i = j;
        continue;
      }
    }
    // A using-declaration and a comment after it on its line.
    if (t.S == Sym::KwUsing && !t.InDirective) {
      size_t j = i;
      std::string joined;
      while (j < lexed.Tokens.size() && lexed.Tokens[j].S != Sym::Semi &&
             lexed.Tokens[j].S != Sym::Equal &&
             lexed.Tokens[j].S != Sym::KwNamespace &&
             !isComment(lexed.Tokens[j]) && !lexed.Tokens[j].InDirective) {
        joined += code.substr(lexed.Tokens[j].Offset, lexed.Tokens[j].Length);
        joined += ' ';
        ++j;
      }
      if (j < lexed.Tokens.size() && lexed.Tokens[j].S == Sym::Semi) {
        ++j;
        if (j < lexed.Tokens.size() &&
            lexed.Tokens[j].Line == lexed.Tokens[j - 1].Line &&
            isComment(lexed.Tokens[j])) {
          joined += code.substr(lexed.Tokens[j].Offset, lexed.Tokens[j].Length);
          ++j;
        }
        view.Usings.insert(joined);
        i = j;
        continue;
      }
    }
    std::string text = code.substr(t.Offset, t.Length);
    // A namespace's closing comment may be added or corrected.
    if (isComment(t) && readsAsNamespaceEndComment(text) && i > 0 &&
        (lexed.Tokens[i - 1].S == Sym::RBrace ||
         lexed.Tokens[i - 1].S == Sym::Semi)) {
      ++i;
      continue;
    }
    // Closing two template argument lists, "> >" may be written ">>".
    if (text == ">>") {
      view.Tokens.push_back(">");
      view.Tokens.push_back(">");
    } else {
      view.Tokens.push_back(std::move(text));
    }
    ++i;
  }
  return view;
}

TEST(FormatterPropertyTest, CorpusIsThere) {
  size_t own = 0;
  size_t written = 0;
  for (const SourceFile& f : corpus()) {
    if (f.Name.rfind("tests/", 0) == 0)
      ++written;
    else
      ++own;
  }
  EXPECT_GE(written, 3u);
  EXPECT_GE(own, 10u);
  EXPECT_EQ(presetStyles().size(), 7u);
}

// Tokens (and so every literal and comment) survive, and formatting the
// output again changes nothing.
TEST(FormatterPropertyTest, TokensKeptAndIdempotentInEveryPreset) {
  for (const auto& [styleName, style] : presetStyles()) {
    for (const SourceFile& f : corpus()) {
      std::string out = formatWhole(f.Code, style, f.Name);
      TokenView before = tokenView(f.Code);
      TokenView after = tokenView(out);
      EXPECT_EQ(before.Tokens, after.Tokens) << styleName << " " << f.Name;
      EXPECT_EQ(before.Includes, after.Includes) << styleName << " " << f.Name;
      EXPECT_EQ(before.Usings, after.Usings) << styleName << " " << f.Name;
      EXPECT_EQ(formatWhole(out, style, f.Name), out)
          << styleName << " " << f.Name << " is not idempotent";
    }
  }
}

std::vector<std::string> splitLines(const std::string& code) {
  std::vector<std::string> lines;
  std::stringstream in(code);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The physical lines [first, last] that a change on line `changed` (from 0)
// may touch: the logical lines sharing lines with it, its include block, or
// its run of blank lines.
std::pair<uint32_t, uint32_t> reachOf(const std::string& code,
                                      const FormatStyle& style,
                                      uint32_t changed) {
  LexResult lexed = lexCpp(code);
  Structure st = analyzeStructure(code, lexed.Tokens, style);
  std::vector<std::string> lines = splitLines(code);
  uint32_t first = changed;
  uint32_t last = changed;
  bool grew = true;
  while (grew) {
    grew = false;
    for (const LogicalLine& l : st.Lines) {
      uint32_t a = lexed.Tokens[l.First].Line;
      uint32_t b = lexed.Tokens[l.Last - 1].EndLine;
      if (b < first || a > last) continue;
      if (a < first || b > last) {
        first = std::min(first, a);
        last = std::max(last, b);
        grew = true;
      }
    }
  }
  auto isInclude = [&](uint32_t l) {
    return l < lines.size() && !includeSpelling(lines[l]).empty();
  };
  auto isBlank = [&](uint32_t l) {
    return l < lines.size() &&
           lines[l].find_first_not_of(" \t\r") == std::string::npos;
  };
  // A block of using-declarations sorts as a whole.
  auto isUsing = [&](uint32_t l) {
    if (l >= lines.size()) return false;
    std::string_view text = lines[l];
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    return text.substr(0, 6) == "using " &&
           text.find("namespace") == std::string_view::npos &&
           text.find('=') == std::string_view::npos &&
           text.find(';') != std::string_view::npos;
  };
  for (std::function<bool(uint32_t)> keepGoing :
       {std::function<bool(uint32_t)>(isInclude),
        std::function<bool(uint32_t)>(isBlank),
        std::function<bool(uint32_t)>(isUsing)}) {
    if (!keepGoing(changed)) continue;
    while (first > 0 && keepGoing(first - 1)) --first;
    while (keepGoing(last + 1)) ++last;
  }
  return {first, last};
}

// A change on one line leaves every line outside its statement as it was.
TEST(FormatterPropertyTest, LinesOutsideTheChangeAreByteIdentical) {
  std::vector<std::pair<std::string, FormatStyle>> styles;
  for (const auto& preset : presetStyles()) {
    if (preset.first == "VOLN" || preset.first == "Microsoft")
      styles.push_back(preset);
  }
  for (const auto& [styleName, style] : styles) {
    for (const SourceFile& f : corpus()) {
      std::vector<std::string> in = splitLines(f.Code);
      for (uint32_t changed = 0; changed < in.size(); changed += 7) {
        tooling::ChangedRange range =
            testing::linesRange(f.Code, changed + 1, changed + 1);
        std::string out =
            reformatChangedLines(f.Code, {range}, style, f.Name);
        std::vector<std::string> got = splitLines(out);
        auto [first, last] = reachOf(f.Code, style, changed);
        bool same = got.size() >= first + (in.size() - last - 1);
        for (uint32_t l = 0; same && l < first; ++l) same = got[l] == in[l];
        for (uint32_t k = 0; same && k + last + 1 < in.size(); ++k) {
          same = got[got.size() - 1 - k] == in[in.size() - 1 - k];
        }
        EXPECT_TRUE(same) << styleName << " " << f.Name << " line "
                          << changed + 1;
      }
    }
  }
}

// A change on every K-th non-empty line: the lines the run says it copied
// are the input's own, in order (but for using-declarations, which sorting
// moves), and a second run over exactly the lines it says it wrote changes
// nothing. Returns what failed, or "".
std::string partialRunFault(const std::string& code, const FormatStyle& style,
                            const std::string& name, unsigned every) {
  std::vector<std::string> in = splitLines(code);
  std::vector<tooling::ChangedRange> ranges;
  unsigned nonEmpty = 0;
  for (unsigned l = 0; l < in.size(); ++l) {
    if (in[l].find_first_not_of(" \t\r") == std::string::npos) continue;
    if (++nonEmpty % every == 0)
      ranges.push_back(testing::linesRange(code, l + 1, l + 1));
  }
  std::vector<bool> written;
  std::string out = reformatChangedLines(code, ranges, style, name, &written);
  std::vector<std::string> got = splitLines(out);
  if (written.size() != got.size()) return "a flag per output line";
  size_t from = 0;
  std::multiset<std::string> usings;
  for (const std::string& line : in) {
    if (line.find_first_not_of(" \t") == line.find("using ")) usings.insert(line);
  }
  std::vector<tooling::ChangedRange> again;
  for (unsigned k = 0; k < got.size(); ++k) {
    if (written[k]) {
      again.push_back(testing::linesRange(out, k + 1, k + 1));
      continue;
    }
    if (auto u = usings.find(got[k]); u != usings.end()) {
      usings.erase(u);
      continue;
    }
    while (from < in.size() && in[from] != got[k]) ++from;
    if (from++ == in.size())
      return "line " + std::to_string(k + 1) + " said copied: " + got[k];
  }
  std::string second = reformatChangedLines(out, again, style, name);
  if (second == out) return "";
  std::vector<std::string> twice = splitLines(second);
  for (size_t k = 0; k < got.size(); ++k) {
    if (k >= twice.size() || twice[k] != got[k])
      return "not idempotent from line " + std::to_string(k + 1) + ": " +
             got[k] + " -> " + (k < twice.size() ? twice[k] : "");
  }
  return "not idempotent at the end";
}

// Partial runs in a style whose indentation is not the file's, where a
// line diff of input and output cannot tell which of two equal adjacent
// lines was rewritten (and would hand a second run copied lines).
TEST(FormatterPropertyTest, PartialFormattingIsIdempotentOnTheLinesItWrote) {
  for (const auto& [styleName, style] : presetStyles()) {
    for (const SourceFile& f : corpus()) {
      for (unsigned every : {2u, 3u}) {
        EXPECT_EQ(partialRunFault(f.Code, style, f.Name, every), "")
            << styleName << " " << f.Name << " every " << every;
      }
    }
  }
}

// The project's own sources still compile after formatting: all of them in
// VOLN, and each of them in one of the other presets.
TEST(FormatterPropertyTest, FormattedSourcesStillCompile) {
  fs::path dir = fs::temp_directory_path() /
                 ("quarn_format_compile_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<const SourceFile*> sources;
  for (const SourceFile& f : corpus()) {
    if (f.Name.size() > 4 && f.Name.substr(f.Name.size() - 4) == ".cpp" &&
        f.Name.rfind("tests/", 0) != 0)
      sources.push_back(&f);
  }
  ASSERT_FALSE(sources.empty());
  auto presets = presetStyles();
  std::string list;
  for (size_t s = 0; s < presets.size(); ++s) {
    const auto& [styleName, style] = presets[s];
    for (size_t k = 0; k < sources.size(); ++k) {
      if (s != 0 && k % (presets.size() - 1) != s - 1) continue;
      std::string flat = sources[k]->Name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      fs::path out = dir / (styleName + "_" + flat);
      std::ofstream(out, std::ios::binary)
          << formatWhole(sources[k]->Code, style, sources[k]->Name);
      list += out.string() + "\n";
    }
  }
  std::ofstream(dir / "files.txt") << list;
  std::string command = "xargs -P 8 -n 4 g++ -std=c++20 -fsyntax-only -I" +
                        kRoot.string() + " -I" PATCHFOLD_GENERATED_DIR " < " +
                        (dir / "files.txt").string() + " 2> " +
                        (dir / "errors.log").string();
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << readFile(dir / "errors.log");
  fs::remove_all(dir);
}

// Display width of a line, tabs expanded.
size_t lineWidth(std::string_view line, unsigned tabWidth) {
  size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      column += tabWidth - column % tabWidth;
    } else if (c != '\r') {
      ++column;
    }
  }
  return column;
}

// The output lines longer than the column limit that a break could have
// shortened. A line is excused when breaking cannot help: it is part of a
// preprocessor line, of a multi-line token, or of a statement cut by a
// preprocessor line (which keeps its layout); or the first token past the
// limit is a comment, or a literal or the line's first token too long to
// fit even on a continuation line of its own.
std::vector<std::string> breakableOverlongLines(const std::string& code,
                                                const FormatStyle& style) {
  std::vector<std::string> found;
  LexResult lexed = lexCpp(code);
  if (!lexed.Ok) return {"unlexable output"};
  Structure st = analyzeStructure(code, lexed.Tokens, style);
  std::vector<std::string> lines = splitLines(code);
  std::vector<bool> excused(lines.size() + 1, false);
  for (const Token& t : lexed.Tokens) {
    if (t.InDirective || t.EndLine > t.Line) {
      for (uint32_t l = t.Line; l <= t.EndLine && l < excused.size(); ++l)
        excused[l] = true;
    }
  }
  std::vector<unsigned> statementIndent(lexed.Tokens.size(), 0);
  for (const LogicalLine& l : st.Lines) {
    for (uint32_t k = l.First; k < l.Last; ++k) statementIndent[k] = l.Indent;
    if (!l.Frozen) continue;
    for (uint32_t k = lexed.Tokens[l.First].Line;
         k <= lexed.Tokens[l.Last - 1].EndLine && k < excused.size(); ++k)
      excused[k] = true;
  }
  unsigned tab = style.TabWidth == 0 ? 8 : style.TabWidth;
  size_t next = 0;  // first token on or after the current line
  size_t lineStart = 0;
  for (uint32_t l = 0; l < lines.size(); ++l) {
    size_t start = lineStart;
    lineStart += lines[l].size() + 1;
    while (next < lexed.Tokens.size() && lexed.Tokens[next].Line < l) ++next;
    if (excused[l] || lineWidth(lines[l], tab) <= style.ColumnLimit) continue;
    for (size_t k = next;
         k < lexed.Tokens.size() && lexed.Tokens[k].Line == l; ++k) {
      std::string_view before(code.data() + start,
                              lexed.Tokens[k].Offset + lexed.Tokens[k].Length -
                                  start);
      if (lineWidth(before, tab) <= style.ColumnLimit) continue;
      // No line starts with ',', ';' or a closer: what matters is the token
      // they follow, which carries them.
      auto sticks = [&](size_t j) {
        Sym s = lexed.Tokens[j].S;
        return s == Sym::Comma || s == Sym::Semi || s == Sym::RParen ||
               s == Sym::RSquare;
      };
      while (k > next && sticks(k)) --k;
      const Token& t = lexed.Tokens[k];
      size_t carried = k;
      while (carried + 1 < lexed.Tokens.size() &&
             lexed.Tokens[carried + 1].Line == l && sticks(carried + 1))
        ++carried;
      size_t carriedWidth = lexed.Tokens[carried].Offset +
                            lexed.Tokens[carried].Length - t.Offset;
      size_t indent =
          lineWidth(lines[l].substr(0, lines[l].find_first_not_of(" \t")), tab);
      bool literal = t.Kind == TokenKind::String || t.Kind == TokenKind::Char ||
                     t.Kind == TokenKind::RawString;
      // Where the token would start on a continuation line of its own; a
      // literal after the line's leading operator (a style that breaks
      // before operators) cannot start further left than after it.
      size_t least = std::min<size_t>(
          indent, statementIndent[k] + style.ContinuationIndentWidth);
      if (k == next + 1 &&
          lexed.Tokens[next].Kind == TokenKind::Punctuator &&
          style.BreakBeforeBinaryOperators !=
              FormatStyle::BinaryOperatorBreakingStyle::None)
        least = indent + lexed.Tokens[next].Length + 1;
      bool unbreakable =
          isComment(t) ||
          ((k == next || literal) && least + carriedWidth > style.ColumnLimit);
      if (!unbreakable) found.push_back(std::to_string(l + 1) + ": " + lines[l]);
      break;
    }
  }
  return found;
}

// No formatted line is longer than the column limit where a break could
// have kept it within.
TEST(FormatterPropertyTest, LinesStayWithinTheColumnLimit) {
  for (const auto& [styleName, style] : presetStyles()) {
    if (style.ColumnLimit == 0) continue;
    for (const SourceFile& f : corpus()) {
      std::string out = formatWhole(f.Code, style, f.Name);
      std::vector<std::string> overlong = breakableOverlongLines(out, style);
      std::string shown;
      for (const std::string& line : overlong) shown += "\n  " + line;
      EXPECT_TRUE(overlong.empty())
          << styleName << " " << f.Name << ":" << shown;
    }
  }
}

// Option combinations on top of the presets: together they set every option
// the formatter applies, so that each is exercised on the corpus.
constexpr const char* kOptionCombinations[] = {
    // Conditional expressions broken after their operators.
    "{BasedOnStyle: VOLN, BreakBeforeTernaryOperators: false}",
    "{BasedOnStyle: GNU, AlignOperands: AlignAfterOperator}",
    "{BasedOnStyle: Google, AlignAfterOpenBracket: AlwaysBreak}",
    "{BasedOnStyle: VOLN, AlignAfterOpenBracket: BlockIndent}",
    "{BasedOnStyle: Chromium, BreakConstructorInitializers: AfterColon, "
    "ConstructorInitializerIndentWidth: 6}",
    "{BasedOnStyle: Google, BreakConstructorInitializersBeforeComma: true}",
    "{BasedOnStyle: VOLN, SpaceBeforeParens: NonEmptyParentheses, UseTab: "
    "ForContinuationAndIndentation, TabWidth: 4}",
    "{BasedOnStyle: Google, SpaceBeforeCaseColon: true, "
    "SpaceBeforeSquareBrackets: true, SpaceInEmptyBlock: true, "
    "SpacesInConditionalStatement: true, BitFieldColonSpacing: After}",
    "{BasedOnStyle: WebKit, SpaceInEmptyBraces: Always, IndentGotoLabels: "
    "false}",
    "{BasedOnStyle: Mozilla, AllowShortEnumsOnASingleLine: false, "
    "IndentAccessModifiers: true}",
    "{BasedOnStyle: VOLN, ReferenceAlignment: Left, InsertNewlineAtEOF: "
    "true, KeepEmptyLines: {AtStartOfFile: true, AtEndOfFile: true, "
    "AtStartOfBlock: false}}",
    "{BasedOnStyle: Google, ReferenceAlignment: Middle, "
    "DerivePointerAlignment: false}",
    "{BasedOnStyle: Mozilla, SpaceBeforeParens: "
    "ControlStatementsExceptControlMacros, ForEachMacros: [TEST]}",
    // Multi-line strings on lines of their own, or not.
    "{BasedOnStyle: Chromium, AlwaysBreakBeforeMultilineStrings: false}",
    // Return types on lines of their own.
    "{BasedOnStyle: Mozilla, AlwaysBreakAfterReturnType: All, "
    "IndentWrappedFunctionNames: true}",
    "{BasedOnStyle: VOLN, AlwaysBreakAfterDefinitionReturnType: TopLevel, "
    "IndentFunctionDeclarationAfterType: true}",
    // Loop macros.
    "{BasedOnStyle: Google, ForEachMacros: [Q_FOREACH, foreach, EXPECT_EQ, "
    "TEST]}",
    // Weights of the line breaker.
    "{BasedOnStyle: VOLN, PenaltyBreakAssignment: 10, "
    "PenaltyBreakBeforeFirstCallParameter: 5, PenaltyBreakOpenParenthesis: 1, "
    "PenaltyBreakTemplateDeclaration: 20, PenaltyExcessCharacter: 1000000, "
    "PenaltyReturnTypeOnItsOwnLine: 100, AlwaysBreakTemplateDeclarations: No}",
    "{BasedOnStyle: Mozilla, PenaltyBreakFirstLessLess: 0}",
    "{BasedOnStyle: WebKit, PenaltyBreakFirstLessLess: 1000}",
    // Using-declarations kept in their order.
    "{BasedOnStyle: Chromium, SortUsingDeclarations: false}",
    // Namespace closing comments.
    "{BasedOnStyle: VOLN, CompactNamespaces: true, NamespaceIndentation: "
    "Inner}",
    "{BasedOnStyle: WebKit, CompactNamespaces: true, FixNamespaceComments: "
    "true}",
    "{BasedOnStyle: Mozilla, FixNamespaceComments: true, "
    "ShortNamespaceLines: 0, CommentPragmas: '^ (lint:|namespace quarn)'}",
    // Lists of bases.
    "{BasedOnStyle: Chromium, BreakInheritanceList: BeforeComma, "
    "SpaceBeforeInheritanceColon: false}",
    "{BasedOnStyle: Microsoft, BreakInheritanceList: AfterColon}",
    "{BasedOnStyle: WebKit, BreakInheritanceList: AfterComma, "
    "BreakBeforeInheritanceComma: false}",
    // Line endings and the language standard.
    "{BasedOnStyle: GNU, DeriveLineEnding: false, UseCRLF: true, Standard: "
    "c++11}",
    "{BasedOnStyle: Google, AllowShortFunctionsOnASingleLine: None, "
    "DerivePointerAlignment: true, NamespaceIndentation: All}",
    "{BasedOnStyle: Mozilla, AllowShortFunctionsOnASingleLine: InlineOnly, "
    "BreakBeforeBraces: Allman, PointerBindsToType: false, LineEnding: "
    "DeriveCRLF}",
    "{BasedOnStyle: WebKit, ColumnLimit: 100, "
    "AllowShortFunctionsOnASingleLine: Empty, DerivePointerBinding: true}",
    "{BasedOnStyle: Microsoft, AllowShortFunctionsOnASingleLine: Inline, "
    "PointerAlignment: Left, UseTab: ForIndentation, "
    "SpaceAfterControlStatementKeyword: false, AlignTrailingComments: false, "
    "SpaceAfterTemplateKeyword: false, SpaceBeforeAssignmentOperators: false, "
    "SpaceInEmptyParentheses: true, SpacesInCStyleCastParentheses: true}",
    "{BasedOnStyle: Chromium, SpacesInSquareBrackets: true, SpacesInAngles: "
    "Always, SpaceAfterLogicalNot: true, SpaceBeforeCtorInitializerColon: "
    "false, SpaceBeforeRangeBasedForLoopColon: false, "
    "SpaceBeforeCpp11BracedList: true, Cpp11BracedListStyle: false}",
    "{BasedOnStyle: GNU, SpacesInAngles: Leave, BinPackArguments: false, "
    "BinPackParameters: false, AllowAllArgumentsOnNextLine: false, "
    "AllowAllParametersOfDeclarationOnNextLine: false, "
    "PackConstructorInitializers: Never}",
    "{BasedOnStyle: VOLN, ConstructorInitializerAllOnOneLineOrOnePerLine: "
    "true, AllowAllConstructorInitializersOnNextLine: false, "
    "BinPackArguments: false, SortIncludes: CaseInsensitive, "
    "IncludeIsMainRegex: '(_test)?$', IncludeCategories: [{Regex: "
    "'^\"platform/', Priority: 2, SortPriority: 1}, {Regex: '^<', Priority: "
    "3}, {Regex: '.*', Priority: 1, CaseSensitive: true}]}",
    "{BasedOnStyle: Mozilla, KeepEmptyLinesAtTheStartOfBlocks: false, "
    "StatementMacros: [Q_UNUSED, EXPECT_TRUE], "
    "AlwaysBreakTemplateDeclarations: MultiLine}",
    "{BasedOnStyle: VOLN, BreakTemplateDeclarations: No, IncludeBlocks: "
    "Regroup}",
    "{BasedOnStyle: Chromium, IncludeBlocks: Merge, "
    "AllowShortBlocksOnASingleLine: Always, AlignEscapedNewlines: Right}",
    "{BasedOnStyle: Mozilla, AlignEscapedNewlinesLeft: true, "
    "AlignConsecutiveMacros: AcrossEmptyLinesAndComments}",
    "{BasedOnStyle: Google, AlignConsecutiveMacros: {Enabled: true}, "
    "AlignConsecutiveAssignments: AcrossEmptyLines}",
    "{BasedOnStyle: VOLN, AlignConsecutiveDeclarations: AcrossComments, "
    "AlignConsecutiveAssignments: Consecutive}",
    "{BasedOnStyle: Chromium, AlignConsecutiveDeclarations: {Enabled: true, "
    "AcrossEmptyLines: true}}",
    "{BasedOnStyle: Microsoft, AlignConsecutiveAssignments: {Enabled: true, "
    "AlignCompound: true}}",
    "{BasedOnStyle: GNU, AlignEscapedNewlines: DontAlign}",
    "{BasedOnStyle: WebKit, AllowShortBlocksOnASingleLine: Empty, "
    "AllowShortLambdasOnASingleLine: Inline}",
    "{BasedOnStyle: VOLN, AllowShortLambdasOnASingleLine: None, "
    "MacroBlockBegin: '^(TEST|BEGIN_)', MacroBlockEnd: '^END_'}",
    "{BasedOnStyle: Google, BreakTemplateDeclarations: Leave}",
    "{BasedOnStyle: Chromium, BreakBeforeBraces: Custom, BraceWrapping: "
    "{AfterClass: true, AfterControlStatement: Always, AfterEnum: true, "
    "AfterFunction: true, AfterNamespace: true, AfterStruct: true, "
    "AfterUnion: true, AfterExternBlock: true, AfterCaseLabel: true, "
    "BeforeCatch: true, BeforeElse: true, BeforeWhile: true, "
    "BeforeLambdaBody: true}}",
    "{BasedOnStyle: VOLN, BreakBeforeBraces: Whitesmiths, "
    "IndentPPDirectives: AfterHash}",
    "{BasedOnStyle: Google, IndentPPDirectives: BeforeHash, PPIndentWidth: "
    "1, AllowShortIfStatementsOnASingleLine: WithoutElse, "
    "AllowShortLoopsOnASingleLine: false}",
    "{BasedOnStyle: Microsoft, AllowShortIfStatementsOnASingleLine: Never, "
    "AllowShortLoopsOnASingleLine: true, AllowShortCaseLabelsOnASingleLine: "
    "true}",
    "{BasedOnStyle: VOLN, IndentWidth: 3, ContinuationIndentWidth: 6, "
    "AccessModifierOffset: -3, IndentCaseLabels: true, "
    "SpaceBeforeParens: Always, SpacesInParentheses: true, "
    "SpaceAfterCStyleCast: true, SpacesBeforeTrailingComments: 3, "
    "MaxEmptyLinesToKeep: 2, SortIncludes: false, AlignAfterOpenBracket: "
    "DontAlign, AlignOperands: DontAlign, BreakBeforeBinaryOperators: "
    "NonAssignment, TabWidth: 4, DisableFormat: false}",
};

TEST(FormatterPropertyTest, EveryAppliedOptionIsInACombination) {
  std::string all;
  for (const char* combination : kOptionCombinations) all += combination;
  for (const StyleKey& key : knownStyleKeys()) {
    if (!key.Applied) continue;
    EXPECT_NE(all.find(std::string(key.Name) + ":"), std::string::npos)
        << key.Name;
  }
}

// Tokens kept, idempotence and the column limit under each combination.
TEST(FormatterPropertyTest, PropertiesHoldUnderOptionCombinations) {
  for (const char* combination : kOptionCombinations) {
    FormatStyle style;
    voln::Error error = parseConfiguration(combination, "<test>", &style);
    ASSERT_FALSE(error) << voln::toString(std::move(error));
    for (size_t n = 0; n < corpus().size(); ++n) {
      const SourceFile& f = corpus()[n];
      std::string out = formatWhole(f.Code, style, f.Name);
      TokenView before = tokenView(f.Code);
      TokenView after = tokenView(out);
      EXPECT_EQ(before.Tokens, after.Tokens) << combination << " " << f.Name;
      EXPECT_EQ(before.Usings, after.Usings) << combination << " " << f.Name;
      EXPECT_EQ(before.Includes, after.Includes)
          << combination << " " << f.Name;
      EXPECT_EQ(formatWhole(out, style, f.Name), out)
          << combination << " " << f.Name << " is not idempotent";
      // Partial runs on every third file, to bound the time.
      if (n % 3 == 0) {
        EXPECT_EQ(partialRunFault(f.Code, style, f.Name, 3), "")
            << combination << " " << f.Name << " every 3";
      }
      if (style.ColumnLimit == 0) continue;
      std::vector<std::string> overlong = breakableOverlongLines(out, style);
      std::string shown;
      for (const std::string& line : overlong) shown += "\n  " + line;
      EXPECT_TRUE(overlong.empty()) << combination << " " << f.Name << ":"
                                    << shown;
    }
  }
}

// Narrow column limits, under which most statements break and comments
// inside lists come to start lines. Only tokens and idempotence are asked
// for: at these widths long qualified names and member paths, which have no
// break, run past the limit.
constexpr const char* kNarrowLimits[] = {
    "{BasedOnStyle: Mozilla, ColumnLimit: 60}",
    "{BasedOnStyle: Google, ColumnLimit: 60}",
    "{BasedOnStyle: VOLN, ColumnLimit: 50}",
    "{BasedOnStyle: WebKit, ColumnLimit: 60}",
    "{BasedOnStyle: GNU, ColumnLimit: 60}",
    "{BasedOnStyle: Microsoft, ColumnLimit: 60}",
    "{BasedOnStyle: Chromium, ColumnLimit: 40}",
    "{BasedOnStyle: Google, ColumnLimit: 40}",
    "{BasedOnStyle: WebKit, ColumnLimit: 40}",
    "{BasedOnStyle: Microsoft, ColumnLimit: 40}",
};

TEST(FormatterPropertyTest, TokensAndIdempotenceHoldUnderNarrowLimits) {
  for (const char* narrow : kNarrowLimits) {
    FormatStyle style;
    voln::Error error = parseConfiguration(narrow, "<test>", &style);
    ASSERT_FALSE(error) << voln::toString(std::move(error));
    for (const SourceFile& f : corpus()) {
      std::string out = formatWhole(f.Code, style, f.Name);
      EXPECT_EQ(tokenView(f.Code).Tokens, tokenView(out).Tokens)
          << narrow << " " << f.Name;
      EXPECT_EQ(formatWhole(out, style, f.Name), out)
          << narrow << " " << f.Name << " is not idempotent";
    }
  }
}

// A file already in the VOLN style is left as it is.
TEST(FormatterPropertyTest, VolnFileIsAFixedPoint) {
  FormatStyle voln;
  ASSERT_TRUE(getPredefinedStyle("VOLN", &voln));
  for (const char* name :
       {"voln_style.cpp", "lexer_hard_cases.cpp", "c_program.c"}) {
    std::string code = readFile(kFormatTests / "corpus" / name);
    ASSERT_FALSE(code.empty()) << name;
    EXPECT_EQ(formatWhole(code, voln, name), code) << name;
  }
}

// One golden file per preset: the same messy input, formatted whole.
TEST(FormatterPropertyTest, PresetGoldens) {
  std::string input = readFile(kFormatTests / "corpus" / "presets_input.cpp");
  ASSERT_FALSE(input.empty());
  for (const auto& [styleName, style] : presetStyles()) {
    std::string expected =
        readFile(kFormatTests / "golden" / (styleName + ".cpp"));
    ASSERT_FALSE(expected.empty()) << styleName;
    EXPECT_EQ(formatWhole(input, style, "presets_input.cpp"), expected)
        << styleName;
  }
}

}  // namespace
}  // namespace quarn::format
