#include "platform/quarn/format/formatter.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>

#include "platform/quarn/format/directives.h"
#include "platform/quarn/format/includes.h"
#include "platform/quarn/format/layout.h"
#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/line_breaker.h"
#include "platform/quarn/format/namespace_comments.h"
#include "platform/quarn/format/using_declarations.h"
#include "platform/quarn/format/pointer_alignment.h"
#include "platform/quarn/format/structure.h"

namespace quarn::format {

namespace {

// The physical lines of a file: [Start, End) without the line ending.
struct LineTable {
  std::vector<uint32_t> Start;
  std::vector<uint32_t> End;
  std::vector<uint32_t> Next;  // start of the following line
  uint32_t CRLFLines = 0;  // lines that end in "\r\n"
  uint32_t LFLines = 0;    // and in a bare "\n"
  size_t size() const { return Start.size(); }
};

LineTable splitLines(std::string_view code) {
  LineTable table;
  size_t pos = 0;
  while (pos < code.size()) {
    size_t nl = code.find('\n', pos);
    size_t end = nl == std::string_view::npos ? code.size() : nl;
    size_t next = nl == std::string_view::npos ? code.size() : nl + 1;
    size_t content = end;
    if (nl != std::string_view::npos && content > pos &&
        code[content - 1] == '\r')
      --content;
    if (nl != std::string_view::npos) ++(content < end ? table.CRLFLines
                                                       : table.LFLines);
    table.Start.push_back(static_cast<uint32_t>(pos));
    table.End.push_back(static_cast<uint32_t>(content));
    table.Next.push_back(static_cast<uint32_t>(next));
    pos = next;
  }
  return table;
}

uint32_t lineOf(const LineTable& lines, uint32_t offset) {
  auto it = std::upper_bound(lines.Start.begin(), lines.Start.end(), offset);
  if (it == lines.Start.begin()) return 0;
  return static_cast<uint32_t>(it - lines.Start.begin() - 1);
}

// Lines that at least one range intersects.
std::vector<bool> changedLines(const LineTable& lines,
                               const std::vector<tooling::ChangedRange>& ranges,
                               size_t codeSize) {
  std::vector<int> delta(lines.size() + 1, 0);
  for (const tooling::ChangedRange& r : ranges) {
    if (lines.size() == 0) break;
    uint32_t first = std::min<uint32_t>(r.Offset, static_cast<uint32_t>(codeSize));
    uint32_t last = r.Length == 0 ? first : first + r.Length - 1;
    uint32_t a = lineOf(lines, first);
    uint32_t b = lineOf(lines, last);
    ++delta[a];
    --delta[b + 1];
  }
  std::vector<bool> changed(lines.size(), false);
  int running = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    running += delta[i];
    changed[i] = running > 0;
  }
  return changed;
}

std::string_view commentBody(std::string_view text) {
  if (text.substr(0, 2) == "//") {
    text = text.substr(2);
  } else if (text.substr(0, 2) == "/*" && text.size() >= 4) {
    text = text.substr(2, text.size() - 4);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Lines between "quarn-format off" and "quarn-format on", both included.
std::vector<bool> frozenLines(std::string_view code,
                              const std::vector<Token>& tokens,
                              size_t lineCount) {
  std::vector<bool> frozen(lineCount, false);
  int64_t offFrom = -1;
  for (const Token& t : tokens) {
    if (!isComment(t)) continue;
    std::string_view body = commentBody(code.substr(t.Offset, t.Length));
    if (body == "quarn-format off" && offFrom < 0) {
      offFrom = t.Line;
    } else if (body == "quarn-format on" && offFrom >= 0) {
      for (uint32_t l = static_cast<uint32_t>(offFrom); l <= t.EndLine; ++l)
        frozen[l] = true;
      offFrom = -1;
    }
  }
  if (offFrom >= 0) {
    for (size_t l = static_cast<size_t>(offFrom); l < lineCount; ++l)
      frozen[l] = true;
  }
  return frozen;
}

// Rounds of body expansion: enough for bodies nested a few deep on one
// line, and a bound that keeps the cost linear.
constexpr int kExpansionRounds = 4;

struct Cluster {
  uint32_t FirstLine = 0;  // physical lines [FirstLine, LastLine]
  uint32_t LastLine = 0;
  uint32_t FirstLogical = 0;  // logical lines [FirstLogical, LastLogical)
  uint32_t LastLogical = 0;
  bool Reformat = false;
  // Only the opening brace that ends the last logical line, on a line of
  // its own: the lines before it belong to another cluster.
  bool BraceOnly = false;
};

class Formatter {
 public:
  Formatter(std::string_view code, const FormatStyle& style,
            std::string_view fileName)
      : code_(code), style_(style), fileName_(fileName) {}

  // *written (when given) gets one flag per output line: whether this
  // run wrote it rather than copying it.
  bool run(const std::vector<tooling::ChangedRange>& ranges, std::string* out,
           std::vector<bool>* written);

 private:
  std::string_view lineText(uint32_t l) const {
    return code_.substr(lines_.Start[l], lines_.End[l] - lines_.Start[l]);
  }
  // How a line the formatter writes in place of line `l` ends: as the
  // style's line ending says, unless it is the file's last line and has
  // no ending, which it then still lacks (InsertNewlineAtEOF: gains).
  std::string_view rewrittenTerminator(uint32_t l) const {
    return lines_.Next[l] > lines_.End[l] || style_.InsertNewlineAtEOF
               ? newline_
               : std::string_view();
  }
  std::string_view chooseNewline() const;
  void markLoopMacros();
  void fixNamespaceComment(uint32_t k, std::string* out);
  bool isCommentPragma(std::string_view comment) const;
  bool writeContinuedComment(const LogicalLine& line, std::string* out);
  void buildClusters();
  int64_t wrappedBraceLine(uint32_t k) const;
  void splitAtWrappedBraces();
  bool chooseExpansions(std::vector<bool>* expand);
  int firstOverlongBody(const LogicalLine& line,
                        const std::vector<LayoutToken>& layout,
                        unsigned indent) const;
  size_t lambdaStart(const LogicalLine& line, size_t brace) const;
  void formatCluster(const Cluster& c, std::string* out);
  void formatLogical(uint32_t k, std::string* out);
  bool keptAsWritten(const LogicalLine& line) const;
  unsigned indentOf(const LogicalLine& line) const;
  bool holdsAnchor(const LogicalLine& line) const;
  std::vector<LayoutToken> layoutOf(const LogicalLine& line) const;
  void recordAnchors(const std::vector<LayoutToken>& layout,
                     const std::vector<uint32_t>& lineStarts);
  // The scopes that the line before a lambda body left open, for the line
  // that goes on after the body (null: none recorded).
  const OpenScopes* resumedScopes(const LogicalLine& line) const;
  // Where to record the scopes a line that ends with a lambda body's '{'
  // leaves open (null: it does not end so).
  OpenScopes* scopesLeftOpen(const LogicalLine& line);
  void alignTrailingComments(std::string* out) const;
  // A "#define NAME value" written at lineStart of out, for
  // AlignConsecutiveMacros.
  void recordMacroValue(const std::string& out, size_t lineStart);
  // Aligns the recorded points of one kind (declarations) or of the
  // others (macro values, assignments), keeping the rest's offsets true.
  void alignMacroValues(std::string* out, bool declarations);
  // The first assignment at the top level of a statement written on one
  // line at lineStart of out.
  void recordAssignment(const std::string& out, size_t lineStart);
  // The declared name of a one-line declaration at lineStart of out.
  void recordDeclaration(const std::string& out, size_t lineStart);
  // Whether line l - 1 ends with the '{' of a block other than a namespace
  // or an extern block.
  bool opensBlockBefore(uint32_t l) const;
  // The index of the first token that starts on line l or later.
  uint32_t firstTokenOfLine(uint32_t l) const;
  bool closesBlockAt(uint32_t l) const;
  uint32_t anchorColumn(uint32_t token) const;
  bool includeBlockAt(uint32_t l, uint32_t* last) const;
  std::string_view usingNameOf(uint32_t l) const;
  void sortUsingBlock(uint32_t first, uint32_t last, std::string* out,
                      std::vector<bool>* written);
  // The steps of run: analysis, then the expansion rounds, then writing
  // each block, cluster or blank run in turn.
  bool analyze(const std::vector<tooling::ChangedRange>& ranges);
  void settleExpansions();
  // *written (when given) gets the flags of the lines the block wrote.
  bool writeUsingBlock(uint32_t l, uint32_t* next, std::string* out,
                       std::vector<bool>* written);
  bool writeIncludeBlock(uint32_t l, bool* firstIncludeBlock, uint32_t* next,
                         std::string* out);
  uint32_t writeCluster(uint32_t l, std::string* out);
  // *rewrote tells whether the run was rewritten rather than copied.
  uint32_t writeBlankRun(uint32_t l, std::string* out, bool* rewrote);

  std::string_view code_;
  // A copy: DerivePointerAlignment settles PointerAlignment per file.
  FormatStyle style_;
  std::string_view fileName_;
  LineTable lines_;
  LexResult lexed_;
  // By line: the first token on it or after it, so that the writing finds
  // a line's tokens without a search through the whole file's.
  std::vector<uint32_t> firstTokenAt_;
  Structure structure_;
  std::vector<bool> changed_;
  std::vector<bool> frozen_;
  std::vector<int32_t> clusterOf_;  // per physical line, -1 for blank ones
  std::vector<Cluster> clusters_;
  // Ends the lines the formatter writes.
  std::string_view newline_ = "\n";
  std::vector<TrailingComment> comments_;
  // Where the values of changed one-line macro definitions start in the
  // output, and the column the name (and parameters) before each ends at.
  // ... and, for AlignConsecutiveAssignments, where the assignment
  // operator of a changed one-line statement starts and the code before it
  // ends; for AlignConsecutiveDeclarations, where a declared name (with
  // the '*' and '&' written against it, Lead bytes) starts and its type
  // ends. Each kind lines up with its own neighbours.
  enum class AlignKind : uint8_t { Macro, Assignment, Declaration };
  struct MacroValue {
    uint32_t Offset;
    uint32_t NameEnd;
    AlignKind Kind = AlignKind::Macro;
    uint32_t Lead = 0;
  };
  std::vector<MacroValue> macroValues_;
  // For each lambda '[' that lines are indented from: the start column of
  // its output line, once a formatted line has placed it.
  std::vector<bool> isAnchor_;
  std::unordered_map<uint32_t, uint32_t> anchorColumns_;
  // By the '{' of a lambda body that ends a formatted line: the bracket
  // scopes the line left open.
  std::unordered_map<uint32_t, OpenScopes> openScopes_;
  // Per logical line, a layout made while choosing expansions, or empty.
  std::vector<std::vector<LayoutToken>> layouts_;
  // Per token, the conditional depth of the preprocessor line it starts;
  // empty unless IndentPPDirectives asks for it.
  std::vector<int32_t> directiveDepths_;
};

// Preprocessor lines and multi-line comments keep their own layout.
bool Formatter::keptAsWritten(const LogicalLine& line) const {
  const Token& first = lexed_.Tokens[line.First];
  return line.Directive ||
         (line.Last - line.First == 1 &&
          first.Kind == TokenKind::BlockComment && first.EndLine > first.Line);
}

unsigned Formatter::indentOf(const LogicalLine& line) const {
  if (line.Anchor < 0) return line.Indent;
  // Anchors nested in anchored lines could push it right without bound.
  int column =
      static_cast<int>(anchorColumn(static_cast<uint32_t>(line.Anchor))) +
      line.IndentDelta;
  return std::min(static_cast<unsigned>(std::max(column, 0)),
                  deepestIndent(style_));
}

bool Formatter::holdsAnchor(const LogicalLine& line) const {
  for (uint32_t k = line.First; k < line.Last; ++k) {
    if (isAnchor_[k]) return true;
  }
  return false;
}

std::vector<LayoutToken> Formatter::layoutOf(const LogicalLine& line) const {
  std::vector<LayoutToken> layout =
      layoutLine(code_, lexed_.Tokens, structure_, line, style_);
  for (LayoutToken& lt : layout) lt.BodyAnchor = isAnchor_[lt.Index];
  return layout;
}

void Formatter::recordAnchors(const std::vector<LayoutToken>& layout,
                              const std::vector<uint32_t>& lineStarts) {
  for (size_t k = 0; k < layout.size(); ++k) {
    if (isAnchor_[layout[k].Index])
      anchorColumns_[layout[k].Index] = lineStarts[k];
  }
}

const OpenScopes* Formatter::resumedScopes(
    const LogicalLine& line) const {
  const TokenInfo& info = structure_.Info[line.First];
  int32_t open = structure_.Match[line.First];
  if (info.R != Role::BlockClose || open < 0) return nullptr;
  auto it = openScopes_.find(static_cast<uint32_t>(open));
  return it == openScopes_.end() ? nullptr : &it->second;
}

OpenScopes* Formatter::scopesLeftOpen(const LogicalLine& line) {
  uint32_t last = line.Last;
  while (last > line.First && isComment(lexed_.Tokens[last - 1])) --last;
  if (last == line.First) return nullptr;
  const TokenInfo& info = structure_.Info[last - 1];
  if (info.R != Role::BlockOpen || info.Block != BlockKind::Lambda)
    return nullptr;
  return &openScopes_[last - 1];
}

void Formatter::formatLogical(uint32_t k, std::string* out) {
  const LogicalLine& line = structure_.Lines[k];
  const std::vector<Token>& toks = lexed_.Tokens;
  if (keptAsWritten(line)) {
    // Only what trails them goes.
    const Token& last = toks[line.Last - 1];
    uint32_t end = last.Offset + last.Length;
    size_t lineStart = out->size();
    std::string directive;
    std::string* target =
        line.Directive && style_.AlignEscapedNewlines !=
                              FormatStyle::EscapedNewlineStyle::AsWritten
            ? &directive
            : out;
    if (line.Directive && !directiveDepths_.empty() &&
        directiveDepths_[line.First] >= 0) {
      appendIndentedDirective(code_, toks, line.First, end,
                              directiveDepths_[line.First], style_, target);
    } else {
      uint32_t from = lines_.Start[toks[line.First].Line];
      target->append(code_.substr(from, end - from));
    }
    if (target != out) appendAlignedEscapes(directive, style_, out);
    if (line.Directive && style_.AlignConsecutiveMacros.Enabled)
      recordMacroValue(*out, lineStart);
    return;
  }
  unsigned indent = indentOf(line);
  if (line.ContinuesComment && writeContinuedComment(line, out)) return;
  std::vector<LayoutToken> layout = k < layouts_.size() && !layouts_[k].empty()
                                        ? std::move(layouts_[k])
                                        : layoutOf(line);
  bool anchors = holdsAnchor(line);
  std::vector<uint32_t> lineStarts;
  size_t lineStart = out->size();
  breakLine(code_, toks, layout, indent, style_, newline_, out, &comments_,
            anchors ? &lineStarts : nullptr, resumedScopes(line),
            scopesLeftOpen(line));
  if (style_.AlignConsecutiveDeclarations.Enabled)
    recordDeclaration(*out, lineStart);
  if (style_.AlignConsecutiveAssignments.Enabled)
    recordAssignment(*out, lineStart);
  if (anchors) recordAnchors(layout, lineStarts);
  if (style_.FixNamespaceComments) fixNamespaceComment(k, out);
}

// A comment that continues the one ending the line before goes under it,
// and lines up with it later too. False (nothing written) when that comment
// does not end `out`.
bool Formatter::writeContinuedComment(const LogicalLine& line,
                                      std::string* out) {
  const Token& before = lexed_.Tokens[line.First - 1];
  std::string_view comment = code_.substr(before.Offset, before.Length);
  std::string_view text = *out;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  size_t lineStart = text.rfind('\n');
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  if (text.size() < lineStart + comment.size() ||
      text.substr(text.size() - comment.size()) != comment)
    return false;
  unsigned tab = style_.TabWidth == 0 ? 8 : style_.TabWidth;
  unsigned at = 0;
  for (size_t p = lineStart; p < text.size() - comment.size(); ++p)
    at = text[p] == '\t' ? at + tab - at % tab : at + 1;
  // Trailing comments are lined up once all is written; a continuation
  // of one moves with it, as a comment after no code.
  bool aligned = style_.AlignTrailingComments && !comments_.empty() &&
                 comments_.back().Offset >= lineStart;
  size_t start = out->size();
  if (aligned) {
    out->append(at, ' ');
    comments_.push_back({static_cast<uint32_t>(start), 0});
  } else {
    appendIndent(at, std::min(at, line.Indent), style_, out);
  }
  const Token& t = lexed_.Tokens[line.First];
  out->append(code_.substr(t.Offset, t.Length));
  return true;
}

// Whether the comment's text after "//" or "/*" matches CommentPragmas.
bool Formatter::isCommentPragma(std::string_view comment) const {
  if (style_.CommentPragmas.empty()) return false;
  regex_t pragma;
  if (regcomp(&pragma, style_.CommentPragmas.c_str(),
              REG_EXTENDED | REG_NOSUB) != 0)
    return false;
  std::string text(comment.substr(2));
  if (comment.substr(0, 2) == "/*" && text.size() >= 2)
    text.resize(text.size() - 2);
  bool matches = regexec(&pragma, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&pragma);
  return matches;
}

// A namespace's closing brace, formatted into the end of `out`, gets the
// comment that names the namespace, or has one that reads as such a
// comment corrected; any other comment stays.
void Formatter::fixNamespaceComment(uint32_t k, std::string* out) {
  int64_t comment;
  std::string wanted = namespaceEndComment(code_, lexed_.Tokens, structure_,
                                           k, style_, &comment);
  if (wanted.empty()) return;
  if (comment >= 0) {
    const Token& t = lexed_.Tokens[comment];
    std::string_view written = code_.substr(t.Offset, t.Length);
    if (written == wanted || !readsAsNamespaceEndComment(written) ||
        isCommentPragma(written))
      return;
    // The comment ends the line as written out.
    out->resize(out->size() - written.size());
    out->append(wanted);
    return;
  }
  size_t lineStart = out->rfind('\n');
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  unsigned tab = style_.TabWidth == 0 ? 8 : style_.TabWidth;
  uint32_t column = 0;
  for (size_t p = lineStart; p < out->size(); ++p)
    column = (*out)[p] == '\t' ? column + tab - column % tab : column + 1;
  comments_.push_back({static_cast<uint32_t>(out->size()), column});
  out->append(style_.SpacesBeforeTrailingComments, ' ');
  out->append(wanted);
}

uint32_t Formatter::anchorColumn(uint32_t token) const {
  auto found = anchorColumns_.find(token);
  if (found != anchorColumns_.end()) return found->second;
  // Not formatted: the indentation its line has.
  uint32_t line = lexed_.Tokens[token].Line;
  unsigned tab = style_.TabWidth == 0 ? 8 : style_.TabWidth;
  uint32_t column = 0;
  for (uint32_t p = lines_.Start[line]; p < lines_.End[line]; ++p) {
    if (code_[p] == ' ') {
      ++column;
    } else if (code_[p] == '\t') {
      column += tab - column % tab;
    } else {
      break;
    }
  }
  return column;
}

// The first one-line body of `line` that makes it too long, or that the
// line ends inside of, as a token index, or -1. A function body, an enum's
// braces or a control statement's body stays on its head's line only when
// the whole line fits; a lambda body stays when breaking the line elsewhere
// puts the whole lambda on one line within the limit.
int Formatter::firstOverlongBody(const LogicalLine& line,
                                 const std::vector<LayoutToken>& layout,
                                 unsigned indent) const {
  const uint32_t limit = style_.ColumnLimit;
  // The widest column of each stretch between forced breaks, with the line
  // otherwise unbroken.
  std::vector<uint32_t> stretchOf(layout.size());
  std::vector<uint32_t> widest;
  uint32_t column = 0;
  for (size_t k = 0; k < layout.size(); ++k) {
    const LayoutToken& lt = layout[k];
    if (k == 0 || lt.MustBreak) {
      widest.push_back(0);
      bool atIndent = k == 0 || lt.BreakToIndent;
      column = atIndent ? indent : indent + style_.ContinuationIndentWidth;
    } else {
      column += lt.Spaces;
    }
    uint32_t end = column + lt.FirstWidth;
    column = lt.MultiLine ? lt.LastWidth : end;
    widest.back() = std::max(widest.back(), end);
    stretchOf[k] = static_cast<uint32_t>(widest.size() - 1);
  }
  auto fitsUnbroken = [&](size_t from, size_t to) {
    return stretchOf[from] == stretchOf[to] && widest[stretchOf[from]] <= limit;
  };
  Placement broken;  // the line as broken with every body kept
  for (size_t k = 0; k < layout.size(); ++k) {
    uint32_t t = layout[k].Index;
    const TokenInfo& info = structure_.Info[t];
    if (info.BodyOnHeadLine) {
      if (limit > 0 && !fitsUnbroken(k, layout.size() - 1))
        return static_cast<int>(t);
      continue;
    }
    int32_t close = structure_.Match[t];
    if (info.R != Role::BodyOpen || close <= static_cast<int32_t>(t) + 1)
      continue;
    // A body that the line ends inside of (its brackets do not pair up
    // within) would be split over lines, and read as a block next time.
    if (static_cast<uint32_t>(close) >= line.Last) return static_cast<int>(t);
    if (limit == 0) continue;
    size_t closeAt = static_cast<size_t>(close) - line.First;
    if (fitsUnbroken(k, closeAt)) continue;
    if (info.Block != BlockKind::Lambda) return static_cast<int>(t);
    // The whole lambda, from its '[' to the next place a break may go,
    // must then sit on one line.
    size_t from = lambdaStart(line, k);
    size_t to = closeAt;
    while (to + 1 < layout.size() && !layout[to + 1].CanBreak &&
           !layout[to + 1].MustBreak)
      ++to;
    // Wider than the limit unbroken, it cannot sit on one line within it
    // wherever it starts: no need to place the line to know.
    uint64_t width = 0;
    bool multiLine = false;
    for (size_t j = from; j <= to; ++j) {
      width += (j > from ? layout[j].Spaces : 0) + layout[j].FirstWidth;
      multiLine |= layout[j].MultiLine;
    }
    if (!multiLine && width > limit) return static_cast<int>(t);
    if (broken.End.empty()) broken = placeLine(layout, indent, style_);
    for (size_t j = from; j <= to; ++j) {
      if (broken.End[j] > limit || (j > from && broken.BreakBefore[j]))
        return static_cast<int>(t);
    }
  }
  return -1;
}

// The layout index of the '[' that introduces the lambda whose body opens
// at layout index `brace`, or `brace` itself if it cannot be found.
size_t Formatter::lambdaStart(const LogicalLine& line, size_t brace) const {
  const std::vector<Token>& toks = lexed_.Tokens;
  const std::vector<int32_t>& match = structure_.Match;
  auto inLine = [&](int32_t t) {
    return t >= static_cast<int32_t>(line.First) &&
           t < static_cast<int32_t>(line.Last);
  };
  int32_t k = static_cast<int32_t>(line.First + brace) - 1;
  // Past specifiers and a trailing return type to the parameter list.
  for (int steps = 0; inLine(k) && steps < 12; --k, ++steps) {
    if (toks[k].S == Sym::RParen || toks[k].S == Sym::RSquare) break;
  }
  if (!inLine(k)) return brace;
  if (toks[k].S == Sym::RParen) {
    if (!inLine(match[k])) return brace;
    k = match[k] - 1;
    if (!inLine(k)) return brace;
  }
  if (toks[k].S != Sym::RSquare || !inLine(match[k])) return brace;
  return static_cast<size_t>(match[k]) - line.First;
}

// Marks in `expand` the one-line bodies of the lines to reformat that make
// their lines too long; false when there are none to add.
bool Formatter::chooseExpansions(std::vector<bool>* expand) {
  bool added = false;
  anchorColumns_.clear();
  openScopes_.clear();
  layouts_.assign(structure_.Lines.size(), {});
  for (const Cluster& c : clusters_) {
    if (!c.Reformat || c.BraceOnly) continue;
    for (uint32_t k = c.FirstLogical; k < c.LastLogical; ++k) {
      const LogicalLine& line = structure_.Lines[k];
      if (keptAsWritten(line)) continue;
      bool bodies = false;
      for (uint32_t t = line.First; t < line.Last && !bodies; ++t) {
        const TokenInfo& info = structure_.Info[t];
        bodies = info.BodyOnHeadLine ||
                 (info.R == Role::BodyOpen &&
                  structure_.Match[t] > static_cast<int32_t>(t) + 1);
      }
      bool anchors = holdsAnchor(line);
      if (!bodies && !anchors) continue;
      unsigned indent = indentOf(line);
      std::vector<LayoutToken> layout = layoutOf(line);
      int body = bodies ? firstOverlongBody(line, layout, indent) : -1;
      if (body >= 0) {
        if (expand->empty()) expand->assign(lexed_.Tokens.size(), false);
        (*expand)[body] = true;
        added = true;
      }
      // Later lines may be indented from a lambda on this one.
      if (anchors) {
        std::string scratch;
        std::vector<uint32_t> lineStarts;
        breakLine(code_, lexed_.Tokens, layout, indent, style_, newline_,
                  &scratch, nullptr, &lineStarts, resumedScopes(line),
                  scopesLeftOpen(line));
        recordAnchors(layout, lineStarts);
      }
      layouts_[k] = std::move(layout);
    }
  }
  anchorColumns_.clear();
  openScopes_.clear();
  return added;
}

void Formatter::formatCluster(const Cluster& c, std::string* out) {
  if (c.BraceOnly) {
    const LogicalLine& line = structure_.Lines[c.FirstLogical];
    std::vector<LayoutToken> brace{layoutOf(line).back()};
    breakLine(code_, lexed_.Tokens, brace, indentOf(line), style_, newline_,
              out);
    return;
  }
  for (uint32_t k = c.FirstLogical; k < c.LastLogical; ++k) {
    if (k != c.FirstLogical) out->append(newline_);
    formatLogical(k, out);
  }
}

uint32_t Formatter::firstTokenOfLine(uint32_t l) const {
  if (l < firstTokenAt_.size()) return firstTokenAt_[l];
  const std::vector<Token>& toks = lexed_.Tokens;
  auto first = std::partition_point(
      toks.begin(), toks.end(), [l](const Token& t) { return t.Line < l; });
  return static_cast<uint32_t>(first - toks.begin());
}

bool Formatter::opensBlockBefore(uint32_t l) const {
  const std::vector<Token>& toks = lexed_.Tokens;
  uint32_t after = firstTokenOfLine(l);
  if (after == 0) return false;
  size_t last = after - 1;
  if (toks[last].EndLine + 1 != l || toks[last].S != Sym::LBrace) return false;
  const TokenInfo& info = structure_.Info[last];
  return info.R == Role::BlockOpen && info.Block != BlockKind::Namespace &&
         info.Block != BlockKind::Extern;
}

// Whether line l is a closing brace alone ("}" or "};", no comment) of a
// block other than a namespace: blank lines before it are dropped.
bool Formatter::closesBlockAt(uint32_t l) const {
  const std::vector<Token>& toks = lexed_.Tokens;
  size_t i = firstTokenOfLine(l);
  if (i == toks.size() || toks[i].Line != l || toks[i].S != Sym::RBrace)
    return false;
  size_t next = i + 1;
  if (next < toks.size() && toks[next].Line == l && toks[next].S == Sym::Semi)
    ++next;
  if (next < toks.size() && toks[next].Line == l) return false;
  int32_t open = structure_.Match[i];
  if (open < 0) return false;
  const TokenInfo& info = structure_.Info[static_cast<size_t>(open)];
  return info.R == Role::BlockOpen && info.Block != BlockKind::Namespace &&
         info.Block != BlockKind::Extern;
}

void Formatter::recordMacroValue(const std::string& out, size_t lineStart) {
  std::string_view text = std::string_view(out).substr(lineStart);
  if (text.find('\n') != std::string_view::npos) return;
  auto skipBlanks = [&](size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
  };
  size_t i = skipBlanks(0);
  if (i >= text.size() || text[i] != '#') return;
  i = skipBlanks(i + 1);
  if (text.substr(i, 6) != "define") return;
  size_t name = skipBlanks(i + 6);
  if (name == i + 6) return;
  size_t end = name;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) ||
          text[end] == '_' || text[end] == '$'))
    ++end;
  if (end == name) return;
  if (end < text.size() && text[end] == '(') {
    size_t close = text.find(')', end);
    if (close == std::string_view::npos) return;
    end = close + 1;
  }
  size_t value = skipBlanks(end);
  if (value == end || value >= text.size()) return;
  macroValues_.push_back({static_cast<uint32_t>(lineStart + value),
                          static_cast<uint32_t>(end)});
}

