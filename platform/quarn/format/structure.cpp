#include "platform/quarn/format/structure.h"

#include <regex.h>

#include <algorithm>

namespace quarn::format {

namespace {

bool isOpener(Sym s) {
  return s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace;
}
bool isCloser(Sym s) {
  return s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace;
}
Sym closerOf(Sym s) {
  return s == Sym::LParen ? Sym::RParen
         : s == Sym::LSquare ? Sym::RSquare
                             : Sym::RBrace;
}

// By token: code under "#if 0" or "#if false", or under a conditional nested
// there, which no build compiles. Directive lines themselves are not marked.
// Empty when there is none.
// Whether the directive whose '#' is token `hash` reads "#if 0" or
// "#if false", the literal alone.
bool neverCompiled(std::string_view code, const std::vector<Token>& tokens,
                   size_t hash) {
  const size_t n = tokens.size();
  auto inside = [&](size_t k) {
    return k < n && tokens[k].InDirective && !tokens[k].DirectiveStart;
  };
  auto word = [&](size_t k) {
    return code.substr(tokens[k].Offset, tokens[k].Length);
  };
  size_t k = hash + 2;
  if (!inside(hash + 1) || word(hash + 1) != "if" || !inside(k) ||
      (word(k) != "0" && word(k) != "false"))
    return false;
  for (++k; inside(k); ++k) {
    if (!isComment(tokens[k])) return false;
  }
  return true;
}

std::vector<bool> deadCode(std::string_view code,
                           const std::vector<Token>& tokens) {
  std::vector<bool> dead;
  std::vector<bool> branches;  // per open conditional: its branch is dead
  size_t deadBranches = 0;
  const size_t n = tokens.size();
  auto word = [&](size_t k) {
    return code.substr(tokens[k].Offset, tokens[k].Length);
  };
  for (size_t i = 0; i < n; ++i) {
    const Token& t = tokens[i];
    if (!t.InDirective) {
      if (deadBranches > 0) {
        if (dead.empty()) dead.assign(n, false);
        dead[i] = true;
      }
      continue;
    }
    if (!t.DirectiveStart || i + 1 >= n || !tokens[i + 1].InDirective ||
        tokens[i + 1].DirectiveStart)
      continue;
    std::string_view name = word(i + 1);
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      bool never = neverCompiled(code, tokens, i);
      branches.push_back(never);
      deadBranches += never;
    } else if ((name == "else" || name == "elif" || name == "elifdef" ||
                name == "elifndef") &&
               !branches.empty()) {
      deadBranches -= branches.back();
      branches.back() = false;
    } else if (name == "endif" && !branches.empty()) {
      deadBranches -= branches.back();
      branches.pop_back();
    }
  }
  return dead;
}

// Pairs brackets outside preprocessor lines, comments and dead code. A
// closer that does not fit the innermost opener stays unmatched; so does an
// opener left open.
std::vector<int32_t> matchBrackets(const std::vector<Token>& tokens,
                                   const std::vector<bool>& dead) {
  std::vector<int32_t> match(tokens.size(), -1);
  std::vector<uint32_t> stack;
  for (uint32_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.InDirective || t.Kind != TokenKind::Punctuator) continue;
    if (!dead.empty() && dead[i]) continue;
    if (isOpener(t.S)) {
      stack.push_back(i);
    } else if (isCloser(t.S) && !stack.empty() &&
               closerOf(tokens[stack.back()].S) == t.S) {
      match[i] = static_cast<int32_t>(stack.back());
      match[stack.back()] = static_cast<int32_t>(i);
      stack.pop_back();
    }
  }
  return match;
}

// Tokens before an opening brace that make it an initialiser, not a block.
bool leadsExpression(Sym s) {
  switch (s) {
    case Sym::Equal: case Sym::KwReturn: case Sym::Comma: case Sym::LParen:
    case Sym::LSquare: case Sym::LBrace: case Sym::Question: case Sym::Colon:
    case Sym::PlusEqual: case Sym::MinusEqual: case Sym::StarEqual:
    case Sym::SlashEqual: case Sym::PipeEqual: case Sym::AmpEqual:
    case Sym::EqualEqual: case Sym::ExclaimEqual: case Sym::Less:
    case Sym::Plus: case Sym::Minus: case Sym::PipePipe: case Sym::AmpAmp:
    case Sym::KwThrow: case Sym::KwCoReturn: case Sym::KwCoYield:
      return true;
    default:
      return false;
  }
}

// Tokens that may stand between a parameter list and its body.
bool qualifiesFunction(Sym s) {
  switch (s) {
    case Sym::KwConst: case Sym::KwNoexcept: case Sym::KwOverride:
    case Sym::KwFinal: case Sym::KwMutable: case Sym::KwVolatile:
    case Sym::Amp: case Sym::AmpAmp:
      return true;
    default:
      return false;
  }
}