void Formatter::recordAssignment(const std::string& out, size_t lineStart) {
  std::string_view text = std::string_view(out).substr(lineStart);
  if (text.find('\n') != std::string_view::npos) return;
  LexResult lexed = lexCpp(text);
  if (!lexed.Ok || lexed.Tokens.empty()) return;
  const std::vector<Token>& toks = lexed.Tokens;
  switch (toks.front().S) {
    case Sym::KwReturn: case Sym::KwIf: case Sym::KwFor: case Sym::KwWhile:
    case Sym::KwSwitch: case Sym::KwCase: case Sym::KwDo: case Sym::KwElse:
    case Sym::RBrace: case Sym::Hash:
      return;
    default:
      break;
  }
  int depth = 0;
  for (size_t k = 1; k < toks.size(); ++k) {
    Sym sym = toks[k].S;
    if (sym == Sym::LParen || sym == Sym::LSquare || sym == Sym::LBrace) ++depth;
    if (sym == Sym::RParen || sym == Sym::RSquare || sym == Sym::RBrace) --depth;
    if (depth != 0 || toks[k - 1].S == Sym::KwOperator) continue;
    bool compound = sym == Sym::PlusEqual || sym == Sym::MinusEqual ||
                    sym == Sym::StarEqual || sym == Sym::SlashEqual ||
                    sym == Sym::PercentEqual || sym == Sym::AmpEqual ||
                    sym == Sym::PipeEqual || sym == Sym::CaretEqual ||
                    sym == Sym::LessLessEqual ||
                    sym == Sym::GreaterGreaterEqual;
    if (sym != Sym::Equal && !compound) continue;
    // A compound assignment lines up only when asked; either way it is the
    // statement's first assignment, so nothing later is looked at.
    if (compound && !style_.AlignConsecutiveAssignments.AlignCompound) return;
    const Token& before = toks[k - 1];
    macroValues_.push_back(
        {static_cast<uint32_t>(lineStart + toks[k].Offset),
         static_cast<uint32_t>(before.Offset + before.Length),
         AlignKind::Assignment});
    return;
  }
}

void Formatter::recordDeclaration(const std::string& out, size_t lineStart) {
  std::string_view text = std::string_view(out).substr(lineStart);
  if (text.find('\n') != std::string_view::npos) return;
  LexResult lexed = lexCpp(text);
  if (!lexed.Ok || lexed.Tokens.size() < 3) return;
  const std::vector<Token>& toks = lexed.Tokens;
  // A type starts with a name or a type keyword; other keywords open
  // statements (return, delete, goto, ...) or declarations left alone.
  auto typePart = [](Sym sym) {
    switch (sym) {
      case Sym::KwStatic: case Sym::KwConstexpr: case Sym::KwConstinit:
      case Sym::KwInline: case Sym::KwExtern: case Sym::KwMutable:
      case Sym::KwRegister: case Sym::KwTypename:
        return true;
      default:
        return isTypeKeyword(sym);
    }
  };
  Sym first = toks.front().S;
  if (toks.front().Kind != TokenKind::Identifier ||
      (first != Sym::None && !typePart(first)))
    return;
  // The declared name is the first name after the type that a terminator
  // of a variable declaration follows; the type holds only names, type
  // keywords, '::', template arguments and '*' / '&'.
  int angles = 0;
  for (size_t k = 1; k + 1 < toks.size(); ++k) {
    const Token& tok = toks[k];
    Sym sym = tok.S;
    if (sym == Sym::Less) { ++angles; continue; }
    if (sym == Sym::Greater) { if (--angles < 0) return; continue; }
    if (sym == Sym::GreaterGreater) {
      if ((angles -= 2) < 0) return;
      continue;
    }
    if (angles > 0) {
      if (sym == Sym::Semi || sym == Sym::LBrace || sym == Sym::RBrace) return;
      continue;
    }
    bool name = tok.Kind == TokenKind::Identifier && sym == Sym::None;
    if (!name) {
      if (sym == Sym::Star || sym == Sym::Amp || sym == Sym::AmpAmp ||
          sym == Sym::ColonColon || typePart(sym))
        continue;
      return;
    }
    if (toks[k - 1].S == Sym::ColonColon) continue;
    Sym next = toks[k + 1].S;
    if (next != Sym::Semi && next != Sym::Equal && next != Sym::LBrace &&
        next != Sym::LSquare && next != Sym::Comma)
      continue;
    // The '*' and '&' written against the name move with it.
    size_t lead = k;
    while (lead > 1 && !toks[lead].SpaceBefore &&
           (toks[lead - 1].S == Sym::Star || toks[lead - 1].S == Sym::Amp ||
            toks[lead - 1].S == Sym::AmpAmp))
      --lead;
    const Token& before = toks[lead - 1];
    if (!toks[lead].SpaceBefore) return;
    macroValues_.push_back(
        {static_cast<uint32_t>(lineStart + toks[lead].Offset),
         static_cast<uint32_t>(before.Offset + before.Length),
         AlignKind::Declaration, tok.Offset - toks[lead].Offset});
    return;
  }
}