bool isMacroName(std::string_view text) {
  if (text.size() < 2) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// The style's MacroBlockBegin and MacroBlockEnd, compiled once: macros that
// open and close an indented block like braces.
class MacroBlocks {
 public:
  explicit MacroBlocks(const FormatStyle& style) {
    compile(style.MacroBlockBegin, &begin_, &hasBegin_);
    compile(style.MacroBlockEnd, &end_, &hasEnd_);
  }
  ~MacroBlocks() {
    if (hasBegin_) regfree(&begin_);
    if (hasEnd_) regfree(&end_);
  }
  MacroBlocks(const MacroBlocks&) = delete;
  MacroBlocks& operator=(const MacroBlocks&) = delete;

  // Whether the token is a name that the begin (or end) pattern matches.
  bool matches(const Token& t, std::string_view name, bool begin) const {
    bool has = begin ? hasBegin_ : hasEnd_;
    if (!has || t.Kind != TokenKind::Identifier || t.S != Sym::None)
      return false;
    std::string text(name);
    return regexec(begin ? &begin_ : &end_, text.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  static void compile(const std::string& pattern, regex_t* regex, bool* ok) {
    *ok = !pattern.empty() &&
          regcomp(regex, pattern.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
  }
  regex_t begin_;
  regex_t end_;
  bool hasBegin_ = false;
  bool hasEnd_ = false;
};

class Walker {
 public:
  Walker(std::string_view code, const std::vector<Token>& tokens,
         const FormatStyle& style, const std::vector<bool>& expand,
         Structure& out)
      : code_(code), toks_(tokens), style_(style), expand_(expand),
        out_(out), n_(static_cast<uint32_t>(tokens.size())),
        deepest_(deepestIndent(style)), macroBlocks_(style) {}

  void run();

 private:
  void findCompactNamespaces();
  // Whether the namespace whose '{' is `brace` opens right after a
  // compacted namespace's '{'.
  bool compactOuterOf(uint32_t brace) const {
    if (compactOuter_.empty()) return false;
    uint32_t k = brace;
    while (k > 0 && toks_[k].S != Sym::KwNamespace) --k;
    return k > 0 && toks_[k - 1].S == Sym::LBrace && compactOuter_[k - 1];
  }
  // The '}' of a compacted namespace that follows on the line of the one
  // it holds, or n_.
  uint32_t compactClose_ = UINT32_MAX;
  // For CompactNamespaces, by token: the '{' of a namespace whose body is
  // a single namespace, which opens on its line ("namespace a { namespace
  // b {") and closes on the line of its closing brace ("}}").
  std::vector<bool> compactOuter_;
  struct Block {
    BlockKind Kind = BlockKind::None;
    unsigned HeadIndent = 0;
    unsigned Indent = 0;       // of the statements inside
    unsigned LabelIndent = 0;  // of case labels (switch blocks)
    int SavedDepth = 0;        // bracket depth the closing line resumes at
    bool Virtual = false;      // the unbraced body of a control statement
    bool DoBlock = false;
    bool Macro = false;        // opened by a MacroBlockBegin macro
    bool Compact = false;      // opened on its enclosing namespace's line
    int32_t Anchor = -1;       // the enclosing lambda's '['
    unsigned AnchorBase = 0;   // the indent its line was given here
  };

  std::string_view text(uint32_t i) const {
    return code_.substr(toks_[i].Offset, toks_[i].Length);
  }
  // Next token of the same code (not a comment, not a directive), or n_.
  uint32_t nextCode(uint32_t i) const {
    while (i < n_ && isComment(toks_[i])) ++i;
    if (i < n_ && toks_[i].InDirective) return n_;
    return i;
  }
  // Previous token that is not a comment, or i itself when there is none.
  uint32_t prevCode(uint32_t i) const {
    for (uint32_t k = i; k > 0;) {
      --k;
      if (!isComment(toks_[k])) return k;
    }
    return i;
  }
  Sym symAt(uint32_t i) const { return i < n_ ? toks_[i].S : Sym::None; }
  bool expanded(uint32_t i) const { return i < expand_.size() && expand_[i]; }

  unsigned contentIndent() const {
    return blocks_.empty() ? 0 : blocks_.back().Indent;
  }
  // A comment on lines of its own goes with what follows it. Before a case
  // label it takes the label's column only when written there (or where
  // the style puts labels: a label left as written must not move a comment
  // that was put there) with no blank line between, else it stands with the
  // statements, of the case before. Before a preprocessor directive, which stands outside the
  // code's indentation, it keeps its own column, as it may speak of the
  // directive or of the code around it.
  unsigned standaloneCommentIndent(uint32_t i) const {
    uint32_t after = i + 1;
    while (after < n_ && isComment(toks_[after])) ++after;
    if (after < n_ && toks_[after].InDirective)
      return writtenColumn(code_, toks_[i], style_.TabWidth);
    const Block* real = innermostReal();
    uint32_t next = nextCode(i + 1);
    if (real && real->Kind == BlockKind::Switch && next < n_ &&
        !toks_[next].InDirective &&
        (toks_[next].S == Sym::KwCase ||
         (toks_[next].S == Sym::KwDefault &&
          symAt(nextCode(next + 1)) == Sym::Colon)) &&
        toks_[next].NewlinesBefore < 2) {
      unsigned column = writtenColumn(code_, toks_[i], style_.TabWidth);
      if (column == writtenColumn(code_, toks_[next], style_.TabWidth) ||
          column == real->LabelIndent)
        return real->LabelIndent;
    }
    return contentIndent();
  }
  // Qt's section words: "signals:" alone, "public slots:" after an access
  // keyword; they label a class's members as access specifiers do.
  bool isQtSectionWord(uint32_t k, bool alone) const {
    if (k >= n_ || toks_[k].Kind != TokenKind::Identifier) return false;
    std::string_view word = text(k);
    return alone ? (word == "signals" || word == "Q_SIGNALS")
                 : (word == "slots" || word == "Q_SLOTS");
  }
  const Block* innermostReal() const {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
      if (!it->Virtual) return &*it;
    }
    return nullptr;
  }
  void popVirtual() {
    while (!blocks_.empty() && blocks_.back().Virtual) blocks_.pop_back();
  }
  // `indent` moved right by `by`, but no deeper than the deepest.
  unsigned deeper(unsigned indent, unsigned by) const {
    return indent >= deepest_ || by >= deepest_ - indent ? deepest_
                                                         : indent + by;
  }
  void pushVirtual() { pushUnbraced(BlockKind::Control, /*macro=*/false); }
  // A block one level in without braces of its own: a control statement's
  // unbraced body, or the lines a MacroBlockBegin macro opens.
  void pushUnbraced(BlockKind kind, bool macro) {
    Block b;
    b.Kind = kind;
    b.HeadIndent = indent_;
    b.Indent = deeper(indent_, style_.IndentWidth);
    b.Virtual = !macro;
    b.Macro = macro;
    inheritAnchor(&b);
    blocks_.push_back(b);
  }

  void inheritAnchor(Block* b) const {
    if (blocks_.empty()) return;
    b->Anchor = blocks_.back().Anchor;
    b->AnchorBase = blocks_.back().AnchorBase;
  }
  int32_t lambdaIntroducer(uint32_t brace) const;
  bool holdsStatements(uint32_t brace) const { return statementsIn(brace) > 0; }
  int statementsIn(uint32_t brace) const;
  bool holdsOneStatement(uint32_t brace) const;
  bool hasTrailingReturnType(uint32_t brace) const;

  // Each branch of #if ... #else ... #endif starts from the nesting at the
  // #if (and in a statement the #if cut, if it did); after #endif the first
  // branch's nesting goes on, unless that branch is dead code, which nests
  // nothing: then the second's does.
  void conditional(std::string_view directive, uint32_t hash) {
    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
      branches_.push_back({blocks_, {}, false,
                           neverCompiled(code_, toks_, hash), interrupted_});
    } else if ((directive == "else" || directive == "elif" ||
                directive == "elifdef" || directive == "elifndef") &&
               !branches_.empty()) {
      Branch& b = branches_.back();
      if (b.Dead) {
        b.Dead = false;
      } else if (!b.Ended) {
        b.FirstEnd = blocks_;
        b.Ended = true;
      }
      blocks_ = b.AtIf;
      // A statement the #if cut goes on in each branch.
      interrupted_ = interrupted_ || b.Interrupted;
    } else if (directive == "endif" && !branches_.empty()) {
      if (branches_.back().Ended) blocks_ = std::move(branches_.back().FirstEnd);
      branches_.pop_back();
    }
  }

  void beginLine(uint32_t i);
  void endLine(uint32_t end);
  void pushLine(uint32_t first, uint32_t last, unsigned indent, bool directive);
  void decideLine(uint32_t i);
  void step(uint32_t i);
  void closeParen(uint32_t i);
  void closeBrace(uint32_t i);
  void colon(uint32_t i);
  // Whether token `i` is a plain identifier spelled like a macro's name
  // (capitals, digits and '_').
  bool isMacroCall(uint32_t i) const;
  // Whether token `i` names one of the style's StatementMacros.
  bool isStatementMacro(uint32_t i) const;
  // Whether the next code after token `i` starts a later line with a name,
  // a '}' or an attribute, as after a statement.
  bool nextLineFollows(uint32_t i) const;
  bool returnTypeBeforeName(uint32_t i) const;
  void openBrace(uint32_t i);
  void closeBraceLine(uint32_t i);
  void afterControlHead(uint32_t i);
  int32_t templateClose(uint32_t less) const;
  void pushBlock(BlockKind kind, uint32_t brace);
  bool bodyMayStayOnHeadLine(uint32_t i, uint32_t j) const;
  bool caseStatementStays(uint32_t i, uint32_t j) const;
  bool shortFunctionStays(bool empty) const;
  bool shortLambdaStays(bool empty) const;
  bool namesTypeInExpression(uint32_t name) const;
  bool refQualifier(uint32_t amp) const;

  std::string_view code_;
  const std::vector<Token>& toks_;
  const FormatStyle& style_;
  const std::vector<bool>& expand_;
  Structure& out_;
  const uint32_t n_;
  const unsigned deepest_;
  std::vector<Block> blocks_;
  struct Branch {
    std::vector<Block> AtIf;
    std::vector<Block> FirstEnd;
    bool Ended = false;
    bool Dead = false;  // the branch being read is dead code
    bool Interrupted = false;  // the #if cut a statement
  };
  std::vector<Branch> branches_;
  std::vector<bool> dead_;  // by token, as deadCode finds it

  // The logical line being built.
  bool open_ = false;
  bool decided_ = false;
  uint32_t start_ = 0;
  uint32_t firstCode_ = 0;
  unsigned indent_ = 0;
  int depth_ = 0;
  bool labelLine_ = false;
  // The line being read starts with a MacroBlockBegin macro.
  bool macroBlockBegins_ = false;
  MacroBlocks macroBlocks_;
  BlockKind headKind_ = BlockKind::None;  // class, enum, namespace, extern
  Sym control_ = Sym::None;
  bool controlPending_ = false;
  bool sawParenClose_ = false;
  bool sawEqual_ = false;
  bool inTemplateHeader_ = false;  // between a template header's '<' and '>'
  bool isReturn_ = false;
  bool inCtorInit_ = false;
  int questions_ = 0;
  bool endsAfterBody_ = false;
  bool skipNext_ = false;
  BlockKind lineContext_ = BlockKind::None;
  int32_t lineAnchor_ = -1;
  unsigned lineAnchorBase_ = 0;
  // A directive cut the current statement; its lines are left as they are.
  bool interrupted_ = false;
};

// The '{' of "namespace name {" at `k`, or n_: a name of identifiers and
// "::", no comment or directive in the way.
static uint32_t namespaceBrace(const std::vector<Token>& toks, uint32_t k,
                               uint32_t n) {
  if (k >= n || toks[k].S != Sym::KwNamespace || toks[k].InDirective) return n;
  for (++k; k < n; ++k) {
    const Token& t = toks[k];
    if (t.InDirective || isComment(t)) return n;
    if (t.S == Sym::LBrace) return k;
    if (t.S != Sym::ColonColon &&
        !(t.Kind == TokenKind::Identifier && t.S == Sym::None))
      return n;
  }
  return n;
}

void Walker::findCompactNamespaces() {
  compactOuter_.assign(n_, false);
  for (uint32_t k = 0; k < n_; ++k) {
    uint32_t open = namespaceBrace(toks_, k, n_);
    if (open == n_) continue;
    uint32_t inner = namespaceBrace(toks_, open + 1, n_);
    int32_t close = out_.Match[open];
    if (inner == n_ || close < 0) continue;
    int32_t innerClose = out_.Match[inner];
    compactOuter_[open] = innerClose >= 0 && innerClose + 1 == close;
  }
}

void Walker::run() {
  dead_ = deadCode(code_, toks_);
  out_.Match = matchBrackets(toks_, dead_);
  out_.Info.assign(n_, TokenInfo());
  // Where namespace braces stand on lines of their own, nothing joins.
  if (style_.CompactNamespaces && !braceWrappingOf(style_).AfterNamespace)
    findCompactNamespaces();
  out_.Lines.reserve(n_ / 6 + 4);
  uint32_t i = 0;
  while (i < n_) {
    const Token& t = toks_[i];
    if (t.InDirective) {
      // A directive inside a statement: the statement keeps its layout.
      if (open_) {
        interrupted_ = true;
        endLine(i);
      }
      uint32_t j = i + 1;
      while (j < n_ && toks_[j].InDirective && !toks_[j].DirectiveStart) ++j;
      pushLine(i, j, 0, true);
      if (t.DirectiveStart && i + 1 < j) conditional(text(i + 1), i);
      i = j;
      continue;
    }
    if (!dead_.empty() && dead_[i]) {
      // Dead code stays as written, one frozen line up to the next
      // directive; it neither opens nor closes anything.
      if (open_) {
        interrupted_ = true;
        endLine(i);
      }
      uint32_t j = i + 1;
      while (j < n_ && dead_[j]) ++j;
      bool interrupted = interrupted_;
      pushLine(i, j, 0, false);
      out_.Lines.back().Frozen = true;
      interrupted_ = interrupted;
      i = j;
      continue;
    }
    // Comments on lines of their own after an enum's last enumerator stand
    // with the enumerators, not under the one before.
    if (isComment(t) && open_ && t.NewlinesBefore > 0 && depth_ == 0 &&
        decided_ && !blocks_.empty() && blocks_.back().Kind == BlockKind::Enum &&
        symAt(nextCode(i)) == Sym::RBrace)
      endLine(i);
    if (isComment(t) && !open_) {
      if (t.NewlinesBefore == 0 && !out_.Lines.empty() &&
          out_.Lines.back().Last == i && !out_.Lines.back().Directive) {
        out_.Lines.back().Last = i + 1;  // a trailing comment
        ++i;
        continue;
      }
      if (i + 1 >= n_ || toks_[i + 1].NewlinesBefore > 0 ||
          toks_[i + 1].InDirective) {
        pushLine(i, i + 1, standaloneCommentIndent(i), false);
        size_t count = out_.Lines.size();
        bool after = count >= 2 && out_.Lines[count - 2].ContinuesComment &&
                     out_.Lines[count - 2].First + 1 == i;
        // One written where the style indents it stands alone: a line
        // before it left as written must not make it follow that line's
        // comment once it was put there.
        out_.Lines.back().ContinuesComment =
            writtenColumn(code_, t, style_.TabWidth) !=
                out_.Lines.back().Indent &&
            continuesLineComment(code_, toks_, i, after, style_.TabWidth,
                                 style_.IndentWidth);
        ++i;
        continue;
      }
    }
    if (!open_) beginLine(i);
    if (!isComment(t) && !decided_) {
      decideLine(i);
    } else {
      step(i);
    }
    ++i;
    if (skipNext_) {
      skipNext_ = false;
      ++i;
    }
  }
  if (open_) endLine(n_);
}

void Walker::beginLine(uint32_t i) {
  open_ = true;
  decided_ = false;
  start_ = i;
  firstCode_ = i;
  indent_ = contentIndent();
  depth_ = 0;
  labelLine_ = false;
  headKind_ = BlockKind::None;
  control_ = Sym::None;
  controlPending_ = false;
  sawParenClose_ = false;
  sawEqual_ = false;
  inTemplateHeader_ = false;
  isReturn_ = false;
  inCtorInit_ = false;
  questions_ = 0;
  endsAfterBody_ = false;
  lineContext_ = BlockKind::None;
  lineAnchor_ = -1;
  lineAnchorBase_ = 0;
}

void Walker::endLine(uint32_t end) {
  if (!open_) return;
  if (end > start_) pushLine(start_, end, indent_, false);
  open_ = false;
  if (macroBlockBegins_) {
    // The lines up to the matching end macro are indented one level.
    macroBlockBegins_ = false;
    pushUnbraced(BlockKind::Plain, /*macro=*/true);
  }
  lineContext_ = BlockKind::None;
  lineAnchor_ = -1;
  lineAnchorBase_ = 0;
}

void Walker::pushLine(uint32_t first, uint32_t last, unsigned indent,
                      bool directive) {
  LogicalLine line;
  line.First = first;
  line.Last = last;
  line.Indent = indent;
  line.Directive = directive;
  if (!directive && first == start_) line.Around = lineContext_;
  if (lineContext_ != BlockKind::None && !directive && first == start_) {
    line.Context = lineContext_;
    line.Anchor = lineAnchor_;
    line.IndentDelta = static_cast<int>(indent) - static_cast<int>(lineAnchorBase_);
  } else {
    if (const Block* real = innermostReal()) line.Context = real->Kind;
    if (directive || first != start_) line.Around = line.Context;
    if (!blocks_.empty() && !directive) {
      line.Anchor = blocks_.back().Anchor;
      line.IndentDelta = static_cast<int>(indent) -
                         static_cast<int>(blocks_.back().AnchorBase);
    }
  }
  // A line that opens a lambda's body is not indented from its own '['.
  if (line.Anchor >= static_cast<int32_t>(first) &&
      line.Anchor < static_cast<int32_t>(last))
    line.Anchor = -1;
  if (line.Anchor < 0) line.IndentDelta = 0;
  // Unknown bytes, and a '#' outside a preprocessor line (which would open
  // one if a break came before it), stay where they are.
  for (uint32_t k = first; k < last; ++k) {
    const Token& t = toks_[k];
    if (t.Kind == TokenKind::Unknown ||
        (!directive && (t.S == Sym::Hash || t.S == Sym::HashHash)))
      line.Frozen = true;
  }
  if (interrupted_ && !directive) {
    line.Frozen = true;
    uint32_t k = last;
    while (k > first && isComment(toks_[k - 1])) --k;
    Sym end = k > first ? toks_[k - 1].S : Sym::None;
    if (k > first &&
        (end == Sym::Semi || end == Sym::LBrace || end == Sym::RBrace))
      interrupted_ = false;
  }
  out_.Lines.push_back(line);
}

int32_t Walker::templateClose(uint32_t less) const {
  int level = 0;
  for (uint32_t k = less; k < n_; ++k) {
    Sym s = toks_[k].S;
    if (toks_[k].InDirective) return -1;
    if (s == Sym::Less) {
      ++level;
    } else if (s == Sym::Greater) {
      if (--level == 0) return static_cast<int32_t>(k);
    } else if (s == Sym::GreaterGreater) {
      level -= 2;
      if (level <= 0) return static_cast<int32_t>(k);
    } else if (s == Sym::LParen || s == Sym::LSquare) {
      if (out_.Match[k] < 0) return -1;
      k = static_cast<uint32_t>(out_.Match[k]);
    } else if (s == Sym::Semi || s == Sym::LBrace || s == Sym::RBrace ||
               s == Sym::RParen) {
      return -1;
    }
  }
  return -1;
}

void Walker::decideLine(uint32_t i) {
  decided_ = true;
  firstCode_ = i;
  Sym s = toks_[i].S;
  int32_t m = out_.Match[i];
  if (s == Sym::RBrace &&
      !(m >= 0 && (out_.Info[m].R == Role::ListOpen ||
                   out_.Info[m].R == Role::BodyOpen))) {
    closeBraceLine(i);
    return;
  }
  if (macroBlocks_.matches(toks_[i], text(i), /*begin=*/false)) {
    popVirtual();
    if (!blocks_.empty() && blocks_.back().Macro) {
      indent_ = blocks_.back().HeadIndent;
      blocks_.pop_back();
    }
  } else if (macroBlocks_.matches(toks_[i], text(i), /*begin=*/true)) {
    macroBlockBegins_ = true;
  }
  const Block* real = innermostReal();
  uint32_t next = nextCode(i + 1);
  if ((s == Sym::KwCase ||
       (s == Sym::KwDefault && symAt(next) == Sym::Colon)) &&
      real && real->Kind == BlockKind::Switch) {
    popVirtual();
    indent_ = blocks_.back().LabelIndent;
    labelLine_ = true;
  } else if ((((s == Sym::KwPublic || s == Sym::KwPrivate ||
                s == Sym::KwProtected) &&
               (symAt(next) == Sym::Colon ||
                (isQtSectionWord(next, false) &&
                 symAt(nextCode(next + 1)) == Sym::Colon))) ||
              (isQtSectionWord(i, true) && symAt(next) == Sym::Colon)) &&
             real && real->Kind == BlockKind::Class) {
    popVirtual();
    // With IndentAccessModifiers the labels take a level of their own,
    // between the class and its members.
    int column = static_cast<int>(blocks_.back().Indent) +
                 (style_.IndentAccessModifiers
                      ? -static_cast<int>(style_.IndentWidth)
                      : style_.AccessModifierOffset);
    indent_ = std::min(static_cast<unsigned>(std::max(column, 0)), deepest_);
    labelLine_ = true;
  } else {
    indent_ = contentIndent();
    // A goto label: "name:" at the start of a statement inside a body.
    if (toks_[i].Kind == TokenKind::Identifier && s == Sym::None &&
        symAt(next) == Sym::Colon && real &&
        (real->Kind == BlockKind::Function || real->Kind == BlockKind::Control ||
         real->Kind == BlockKind::Plain || real->Kind == BlockKind::Lambda ||
         real->Kind == BlockKind::Switch)) {
      // Labels stand one level left of the statements around them, or
      // at the left margin (IndentGotoLabels off).
      labelLine_ = true;
      indent_ = style_.IndentGotoLabels && indent_ > style_.IndentWidth
                    ? indent_ - style_.IndentWidth
                    : 0;
    }
  }
  if (const Block* ctx = innermostReal()) lineContext_ = ctx->Kind;
  if (!blocks_.empty()) {
    lineAnchor_ = blocks_.back().Anchor;
    lineAnchorBase_ = blocks_.back().AnchorBase;
  }

  // What the line declares: skip a template header, attributes and
  // specifiers that may precede class, enum or namespace.
  uint32_t k = i;
  while (k < n_) {
    Sym ks = toks_[k].S;
    if (ks == Sym::KwTemplate && symAt(k + 1) == Sym::Less) {
      int32_t close = templateClose(k + 1);
      if (close < 0) break;
      out_.Info[k + 1].R = Role::TemplateOpen;
      out_.Info[close].R = Role::TemplateClose;
      uint32_t after = nextCode(static_cast<uint32_t>(close) + 1);
      if (after < n_ && k == i) out_.Info[after].MustBreakBefore = true;
      k = static_cast<uint32_t>(close) + 1;
    } else if (ks == Sym::LSquare && symAt(k + 1) == Sym::LSquare &&
               out_.Match[k] >= 0) {
      k = static_cast<uint32_t>(out_.Match[k]) + 1;
    } else if (ks == Sym::KwTypedef || ks == Sym::KwExport ||
               ks == Sym::KwInline || ks == Sym::KwStatic ||
               ks == Sym::KwConst || ks == Sym::KwConstexpr ||
               ks == Sym::KwVolatile ||
               (ks == Sym::KwExtern && k + 1 < n_ &&
                toks_[k + 1].Kind != TokenKind::String) ||
               isComment(toks_[k])) {
      ++k;
    } else {
      break;
    }
  }
  Sym head = symAt(k);
  if (head == Sym::KwClass || head == Sym::KwStruct || head == Sym::KwUnion) {
    headKind_ = BlockKind::Class;
  } else if (head == Sym::KwEnum) {
    headKind_ = BlockKind::Enum;
  } else if (head == Sym::KwNamespace) {
    headKind_ = BlockKind::Namespace;
  } else if (head == Sym::KwExtern && k + 1 < n_ &&
             toks_[k + 1].Kind == TokenKind::String) {
    headKind_ = BlockKind::Extern;
  }
  if (s == Sym::KwReturn) isReturn_ = true;
  step(i);
}

void Walker::closeBraceLine(uint32_t i) {
  popVirtual();
  BlockKind closed = BlockKind::None;
  bool closedDo = false;
  bool closedCompact = false;
  if (!blocks_.empty()) {
    Block b = blocks_.back();
    blocks_.pop_back();
    const Block* outer = innermostReal();
    lineContext_ = outer ? outer->Kind : BlockKind::None;
    lineAnchor_ = b.Anchor;
    lineAnchorBase_ = b.AnchorBase;
    indent_ = b.HeadIndent;
    depth_ = b.SavedDepth;
    closed = b.Kind;
    closedDo = b.DoBlock;
    closedCompact = b.Compact;
  } else {
    indent_ = 0;
  }
  out_.Info[i].R = Role::BlockClose;
  if (closedCompact && i + 1 < n_ && toks_[i + 1].S == Sym::RBrace) {
    compactClose_ = i + 1;  // "}}" closes both on one line
    return;
  }
  uint32_t j = nextCode(i + 1);
  if (j < n_) {
    Sym ns = toks_[j].S;
    bool attaches =
        ns == Sym::Semi || ns == Sym::Comma || ns == Sym::RParen ||
        ns == Sym::RSquare || ns == Sym::KwElse || ns == Sym::KwCatch ||
        (ns == Sym::KwWhile && closedDo) ||
        // A lambda called where it is defined: }();
        (closed == BlockKind::Lambda && ns == Sym::LParen) ||
        // A lambda that ends a braced list: }};
        (closed == BlockKind::Lambda && ns == Sym::RBrace &&
         out_.Match[j] >= 0 &&
         out_.Info[static_cast<uint32_t>(out_.Match[j])].R == Role::ListOpen) ||
        ((closed == BlockKind::Class || closed == BlockKind::Enum) &&
         (toks_[j].Kind == TokenKind::Identifier || ns == Sym::Star ||
          ns == Sym::Amp));
    if (attaches) return;
  }
  endLine(i + 1);
  popVirtual();
}

// Whether `brace` follows a lambda's trailing return type: ") -> T {".
bool Walker::hasTrailingReturnType(uint32_t brace) const {
  int64_t k = static_cast<int64_t>(brace) - 1;
  for (int steps = 0; k > static_cast<int64_t>(start_) && steps < 24;
       --k, ++steps) {
    Sym s = toks_[k].S;
    if (s == Sym::Arrow) return toks_[k - 1].S == Sym::RParen &&
                                lambdaIntroducer(brace) >= 0;
    if (s == Sym::LBrace || s == Sym::RBrace || s == Sym::Semi ||
        s == Sym::LParen || s == Sym::RParen || s == Sym::Comma)
      return false;
  }
  return false;
}

// The '[' that starts the lambda whose body `brace` opens, or -1.
// How many statements the braces at `brace` hold directly (their ';' and
// their control statements), counted up to two.
int Walker::statementsIn(uint32_t brace) const {
  int32_t close = out_.Match[brace];
  if (close < 0) return 0;
  int count = 0;
  for (uint32_t k = brace + 1; k < static_cast<uint32_t>(close) && count < 2;
       ++k) {
    Sym s = toks_[k].S;
    if (toks_[k].InDirective) continue;
    // A control statement counts as one, whatever its body holds.
    if (s == Sym::Semi || s == Sym::KwIf || s == Sym::KwFor ||
        s == Sym::KwWhile || s == Sym::KwSwitch || s == Sym::KwDo ||
        s == Sym::KwTry)
      ++count;
    if ((s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) &&
        out_.Match[k] > static_cast<int32_t>(k))
      k = static_cast<uint32_t>(out_.Match[k]);
  }
  return count;
}

// Whether the braces at `brace` hold one statement at most and no block of
// statements: only such a body may stay on the line of its head.
bool Walker::holdsOneStatement(uint32_t brace) const {
  int32_t close = out_.Match[brace];
  if (close < 0) return true;
  int count = 0;
  for (uint32_t k = brace + 1; k < static_cast<uint32_t>(close); ++k) {
    Sym s = toks_[k].S;
    if (toks_[k].InDirective) continue;
    if (s == Sym::Semi && ++count > 1) return false;
    if ((s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) &&
        out_.Match[k] > static_cast<int32_t>(k)) {
      if (s == Sym::LBrace && holdsStatements(k)) return false;
      k = static_cast<uint32_t>(out_.Match[k]);
    }
  }
  return true;
}

int32_t Walker::lambdaIntroducer(uint32_t brace) const {
  int64_t k = static_cast<int64_t>(brace) - 1;
  // Past a trailing return type or specifiers to the parameter list.
  for (int steps = 0; k >= static_cast<int64_t>(start_) && steps < 12;
       --k, ++steps) {
    Sym s = toks_[k].S;
    if (s == Sym::RParen || s == Sym::RSquare) break;
  }
  if (k < static_cast<int64_t>(start_)) return -1;
  if (toks_[k].S == Sym::RParen) {
    int32_t open = out_.Match[k];
    if (open < 1) return -1;
    k = open - 1;
    while (k > static_cast<int64_t>(start_) && isComment(toks_[k])) --k;
  }
  if (toks_[k].S != Sym::RSquare) return -1;
  int32_t open = out_.Match[k];
  return open >= static_cast<int32_t>(start_) ? open : -1;
}

void Walker::pushBlock(BlockKind kind, uint32_t brace) {
  Block b;
  b.Kind = kind;
  b.HeadIndent = indent_;
  b.SavedDepth = depth_;
  b.DoBlock = control_ == Sym::KwDo;
  inheritAnchor(&b);
  if (kind == BlockKind::Lambda) {
    int32_t introducer = lambdaIntroducer(brace);
    // A macro's block of statements is indented from its own brace.
    if (introducer < 0 && holdsStatements(brace))
      introducer = static_cast<int32_t>(brace);
    if (introducer >= 0) {
      b.Anchor = introducer;
      b.AnchorBase = indent_;
    }
  }
  unsigned iw = style_.IndentWidth;
  switch (kind) {
    case BlockKind::Namespace: {
      const Block* outer = innermostReal();
      if (outer && outer->Kind == BlockKind::Namespace &&
          compactOuterOf(brace)) {
        // Compacted into the namespace around it: one level for both.
        b.Indent = outer->Indent;
        b.Compact = true;
        break;
      }
      bool indentIt =
          style_.NamespaceIndentation ==
              FormatStyle::NamespaceIndentationKind::All ||
          (style_.NamespaceIndentation ==
               FormatStyle::NamespaceIndentationKind::Inner &&
           outer && outer->Kind == BlockKind::Namespace);
      b.Indent = deeper(indent_, indentIt ? iw : 0);
      break;
    }
    case BlockKind::Extern:
      b.Indent = indent_;
      break;
    case BlockKind::Class:
      b.Indent = deeper(indent_, style_.IndentAccessModifiers ? 2 * iw : iw);
      break;
    case BlockKind::Switch:
      b.LabelIndent = deeper(indent_, style_.IndentCaseLabels ? iw : 0);
      b.Indent = deeper(b.LabelIndent, iw);
      break;
    default:
      b.Indent = deeper(indent_, iw);
      break;
  }
  out_.Info[brace].R = Role::BlockOpen;
  out_.Info[brace].Block = kind;
  blocks_.push_back(b);
}

// Whether a function body written on one line may stay there.
bool Walker::shortFunctionStays(bool empty) const {
  const Block* context = innermostReal();
  bool inClass = context && context->Kind == BlockKind::Class;
  using Short = FormatStyle::ShortFunctionStyle;
  switch (style_.AllowShortFunctionsOnASingleLine) {
    case Short::None:
      return false;
    case Short::InlineOnly:
      return inClass;
    case Short::Empty:
      return empty;
    case Short::Inline:
      return inClass || empty;
    case Short::All:
      return true;
  }
  return true;
}

// Whether a lambda body written on one line may stay there; Inline allows
// it for a lambda passed as an argument (inside brackets).
bool Walker::shortLambdaStays(bool empty) const {
  using Short = FormatStyle::ShortLambdaStyle;
  switch (style_.AllowShortLambdasOnASingleLine) {
    case Short::None:
      return false;
    case Short::Empty:
      return empty;
    case Short::Inline:
      return empty || depth_ > 0;
    case Short::All:
      return true;
  }
  return true;
}

// Whether the identifier at `name` follows an operator or another token
// that starts an operand, as in "c(x) ? T{} : U{}": braces after it then
// initialise a T, not a body after a function head's trailing macro.
bool Walker::namesTypeInExpression(uint32_t name) const {
  if (toks_[name].Kind != TokenKind::Identifier || name <= firstCode_)
    return false;
  uint32_t before = prevCode(name);
  return before != name && before >= firstCode_ &&
         leadsExpression(toks_[before].S) &&
         out_.Info[before].R != Role::CtorInitColon &&
         out_.Info[before].R != Role::LabelColon;
}

// Whether the '&&' at `amp` qualifies a member function, as in
// "T f() && {" or "operator U() const&& {": it follows the parameter list's
// ')' or a cv-qualifier after it (no operand can end in those and be
// followed by braces).
bool Walker::refQualifier(uint32_t amp) const {
  if (toks_[amp].S != Sym::AmpAmp || amp <= firstCode_) return false;
  uint32_t before = prevCode(amp);
  if (before == amp || before < firstCode_) return false;
  Sym bs = toks_[before].S;
  return bs == Sym::RParen || bs == Sym::KwConst || bs == Sym::KwVolatile;
}

void Walker::openBrace(uint32_t i) {
  int32_t match = out_.Match[i];
  int64_t back = static_cast<int64_t>(i) - 1;
  while (back >= firstCode_ && isComment(toks_[back])) --back;
  bool first = back < static_cast<int64_t>(firstCode_);
  uint32_t prev = first ? i : static_cast<uint32_t>(back);
  Sym ps = first ? Sym::None : toks_[prev].S;
  Role pr = first ? Role::None : out_.Info[prev].R;

  BlockKind kind = BlockKind::None;
  bool macroBlock = false;
  // name[N]{...} initialises an array: no lambda's introducer.
  bool arrayDeclarator = false;
  if (ps == Sym::RSquare && out_.Match[prev] > 0) {
    int64_t before = out_.Match[prev] - 1;
    while (before > static_cast<int64_t>(firstCode_) && isComment(toks_[before]))
      --before;
    arrayDeclarator = before >= static_cast<int64_t>(firstCode_) &&
                      toks_[before].Kind == TokenKind::Identifier &&
                      toks_[before].S == Sym::None;
  }
  if (arrayDeclarator) {
    kind = BlockKind::None;
  } else if (depth_ == 0) {
    if (first || pr == Role::LabelColon) {
      kind = BlockKind::Plain;
    } else if (ps == Sym::KwElse || ps == Sym::KwDo || ps == Sym::KwTry) {
      kind = BlockKind::Control;
    } else if (pr == Role::ControlParenClose) {
      kind = control_ == Sym::KwSwitch ? BlockKind::Switch : BlockKind::Control;
    } else if (leadsExpression(ps) && pr != Role::CtorInitColon &&
               !refQualifier(prev)) {
      kind = BlockKind::None;
    } else if (headKind_ != BlockKind::None && ps != Sym::RParen &&
               !sawEqual_) {
      kind = headKind_;
    } else if (inCtorInit_ && ps != Sym::RParen && ps != Sym::RBrace &&
               !qualifiesFunction(ps)) {
      kind = BlockKind::None;
    } else if (ps == Sym::RParen || ps == Sym::RSquare ||
               qualifiesFunction(ps) || ps == Sym::RBrace ||
               (sawParenClose_ &&
                (toks_[prev].Kind == TokenKind::Identifier ||
                 pr == Role::TemplateClose || ps == Sym::Greater ||
                 ps == Sym::Star) &&
                !namesTypeInExpression(prev))) {
      kind = (sawEqual_ || isReturn_) ? BlockKind::Lambda : BlockKind::Function;
    }
  } else if (ps == Sym::RParen || ps == Sym::RSquare || ps == Sym::KwMutable ||
             hasTrailingReturnType(i)) {
    kind = BlockKind::Lambda;
  } else if ((ps == Sym::LParen || ps == Sym::Comma) && holdsStatements(i)) {
    // A block of statements passed to a macro, as in
    // EXPECT_FATAL_FAILURE({ ... }, ""): laid out as a lambda's body is,
    // on one line only when it holds one statement.
    kind = BlockKind::Lambda;
    macroBlock = true;
  }

  bool sameLine = match >= 0 && toks_[match].Line == toks_[i].EndLine;
  bool empty = match == static_cast<int32_t>(i) + 1;
  // An empty body with a ';' after it, as in "A() : B(x) {};", reads as
  // braces initialising something: it stays on its line whatever the
  // short-function rules say.
  bool emptyBeforeSemi =
      kind == BlockKind::Function && empty &&
      symAt(nextCode(static_cast<uint32_t>(match) + 1)) == Sym::Semi;
  if (emptyBeforeSemi) sameLine = true;
  if (kind == BlockKind::None) {
    out_.Info[i].R = Role::ListOpen;
    ++depth_;
    return;
  }
  // Function and lambda bodies, enums and empty braces written on one line
  // stay on one line unless marked for expansion; control statement bodies
  // always get their own lines.
  bool control = kind == BlockKind::Control || kind == BlockKind::Switch;
  // A control statement's block written on its line stays there where
  // AllowShortBlocksOnASingleLine allows it.
  using Blocks = FormatStyle::ShortBlockStyle;
  if (control && sameLine && kind == BlockKind::Control &&
      (style_.AllowShortBlocksOnASingleLine == Blocks::Always ||
       (empty && style_.AllowShortBlocksOnASingleLine == Blocks::Empty)))
    control = false;
  if (sameLine && !control && (empty || !expanded(i)) &&
      (empty || kind == BlockKind::Function || kind == BlockKind::Lambda ||
       kind == BlockKind::Enum || kind == BlockKind::Control) &&
      (kind != BlockKind::Function || emptyBeforeSemi ||
       shortFunctionStays(empty)) &&
      (kind != BlockKind::Lambda || shortLambdaStays(empty)) &&
      (!macroBlock || statementsIn(i) < 2) &&
      // Statements of their own, or a block inside, give the body lines.
      (empty || kind == BlockKind::Enum || holdsOneStatement(i)) &&
      // AllowShortEnumsOnASingleLine off: an enum's body is a block.
      (kind != BlockKind::Enum || empty ||
       style_.AllowShortEnumsOnASingleLine)) {
    out_.Info[i].R = Role::BodyOpen;
    out_.Info[i].Block = kind;
    if (depth_ == 0 && kind != BlockKind::Lambda && kind != BlockKind::Enum &&
        kind != BlockKind::Class)
      endsAfterBody_ = true;
    ++depth_;
    return;
  }
  pushBlock(kind, i);
  if (kind == BlockKind::Namespace && i < compactOuter_.size() &&
      compactOuter_[i]) {
    // The namespace inside opens on this line.
    headKind_ = BlockKind::Namespace;
    return;
  }
  endLine(i + 1);
}

// Whether the body at j of the control statement whose head ends at i may
// stay on the head's line, as AllowShortIfStatementsOnASingleLine and
// AllowShortLoopsOnASingleLine say (their AsWritten leaves it there).
bool Walker::bodyMayStayOnHeadLine(uint32_t i, uint32_t j) const {
  using Ifs = FormatStyle::ShortIfStyle;
  using Loops = FormatStyle::ShortLoopStyle;
  Sym head = toks_[i].S == Sym::RParen && out_.Match[i] > 0
                 ? toks_[prevCode(static_cast<uint32_t>(out_.Match[i]))].S
                 : toks_[i].S;
  if (head == Sym::KwFor || head == Sym::KwWhile || head == Sym::KwDo)
    return style_.AllowShortLoopsOnASingleLine != Loops::Never;
  if (head != Sym::KwIf && head != Sym::KwElse) return true;
  Ifs ifs = style_.AllowShortIfStatementsOnASingleLine;
  if (ifs == Ifs::AsWritten || ifs == Ifs::AllIfsAndElse) return true;
  if (ifs == Ifs::Never || head == Sym::KwElse) return false;
  uint32_t keyword = prevCode(static_cast<uint32_t>(out_.Match[i]));
  bool elseIf = keyword > 0 && toks_[prevCode(keyword)].S == Sym::KwElse &&
                prevCode(keyword) != keyword;
  if (elseIf) return false;
  if (ifs == Ifs::OnlyFirstIf) return true;
  // WithoutElse: the body is one statement; what follows it must not be
  // an else.
  int depth = 0;
  for (uint32_t k = j; k < n_; ++k) {
    Sym s = toks_[k].S;
    if (s == Sym::LParen || s == Sym::LBrace || s == Sym::LSquare) ++depth;
    if (s == Sym::RParen || s == Sym::RBrace || s == Sym::RSquare) --depth;
    if (depth == 0 && s == Sym::Semi) {
      uint32_t after = nextCode(k + 1);
      return after >= n_ || toks_[after].S != Sym::KwElse;
    }
    if (depth < 0) break;
  }
  return true;
}

void Walker::afterControlHead(uint32_t i) {
  uint32_t j = nextCode(i + 1);
  if (j >= n_) {
    // A directive or the end of the file follows: the body starts anew.
    endLine(i + 1);
    pushVirtual();
    return;
  }
  Sym ns = toks_[j].S;
  if (ns == Sym::LBrace || ns == Sym::Semi) return;
  if (toks_[i].S == Sym::KwElse && ns == Sym::KwIf) return;
  if (toks_[j].Line > toks_[i].EndLine || expanded(i) ||
      !bodyMayStayOnHeadLine(i, j)) {
    endLine(i + 1);
    pushVirtual();
  } else {
    out_.Info[i].BodyOnHeadLine = true;
    out_.Info[j].NoBreakBefore = true;
  }
}

// One token of the logical line being built: brackets track the depth,
// and the tokens that can end a line, open a block or mark a control
// statement's head are handed to their own steps.
void Walker::step(uint32_t i) {
  const Token& t = toks_[i];
  if (isComment(t)) return;
  if (out_.Info[i].R == Role::TemplateOpen) inTemplateHeader_ = true;
  if (out_.Info[i].R == Role::TemplateClose) inTemplateHeader_ = false;
  switch (t.S) {
    case Sym::LParen:
    case Sym::LSquare:
      if (t.S == Sym::LParen && controlPending_ && depth_ == 0) {
        out_.Info[i].R = Role::ControlParenOpen;
        controlPending_ = false;
      }
      ++depth_;
      break;
    case Sym::RParen:
    case Sym::RSquare:
      closeParen(i);
      break;
    case Sym::LBrace:
      openBrace(i);
      break;
    case Sym::RBrace:
      closeBrace(i);
      break;
    case Sym::Semi:
      // An empty declaration written against the statement before it, as
      // in "A() = default;;", stays on that statement's line.
      if (depth_ == 0 && !(i + 1 < n_ && toks_[i + 1].S == Sym::Semi &&
                           toks_[i + 1].NewlinesBefore == 0)) {
        endLine(i + 1);
        popVirtual();
      }
      break;
    case Sym::Comma:
      if (depth_ == 0 && !blocks_.empty() &&
          blocks_.back().Kind == BlockKind::Enum)
        endLine(i + 1);
      break;
    case Sym::Colon:
      if (depth_ == 0) colon(i);
      break;
    case Sym::Question:
      if (depth_ == 0) ++questions_;
      break;
    case Sym::Equal:
      // A template parameter's default is no initialiser of the line, nor
      // is the name of an assignment operator.
      if (depth_ == 0 && !inTemplateHeader_ &&
          toks_[prevCode(i)].S != Sym::KwOperator)
        sawEqual_ = true;
      break;
    case Sym::KwIf:
    case Sym::KwFor:
    case Sym::KwWhile:
    case Sym::KwSwitch:
    case Sym::KwCatch:
      if (depth_ == 0) {
        controlPending_ = true;
        control_ = t.S;
      }
      break;
    case Sym::KwElse:
    case Sym::KwDo:
    case Sym::KwTry:
      if (depth_ == 0) {
        control_ = t.S;
        afterControlHead(i);
      }
      break;
    default:
      // A macro standing alone on its line, like Q_OBJECT, or one the style
      // names as a statement.
      if (i == firstCode_ &&
          ((isMacroCall(i) && nextLineFollows(i) &&
            !returnTypeBeforeName(i)) ||
           (isStatementMacro(i) && symAt(nextCode(i + 1)) != Sym::LParen))) {
        endLine(i + 1);
        popVirtual();
      }
      break;
  }
}

bool Walker::isMacroCall(uint32_t i) const {
  return toks_[i].Kind == TokenKind::Identifier && toks_[i].S == Sym::None &&
         isMacroName(text(i));
}

bool Walker::isStatementMacro(uint32_t i) const {
  if (toks_[i].Kind != TokenKind::Identifier || toks_[i].S != Sym::None)
    return false;
  std::string_view name = text(i);
  for (const std::string& macro : style_.StatementMacros)
    if (macro == name) return true;
  return false;
}

bool Walker::nextLineFollows(uint32_t i) const {
  uint32_t j = nextCode(i + 1);
  return j < n_ && toks_[j].Line > toks_[i].EndLine &&
         (toks_[j].Kind == TokenKind::Identifier || toks_[j].S == Sym::RBrace ||
          // an attribute that opens the next declaration: [[nodiscard]]
          (toks_[j].S == Sym::LSquare && symAt(j + 1) == Sym::LSquare));
}

// Whether the name at `i`, alone on its line outside classes and bodies, is
// rather a return type whose function's name starts the next line
// ("HRESULT" then "Widget::Paint(...)"): that name, not spelled like a
// macro, is called. In a class a constructor may follow a macro such as
// Q_OBJECT.
bool Walker::returnTypeBeforeName(uint32_t i) const {
  const Block* real = innermostReal();
  if (real && real->Kind != BlockKind::Namespace &&
      real->Kind != BlockKind::Extern)
    return false;
  uint32_t j = nextCode(i + 1);
  if (j < n_ && toks_[j].S == Sym::ColonColon) j = nextCode(j + 1);
  bool named = false;
  while (j < n_ && toks_[j].Kind == TokenKind::Identifier &&
         (toks_[j].S == Sym::None || toks_[j].S == Sym::KwOperator)) {
    if (toks_[j].S == Sym::KwOperator) return true;
    named = !isMacroName(text(j));
    j = nextCode(j + 1);
    if (j >= n_ || toks_[j].S != Sym::ColonColon) break;
    j = nextCode(j + 1);
    if (j < n_ && toks_[j].S == Sym::Tilde) j = nextCode(j + 1);
  }
  return named && j < n_ && toks_[j].S == Sym::LParen;
}

void Walker::closeParen(uint32_t i) {
  // A closer without an opener leaves the depth alone.
  if (depth_ > 0 && out_.Match[i] >= 0) --depth_;
  if (depth_ != 0 || toks_[i].S != Sym::RParen) return;
  int32_t m = out_.Match[i];
  if (m >= 0 && out_.Info[m].R == Role::ControlParenOpen) {
    out_.Info[i].R = Role::ControlParenClose;
    afterControlHead(i);
    return;
  }
  // A macro invocation standing alone on its line, like a statement.
  bool aloneMacro = !sawParenClose_ && m >= 1 &&
                    static_cast<uint32_t>(m) - 1 == firstCode_ &&
                    ((isMacroCall(firstCode_) && nextLineFollows(i)) ||
                     isStatementMacro(firstCode_));
  sawParenClose_ = true;
  if (aloneMacro) {
    endLine(i + 1);
    popVirtual();
  }
}

void Walker::closeBrace(uint32_t i) {
  if (i == compactClose_) {
    compactClose_ = UINT32_MAX;
    closeBraceLine(i);
    return;
  }
  int32_t m = out_.Match[i];
  if (m < 0 || (out_.Info[m].R != Role::ListOpen &&
                out_.Info[m].R != Role::BodyOpen)) {
    // A block closer inside a statement starts a line of its own.
    endLine(i);
    beginLine(i);
    decideLine(i);
    return;
  }
  bool body = out_.Info[m].R == Role::BodyOpen;
  out_.Info[i].R = body ? Role::BodyClose : Role::ListClose;
  if (depth_ > 0) --depth_;
  if (!body || depth_ != 0 || !endsAfterBody_) return;
  // The body ends its statement unless the statement goes on after it.
  uint32_t j = nextCode(i + 1);
  Sym ns = symAt(j);
  if (ns == Sym::KwElse || ns == Sym::KwCatch || ns == Sym::KwWhile ||
      ns == Sym::Comma || ns == Sym::RParen)
    return;
  if (ns == Sym::Semi && j == i + 1) {
    endLine(i + 2);
    skipNext_ = true;
  } else {
    endLine(i + 1);
  }
  popVirtual();
}

// A ':' outside brackets: a label's, the end of a conditional expression,
// or the start of a constructor's member initialisers.
// Whether the statement at j after the case label's colon at i stays on the
// label's line: AllowShortCaseLabelsOnASingleLine, a simple statement (no
// block, no control statement) written whole on that line.
bool Walker::caseStatementStays(uint32_t i, uint32_t j) const {
  Sym label = toks_[firstCode_].S;
  if (!style_.AllowShortCaseLabelsOnASingleLine || j >= n_ ||
      (label != Sym::KwCase && label != Sym::KwDefault) ||
      toks_[j].Line != toks_[i].EndLine)
    return false;
  int depth = 0;
  for (uint32_t k = j; k < n_; ++k) {
    const Token& t = toks_[k];
    if (t.InDirective || t.Line != toks_[i].EndLine) return false;
    switch (t.S) {
      case Sym::LBrace: case Sym::KwIf: case Sym::KwFor: case Sym::KwWhile:
      case Sym::KwDo: case Sym::KwSwitch: case Sym::KwTry: case Sym::KwElse:
      case Sym::KwCase: case Sym::KwDefault: case Sym::RBrace:
        return false;
      case Sym::LParen: case Sym::LSquare:
        ++depth;
        break;
      case Sym::RParen: case Sym::RSquare:
        --depth;
        break;
      case Sym::Semi:
        if (depth == 0) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

void Walker::colon(uint32_t i) {
  if (labelLine_) {
    out_.Info[i].R = Role::LabelColon;
    uint32_t j = nextCode(i + 1);
    if (caseStatementStays(i, j)) {
      // The statement is read on as part of the label's line.
      labelLine_ = false;
      out_.Info[j].NoBreakBefore = true;
      return;
    }
    if (symAt(j) != Sym::LBrace || j >= n_) endLine(i + 1);
    return;
  }
  if (questions_ > 0) {
    --questions_;
    return;
  }
  uint32_t prev = i;
  while (prev > firstCode_ && isComment(toks_[prev - 1])) --prev;
  if (prev > firstCode_ &&
      (toks_[prev - 1].S == Sym::RParen ||
       toks_[prev - 1].S == Sym::KwNoexcept) &&
      headKind_ == BlockKind::None && control_ == Sym::None) {
    out_.Info[i].R = Role::CtorInitColon;
    inCtorInit_ = true;
  }
}

}  // namespace

unsigned writtenColumn(std::string_view code, const Token& t,
                       unsigned tabWidth) {
  size_t start = code.rfind('\n', t.Offset);
  start = start == std::string_view::npos ? 0 : start + 1;
  unsigned tab = tabWidth == 0 ? 8 : tabWidth;
  unsigned column = 0;
  for (size_t p = start; p < t.Offset; ++p)
    column = code[p] == '\t' ? column + tab - column % tab : column + 1;
  return column;
}

bool continuesLineComment(std::string_view code,
                          const std::vector<Token>& tokens, uint32_t i,
                          bool previousContinues, unsigned tabWidth,
                          unsigned indentWidth) {
  if (i == 0) return false;
  const Token& t = tokens[i];
  const Token& p = tokens[i - 1];
  if (t.Kind != TokenKind::LineComment || p.Kind != TokenKind::LineComment ||
      t.NewlinesBefore != 1 || p.InDirective)
    return false;
  unsigned column = writtenColumn(code, t, tabWidth);
  if (p.NewlinesBefore > 0)
    return previousContinues && column >= writtenColumn(code, p, tabWidth);
  uint32_t first = i - 1;
  while (first > 0 && tokens[first - 1].Line == p.Line &&
         tokens[first - 1].EndLine == p.Line)
    --first;
  if (first == i - 1 || tokens[first].InDirective) return false;
  unsigned lineStart = writtenColumn(code, tokens[first], tabWidth);
  if (tokens[i - 2].S != Sym::LBrace) return column > lineStart;
  // After a '{', right of it and of where the block's statements go: a
  // comment there is the block's first line (wherever the brace stands).
  unsigned brace = writtenColumn(code, tokens[i - 2], tabWidth);
  return column > std::max(brace, lineStart + indentWidth);
}

unsigned deepestIndent(const FormatStyle& style) {
  constexpr unsigned kWidestLimit = 1000;  // that a style file may set
  return std::min(style.ColumnLimit, kWidestLimit) + kIndentReachPastLimit;
}

Structure analyzeStructure(std::string_view code,
                           const std::vector<Token>& tokens,
                           const FormatStyle& style,
                           const std::vector<bool>& expand) {
  Structure out;
  Walker walker(code, tokens, style, expand, out);
  walker.run();
  return out;
}

}  // namespace quarn::format