// The values of consecutive recorded macro definitions start one column
// past the longest name among them; trailing comments recorded after a
// padded place move along.
void Formatter::alignMacroValues(std::string* out, bool declarations) {
  if (macroValues_.empty()) return;
  const std::string& text = *out;
  // The points this pass aligns, in order; the others only move along.
  auto ours = [&](const MacroValue& value) {
    return (value.Kind == AlignKind::Declaration) == declarations;
  };
  std::vector<MacroValue*> points;
  for (MacroValue& value : macroValues_)
    if (ours(value)) points.push_back(&value);
  if (points.empty()) return;
  std::vector<uint32_t> lineOf(points.size());
  uint32_t line = 0;
  size_t pos = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    for (; pos < points[k]->Offset; ++pos)
      if (text[pos] == '\n') ++line;
    lineOf[k] = line;
  }
  // Whether only empty lines (or, with comments, lines holding only a
  // comment) lie between two recorded ones.
  auto onlyEmptyBetween = [&](size_t a, size_t b, bool comments) {
    size_t from = text.find('\n', points[a]->Offset);
    size_t to = text.rfind('\n', points[b]->Offset);
    for (size_t p = from; p < to; ++p) {
      if (text[p] == '\n' || text[p] == '\r') continue;
      if (!comments) return false;
      while (p < to && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (text.compare(p, 2, "//") != 0) return false;
      p = text.find('\n', p) - 1;
    }
    return true;
  };
  auto acrossEmptyLines = [&](AlignKind kind) {
    switch (kind) {
      case AlignKind::Assignment:
        return style_.AlignConsecutiveAssignments.AcrossEmptyLines;
      case AlignKind::Declaration:
        return style_.AlignConsecutiveDeclarations.AcrossEmptyLines;
      case AlignKind::Macro:
        break;
    }
    return style_.AlignConsecutiveMacros.AcrossEmptyLines;
  };
  std::vector<uint32_t> target(points.size());
  size_t k = 0;
  while (k < points.size()) {
    size_t end = k + 1;
    AlignKind kind = points[k]->Kind;
    bool acrossEmpty = acrossEmptyLines(kind);
    // Only declarations are parted by nothing but code: for the others a
    // comment line ends the run whatever AcrossComments says.
    bool acrossComments =
        kind == AlignKind::Declaration &&
        style_.AlignConsecutiveDeclarations.AcrossComments;
    auto joins = [&](size_t a, size_t b) {
      if (lineOf[b] == lineOf[a] + 1) return true;
      if (acrossEmpty && onlyEmptyBetween(a, b, false)) return true;
      if (!acrossComments) return false;
      // Across comments only, an empty line still parts the run.
      bool empty = false;
      size_t to = text.rfind('\n', points[b]->Offset);
      for (size_t p = text.find('\n', points[a]->Offset) + 1;
           p <= to && !empty; p = text.find('\n', p) + 1)
        empty = text[p] == '\n' || text[p] == '\r';
      return (acrossEmpty || !empty) && onlyEmptyBetween(a, b, true);
    };
    while (end < points.size() && points[end]->Kind == kind &&
           joins(end - 1, end))
      ++end;
    // The column the run's names (past their leads) start one column past.
    uint32_t widest = 0;
    for (size_t j = k; j < end; ++j)
      widest = std::max(widest, points[j]->NameEnd + points[j]->Lead);
    // A run that would push a line past the column limit stays as it is.
    bool fits = true;
    for (size_t j = k; j < end && style_.ColumnLimit > 0; ++j) {
      size_t at = points[j]->Offset;
      size_t lineEnd = text.find('\n', at);
      if (lineEnd == std::string::npos) lineEnd = text.size();
      while (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
      size_t rest = lineEnd - at;
      fits = fits && widest + 1 - points[j]->Lead + rest <= style_.ColumnLimit;
    }
    for (size_t j = k; j < end; ++j) {
      size_t at = points[j]->Offset;
      size_t lineStart = text.rfind('\n', at);
      lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
      // Unaligned, a point keeps the blanks it has.
      target[j] = fits ? widest + 1 - points[j]->Lead
                       : static_cast<uint32_t>(at - lineStart);
    }
    k = end;
  }
  std::string aligned;
  aligned.reserve(text.size() + points.size() * 8);
  size_t copied = 0;
  size_t comment = 0;
  size_t other = 0;
  int64_t shift = 0;
  // The output line the last padding was made on and how much it added
  // there: a later point of another kind on that line moves its column.
  size_t paddedLine = std::string::npos;
  int64_t lineShift = 0;
  auto moveOthersBefore = [&](size_t limit) {
    for (; other < macroValues_.size() &&
           (limit == std::string::npos || macroValues_[other].Offset < limit);
         ++other) {
      MacroValue& value = macroValues_[other];
      if (ours(value)) continue;
      size_t lineStart = text.rfind('\n', value.Offset);
      lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
      if (lineStart == paddedLine)
        value.NameEnd = static_cast<uint32_t>(value.NameEnd + lineShift);
      value.Offset = static_cast<uint32_t>(value.Offset + shift);
    }
  };
  for (size_t j = 0; j < points.size(); ++j) {
    size_t at = points[j]->Offset;
    size_t lineStart = text.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    moveOthersBefore(at);
    size_t nameEnd = lineStart + points[j]->NameEnd;
    size_t padding = target[j] - points[j]->NameEnd;
    for (; comment < comments_.size() && comments_[comment].Offset < at;
         ++comment)
      comments_[comment].Offset = static_cast<uint32_t>(
          comments_[comment].Offset + shift);
    aligned.append(text, copied, nameEnd - copied);
    aligned.append(padding, ' ');
    // Only blanks lie between the name's end and the value.
    int64_t added =
        static_cast<int64_t>(padding) - static_cast<int64_t>(at - nameEnd);
    shift += added;
    if (lineStart != paddedLine) lineShift = 0;
    paddedLine = lineStart;
    lineShift += added;
    copied = at;
  }
  moveOthersBefore(std::string::npos);
  for (; comment < comments_.size(); ++comment)
    comments_[comment].Offset =
        static_cast<uint32_t>(comments_[comment].Offset + shift);
  aligned.append(text, copied, std::string::npos);
  out->swap(aligned);
}

// Trailing comments on consecutive formatted lines line up one column past
// the longest code among them.
void Formatter::alignTrailingComments(std::string* out) const {
  if (comments_.empty() || !style_.AlignTrailingComments) return;
  const std::string& text = *out;
  std::vector<uint32_t> lineOf(comments_.size());
  uint32_t line = 0;
  size_t pos = 0;
  for (size_t k = 0; k < comments_.size(); ++k) {
    for (; pos < comments_[k].Offset; ++pos) {
      if (text[pos] == '\n') ++line;
    }
    lineOf[k] = line;
  }
  std::vector<uint32_t> padding(comments_.size());
  size_t k = 0;
  while (k < comments_.size()) {
    size_t end = k + 1;
    while (end < comments_.size() && lineOf[end] == lineOf[end - 1] + 1) ++end;
    uint32_t widest = 0;
    for (size_t j = k; j < end; ++j) widest = std::max(widest, comments_[j].CodeEnd);
    for (size_t j = k; j < end; ++j) {
      padding[j] = widest - comments_[j].CodeEnd +
                   style_.SpacesBeforeTrailingComments;
    }
    k = end;
  }
  std::string aligned;
  aligned.reserve(text.size() + comments_.size() * 4);
  size_t copied = 0;
  for (size_t j = 0; j < comments_.size(); ++j) {
    size_t at = comments_[j].Offset;
    size_t blanks = at;
    while (blanks < text.size() && text[blanks] == ' ') ++blanks;
    aligned.append(text, copied, at - copied);
    aligned.append(padding[j], ' ');
    copied = blanks;
  }
  aligned.append(text, copied, std::string::npos);
  out->swap(aligned);
}

bool Formatter::includeBlockAt(uint32_t l, uint32_t* last) const {
  auto isIncludeLine = [&](uint32_t line) {
    if (line >= lines_.size() || clusterOf_[line] < 0) return false;
    const Cluster& c = clusters_[clusterOf_[line]];
    if (c.FirstLine != line || c.LastLine != line ||
        c.LastLogical - c.FirstLogical != 1)
      return false;
    const LogicalLine& logical = structure_.Lines[c.FirstLogical];
    // A line holding a token it cannot place (an unterminated quote, whose
    // token may end in blanks) stays as it is, outside any block.
    if (!logical.Directive || logical.Frozen) return false;
    return !includeSpelling(lineText(line)).empty();
  };
  if (!isIncludeLine(l)) return false;
  uint32_t end = l;
  while (isIncludeLine(end + 1)) ++end;
  // Merge and Regroup take the blocks that only empty lines part as one.
  if (style_.IncludeBlocks != FormatStyle::IncludeBlocksStyle::Preserve) {
    for (;;) {
      uint32_t next = end + 1;
      while (next < lines_.size() && clusterOf_[next] < 0) ++next;
      if (next == end + 1 || !isIncludeLine(next)) break;
      end = next;
      while (isIncludeLine(end + 1)) ++end;
    }
  }
  *last = end;
  return true;
}

// The name line `l` declares when the line is a using-declaration of its
// own and formatting is on there, or empty.
std::string_view Formatter::usingNameOf(uint32_t l) const {
  if (l >= lines_.size() || clusterOf_[l] < 0 || frozen_[l]) return {};
  const Cluster& c = clusters_[clusterOf_[l]];
  if (c.FirstLine != l || c.LastLine != l ||
      c.LastLogical - c.FirstLogical != 1)
    return {};
  return usingDeclarationName(code_, lexed_.Tokens,
                              structure_.Lines[c.FirstLogical]);
}

// Lines [first, last], each a using-declaration, sorted by the names they
// declare: the changed ones formatted, the others as they were, their line
// endings too, and so (for *written) copied, though moved. A line that
// would have to gain or lose its ending, where the block ends the file with
// none, is formatted.
void Formatter::sortUsingBlock(uint32_t first, uint32_t last, std::string* out,
                               std::vector<bool>* written) {
  size_t blockStart = out->size();
  size_t firstComment = comments_.size();
  std::vector<std::string_view> names;
  for (uint32_t l = first; l <= last; ++l) names.push_back(usingNameOf(l));
  std::vector<size_t> order = usingDeclarationOrder(names);
  std::vector<bool> atEnd(order.size(), false);
  atEnd[order.back()] = true;
  const bool unendedLast = lines_.Next[last] == lines_.End[last];
  std::vector<bool> formats(order.size());
  std::vector<std::pair<size_t, size_t>> segments;  // in the block's text
  for (uint32_t l = first; l <= last; ++l) {
    size_t s = l - first;
    size_t start = out->size();
    const Cluster& c = clusters_[clusterOf_[l]];
    formats[s] = c.Reformat || (unendedLast && (l == last) != atEnd[s]);
    if (formats[s]) {
      formatCluster(c, out);
      out->append(atEnd[s] ? rewrittenTerminator(last) : newline_);
    } else {
      out->append(code_.substr(lines_.Start[l],
                               lines_.Next[l] - lines_.Start[l]));
    }
    segments.push_back({start - blockStart, out->size() - blockStart});
  }
  std::string formatted = out->substr(blockStart);
  out->resize(blockStart);
  std::vector<size_t> movedTo(order.size());
  for (size_t j = 0; j < order.size(); ++j) {
    size_t s = order[j];
    movedTo[s] = out->size() - blockStart;
    out->append(formatted, segments[s].first,
                segments[s].second - segments[s].first);
    if (written) {
      size_t lines = static_cast<size_t>(
          std::count(out->begin() + static_cast<std::ptrdiff_t>(
                                        blockStart + movedTo[s]),
                     out->end(), '\n'));
      if (out->back() != '\n') ++lines;  // the file's unended last line
      written->insert(written->end(), lines, formats[s]);
    }
  }
  // The trailing comments of the formatted lines move with them.
  for (size_t k = firstComment; k < comments_.size(); ++k) {
    size_t at = comments_[k].Offset - blockStart;
    for (size_t s = 0; s < segments.size(); ++s) {
      if (at >= segments[s].first && at < segments[s].second) {
        comments_[k].Offset = static_cast<uint32_t>(
            blockStart + movedTo[s] + at - segments[s].first);
        break;
      }
    }
  }
  std::sort(comments_.begin() + static_cast<std::ptrdiff_t>(firstComment),
            comments_.end(),
            [](const TrailingComment& a, const TrailingComment& b) {
              return a.Offset < b.Offset;
            });
}

// Logical lines that share a physical line are formatted together.
void Formatter::buildClusters() {
  isAnchor_.assign(lexed_.Tokens.size(), false);
  for (const LogicalLine& line : structure_.Lines) {
    if (line.Anchor >= 0) isAnchor_[line.Anchor] = true;
  }
  clusters_.clear();
  clusterOf_.assign(lines_.size(), -1);
  const std::vector<Token>& toks = lexed_.Tokens;
  const uint32_t lastLine = static_cast<uint32_t>(lines_.size() - 1);
  for (uint32_t k = 0; k < structure_.Lines.size(); ++k) {
    const LogicalLine& line = structure_.Lines[k];
    uint32_t from = std::min(toks[line.First].Line, lastLine);
    uint32_t to = std::min(toks[line.Last - 1].EndLine, lastLine);
    if (!clusters_.empty() && from <= clusters_.back().LastLine) {
      Cluster& c = clusters_.back();
      c.LastLine = std::max(c.LastLine, to);
      c.LastLogical = k + 1;
    } else {
      Cluster c;
      c.FirstLine = from;
      c.LastLine = to;
      c.FirstLogical = k;
      c.LastLogical = k + 1;
      clusters_.push_back(c);
    }
  }
  splitAtWrappedBraces();
  for (uint32_t id = 0; id < clusters_.size(); ++id) {
    Cluster& c = clusters_[id];
    bool anyChanged = false;
    bool anyFrozen = false;
    for (uint32_t l = c.FirstLine; l <= c.LastLine; ++l) {
      clusterOf_[l] = static_cast<int32_t>(id);
      anyChanged = anyChanged || changed_[l];
      anyFrozen = anyFrozen || frozen_[l];
    }
    for (uint32_t k = c.FirstLogical; k < c.LastLogical; ++k)
      anyFrozen = anyFrozen || structure_.Lines[k].Frozen;
    c.Reformat = anyChanged && !anyFrozen;
  }
}

// The line of the body's opening brace that ends logical line k, when the
// brace stands alone there and the style puts it on a line of its own;
// else -1.
int64_t Formatter::wrappedBraceLine(uint32_t k) const {
  const LogicalLine& line = structure_.Lines[k];
  const std::vector<Token>& toks = lexed_.Tokens;
  uint32_t b = line.Last - 1;
  if (b == line.First || toks[b].S != Sym::LBrace ||
      structure_.Info[b].R != Role::BlockOpen ||
      toks[b].Line <= toks[b - 1].EndLine ||
      (b + 1 < toks.size() && toks[b + 1].Line == toks[b].Line) ||
      keptAsWritten(line))
    return -1;
  std::vector<LayoutToken> layout = layoutOf(line);
  const LayoutToken& brace = layout.back();
  if (brace.Index != b || !brace.MustBreak || !brace.BreakToIndent) return -1;
  return toks[b].Line;
}

// A wrapped opening brace that changed while the head before it did not is
// re-indented alone: the head is code of its own, left as written, as any
// line a change did not touch.
void Formatter::splitAtWrappedBraces() {
  std::vector<Cluster> split;
  split.reserve(clusters_.size());
  for (const Cluster& c : clusters_) {
    int64_t braceLine = -1;
    if (c.LastLine > c.FirstLine && changed_[c.LastLine])
      braceLine = wrappedBraceLine(c.LastLogical - 1);
    if (braceLine != static_cast<int64_t>(c.LastLine) ||
        std::find(changed_.begin() + c.FirstLine,
                  changed_.begin() + c.LastLine, true) !=
            changed_.begin() + c.LastLine) {
      split.push_back(c);
      continue;
    }
    Cluster head = c;
    head.LastLine = c.LastLine - 1;
    split.push_back(head);
    Cluster brace = c;
    brace.FirstLine = c.LastLine;
    brace.FirstLogical = c.LastLogical - 1;
    brace.BraceOnly = true;
    split.push_back(brace);
  }
  clusters_ = std::move(split);
}

// Every line the formatter writes ends alike, in a file of mixed endings
// too, so that formatting its output again changes nothing.
std::string_view Formatter::chooseNewline() const {
  using LE = FormatStyle::LineEndingStyle;
  switch (style_.LineEnding) {
    case LE::LF:
      return "\n";
    case LE::CRLF:
      return "\r\n";
    case LE::DeriveLF:
      return lines_.CRLFLines > lines_.LFLines ? "\r\n" : "\n";
    case LE::DeriveCRLF:
      return lines_.LFLines > lines_.CRLFLines ? "\n" : "\r\n";
  }
  return "\n";
}

// The loop macros of ForEachMacros followed by '(' are read as 'for', so
// that their heads and bodies are laid out as a for loop's.
void Formatter::markLoopMacros() {
  if (style_.ForEachMacros.empty()) return;
  std::vector<Token>& toks = lexed_.Tokens;
  for (size_t k = 0; k + 1 < toks.size(); ++k) {
    Token& t = toks[k];
    if (t.Kind != TokenKind::Identifier || t.S != Sym::None || t.InDirective)
      continue;
    size_t next = k + 1;
    while (next < toks.size() && isComment(toks[next])) ++next;
    if (next == toks.size() || toks[next].S != Sym::LParen) continue;
    std::string_view name = code_.substr(t.Offset, t.Length);
    for (const std::string& macro : style_.ForEachMacros) {
      if (name == macro) {
        t.S = Sym::KwFor;
        break;
      }
    }
  }
}

// Lexes the code and settles what the writing relies on: the lines, which
// of them changed or stay frozen, the structure and its clusters.
bool Formatter::analyze(const std::vector<tooling::ChangedRange>& ranges) {
  lexed_ = lexCpp(code_);
  if (!lexed_.Ok) return false;
  markLoopMacros();
  if (style_.DerivePointerAlignment)
    style_.PointerAlignment =
        derivePointerAlignment(lexed_.Tokens, style_.PointerAlignment);
  lines_ = splitLines(code_);
  if (lines_.size() == 0) return false;
  {
    const std::vector<Token>& toks = lexed_.Tokens;
    firstTokenAt_.assign(lines_.size() + 1, 0);
    size_t k = 0;
    for (uint32_t l = 0; l < firstTokenAt_.size(); ++l) {
      while (k < toks.size() && toks[k].Line < l) ++k;
      firstTokenAt_[l] = static_cast<uint32_t>(k);
    }
  }
  if (style_.IndentPPDirectives != FormatStyle::PPDirectiveIndentStyle::None)
    directiveDepths_ = directiveDepths(code_, lexed_.Tokens);
  newline_ = chooseNewline();
  changed_ = changedLines(lines_, ranges, code_.size());
  frozen_ = frozenLines(code_, lexed_.Tokens, lines_.size());
  structure_ = analyzeStructure(code_, lexed_.Tokens, style_);
  buildClusters();
  return true;
}

// Expanding a body makes new lines, which may hold bodies of their own;
// each round expands the outermost ones that are still too long.
void Formatter::settleExpansions() {
  std::vector<bool> expand;
  bool settled = false;
  for (int round = 0; round < kExpansionRounds; ++round) {
    if (!chooseExpansions(&expand)) {
      settled = true;
      break;
    }
    structure_ = analyzeStructure(code_, lexed_.Tokens, style_, expand);
    buildClusters();
  }
  // The layouts the last round made hold for the structure it looked at.
  if (!settled) layouts_.clear();
}

// A sorted using-declaration block at line l, when SortUsingDeclarations
// applies and one of its lines changed; sets *next past it.
bool Formatter::writeUsingBlock(uint32_t l, uint32_t* next, std::string* out,
                                std::vector<bool>* written) {
  uint32_t blockEnd = 0;
  if (style_.SortUsingDeclarations && !usingNameOf(l).empty()) {
    blockEnd = l;
    while (!usingNameOf(blockEnd + 1).empty()) ++blockEnd;
    bool anyChanged = false;
    for (uint32_t k = l; k <= blockEnd; ++k)
      anyChanged = anyChanged || clusters_[clusterOf_[k]].Reformat;
    if (anyChanged && blockEnd > l) {
      sortUsingBlock(l, blockEnd, out, written);
      *next = blockEnd + 1;
      return true;
    }
  }
  return false;
}

// A sorted include block at line l, when SortIncludes applies and one of its
// lines changed with none frozen; sets *next past it. *firstIncludeBlock
// tells whether this is the file's first block, and is cleared by any block.
bool Formatter::writeIncludeBlock(uint32_t l, bool* firstIncludeBlock,
                                  uint32_t* next, std::string* out) {
  uint32_t blockEnd = 0;
  if (style_.SortIncludes && includeBlockAt(l, &blockEnd)) {
    std::string_view mainOf = *firstIncludeBlock ? fileName_ : std::string_view();
    *firstIncludeBlock = false;
    bool anyChanged = false;
    bool anyFrozen = false;
    std::vector<std::string_view> block;
    // The lines re-indented, when IndentPPDirectives asks for it.
    std::vector<std::string> indented;
    indented.reserve(blockEnd - l + 1);
    for (uint32_t k = l; k <= blockEnd; ++k) {
      anyChanged = anyChanged || changed_[k];
      anyFrozen = anyFrozen || frozen_[k];
      if (clusterOf_[k] < 0) continue;  // an empty line Merge takes out
      std::string_view text = lineText(k);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
      if (!directiveDepths_.empty()) {
        uint32_t hash = firstTokenOfLine(k);
        if (hash < lexed_.Tokens.size() && directiveDepths_[hash] >= 0) {
          indented.emplace_back();
          appendIndentedDirective(
              code_, lexed_.Tokens, hash,
              static_cast<uint32_t>(text.data() + text.size() - code_.data()),
              directiveDepths_[hash], style_, &indented.back());
          text = indented.back();
        }
      }
      block.push_back(text);
    }
    if (anyChanged && !anyFrozen) {
      std::vector<int> groups;
      std::vector<std::string_view> sorted =
          sortIncludeBlock(block, mainOf, style_, &groups);
      bool regroup =
          style_.IncludeBlocks == FormatStyle::IncludeBlocksStyle::Regroup;
      for (size_t k = 0; k < sorted.size(); ++k) {
        if (regroup && k > 0 && groups[k] != groups[k - 1])
          out->append(newline_);
        out->append(sorted[k]);
        // The block's last line keeps its lack of an ending.
        out->append(k + 1 == sorted.size() ? rewrittenTerminator(blockEnd)
                                           : newline_);
      }
      *next = blockEnd + 1;
      return true;
    }
  }
  return false;
}

// The cluster that starts at line l, reformatted or as written; returns the
// line after it.
uint32_t Formatter::writeCluster(uint32_t l, std::string* out) {
  const Cluster& c = clusters_[clusterOf_[l]];
  if (c.Reformat) {
    formatCluster(c, out);
    out->append(rewrittenTerminator(c.LastLine));
  } else {
    out->append(code_.substr(lines_.Start[c.FirstLine],
                             lines_.Next[c.LastLine] - lines_.Start[c.FirstLine]));
  }
  return c.LastLine + 1;
}

// The run of blank lines that starts at line l; returns the line after it.
uint32_t Formatter::writeBlankRun(uint32_t l, std::string* out,
                                  bool* rewrote) {
  const uint32_t count = static_cast<uint32_t>(lines_.size());
  uint32_t end = l;
  bool anyChanged = false;
  bool anyFrozen = false;
  while (end < count && clusterOf_[end] < 0) {
    anyChanged = anyChanged || changed_[end];
    anyFrozen = anyFrozen || frozen_[end];
    ++end;
  }
  *rewrote = anyChanged && !anyFrozen;
  if (*rewrote) {
    uint32_t keep = std::min<uint32_t>(end - l, style_.MaxEmptyLinesToKeep);
    if ((l == 0 && !style_.KeepEmptyLinesAtStartOfFile) ||
        (end == count && !style_.KeepEmptyLinesAtEndOfFile))
      keep = 0;
    if (!style_.KeepEmptyLinesAtTheStartOfBlocks && opensBlockBefore(l))
      keep = 0;
    if (closesBlockAt(end)) keep = 0;
    for (uint32_t k = 0; k < keep; ++k) out->append(newline_);
  } else {
    out->append(code_.substr(lines_.Start[l],
                             lines_.Next[end - 1] - lines_.Start[l]));
  }
  return end;
}

bool Formatter::run(const std::vector<tooling::ChangedRange>& ranges,
                    std::string* out, std::vector<bool>* written) {
  if (!analyze(ranges)) return false;
  settleExpansions();

  out->clear();
  out->reserve(code_.size() + code_.size() / 8);
  uint32_t l = 0;
  const uint32_t count = static_cast<uint32_t>(lines_.size());
  // A file's main header is one of its first include block: in a later
  // block the same header sorts with the others, after what it needs.
  bool firstIncludeBlock = true;
  // The output lines a step wrote: those it ended, and an unended last one.
  size_t flagged = 0;
  bool lastWrote = false;
  auto flagStep = [&](bool wrote) {
    if (!written) return;
    if (out->size() > flagged) lastWrote = wrote;
    for (size_t i = flagged; i < out->size(); ++i) {
      if ((*out)[i] == '\n') written->push_back(wrote);
    }
    flagged = out->size();
  };
  if (written) written->clear();
  while (l < count) {
    uint32_t next = 0;
    if (writeUsingBlock(l, &next, out, written)) {
      flagged = out->size();
      l = next;
      continue;
    }
    if (writeIncludeBlock(l, &firstIncludeBlock, &next, out)) {
      flagStep(true);
      l = next;
      continue;
    }
    if (clusterOf_[l] >= 0) {
      bool wrote = clusters_[clusterOf_[l]].Reformat;
      l = writeCluster(l, out);
      flagStep(wrote);
    } else {
      bool wrote = false;
      l = writeBlankRun(l, out, &wrote);
      flagStep(wrote);
    }
  }
  if (written && !out->empty() && out->back() != '\n' &&
      written->size() ==
          static_cast<size_t>(std::count(out->begin(), out->end(), '\n')))
    written->push_back(lastWrote);
  // Declared names first: the assignments after them then line up in the
  // columns the names left.
  alignMacroValues(out, true);
  alignMacroValues(out, false);
  alignTrailingComments(out);
  return true;
}

}  // namespace

bool isCOrCppFile(std::string_view fileName) {
  size_t slash = fileName.find_last_of('/');
  std::string_view base =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(base.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kExtensions[] = {
      "c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx", "h++",
      "inc", "ipp", "tpp"};
  for (const char* e : kExtensions) {
    if (ext == e) return true;
  }
  return false;
}

std::string reformatChangedLines(
    std::string_view code, const std::vector<tooling::ChangedRange>& ranges,
    const FormatStyle& style, std::string_view fileName) {
  return reformatChangedLines(code, ranges, style, fileName, nullptr);
}

std::string reformatChangedLines(
    std::string_view code, const std::vector<tooling::ChangedRange>& ranges,
    const FormatStyle& style, std::string_view fileName,
    std::vector<bool>* written) {
  auto unchanged = [&] {
    if (written) {
      size_t lines = static_cast<size_t>(std::count(code.begin(), code.end(), '\n'));
      if (!code.empty() && code.back() != '\n') ++lines;
      written->assign(lines, false);
    }
    return std::string(code);
  };
  if (style.DisableFormat || ranges.empty() || !isCOrCppFile(fileName))
    return unchanged();
  Formatter formatter(code, style, fileName);
  std::string out;
  if (!formatter.run(ranges, &out, written)) return unchanged();
  return out;
}

}  // namespace quarn::format
