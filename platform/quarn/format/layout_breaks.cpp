#include "platform/quarn/format/line_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

// A list of bases that BreakInheritanceList breaks other than before its
// colon: where it may break, and, when the head up to the class's '{'
// does not fit on one line, where it must.
void LineLayout::breakInheritanceList(std::vector<LayoutToken>& out) const {
  using IL = FormatStyle::InheritanceListBreakingStyle;
  IL mode = style_.BreakInheritanceList;
  if (classBrace_ < 0) return;
  if (mode == IL::BeforeColon) {
    for (size_t k = 1; k < out.size(); ++k) {
      const Token& t = toks_[out[k].Index];
      if (isComment(t) || !inheritance_[rel(out[k].Index)]) continue;
      if (t.S == Sym::Colon) {
        out[k].BaseColon = true;
      } else if (t.S == Sym::Comma && k + 1 < out.size() &&
                 !isComment(toks_[out[k + 1].Index])) {
        out[k + 1].BaseAfterComma = true;
      }
    }
    return;
  }
  uint32_t brace = code_idx_[classBrace_];
  // From the class key, which starts a line after a template header.
  size_t from = 0;
  for (size_t k = 0; k < out.size() && out[k].Index < brace; ++k)
    if (out[k].MustBreak) from = k;
  uint64_t width = line_.Indent;
  bool multiLineToken = false;
  for (size_t k = from; k < out.size() && out[k].Index < brace; ++k) {
    width += (k == from ? 0 : out[k].Spaces) + out[k].FirstWidth;
    multiLineToken = multiLineToken || out[k].MultiLine;
  }
  bool fits = !multiLineToken &&
              (style_.ColumnLimit == 0 || width <= style_.ColumnLimit);
  for (size_t k = 1; k < out.size(); ++k) {
    LayoutToken& lt = out[k];
    const Token& t = toks_[lt.Index];
    if (isComment(t)) continue;
    bool atMark = inheritance_[rel(lt.Index)];
    const LayoutToken& before = out[k - 1];
    bool afterMark = !isComment(toks_[before.Index]) &&
                     inheritance_[rel(before.Index)];
    bool colon = t.S == Sym::Colon;
    // Where the style allows no break, none stays as written either.
    auto noBreak = [&lt, &before, this] {
      lt.CanBreak = false;
      if (!isComment(toks_[before.Index])) lt.MustBreak = false;
    };
    bool breakHere;
    if (mode == IL::BeforeComma) {
      breakHere = atMark;
      if (afterMark && toks_[before.Index].S == Sym::Comma) noBreak();
    } else {
      bool afterColon = afterMark && toks_[before.Index].S == Sym::Colon;
      breakHere = (afterMark && (mode == IL::AfterColon || !afterColon));
      if ((atMark && colon) || (afterColon && mode == IL::AfterComma))
        noBreak();
    }
    if (!breakHere) continue;
    lt.CanBreak = true;
    lt.Penalty = 10;
    bool written = t.NewlinesBefore > 0;
    if (!fits || (style_.ColumnLimit == 0 && written)) lt.MustBreak = true;
  }
}

// Whether a break may come before code token i (`before` is the token the
// break decisions look past a comment to) and its penalty before nesting.
// Dearer than a break inside the lambda's parameters, cheaper than one
// between a declaration's type and its name.
constexpr int kLambdaAfterAssignment = 95;

LineLayout::BreakChoice LineLayout::breakBefore(LayoutToken& lt, uint32_t i,
                                                Role r, const Token& before,
                                                Walk& w) const {
  const Token& t = toks_[i];
  Sym ps = before.S;
  Sym s = t.S;
  Role pr = isComment(before) ? Role::None : role(w.PrevCode);
  Op cop = opAt(w.C);
  Op pop = isComment(before) ? Op::None : opAt(w.PrevCode);
  if (isComment(before)) return {lt.CanBreak, lt.Penalty};
  if (st_.Info[i].NoBreakBefore || w.BodyNesting > 0) return {false, 0};
  if (s == Sym::Comma || s == Sym::Semi || s == Sym::RParen ||
      s == Sym::RSquare || r == Role::ListClose || r == Role::BodyClose ||
      r == Role::TemplateClose ||
      (s == Sym::ColonColon &&
       (isPlainIdentifier(before) || pr == Role::TemplateClose)) ||
      (s == Sym::Ellipsis && ps != Sym::Comma) || r == Role::LabelColon ||
      cop == Op::Postfix || pop == Op::Unary || r == Role::TemplateOpen ||
      ps == Sym::KwOperator || operatorName_[rel(i)] ||
      operatorName_[rel(i - 1)] ||
      pr == Role::CtorInitColon || ps == Sym::Tilde || ps == Sym::Period ||
      ps == Sym::Arrow)
    return {false, 0};
  // A function's trailing return type goes whole onto a continuation line,
  // from its '->', before its parameters break (not a lambda's).
  if (trailingArrow_[rel(i)] && w.Nesting == 0) {
    int64_t q = w.C - 1;
    while (q > 0 && sym(q) != Sym::RParen) --q;
    int64_t open = q > 0 ? matchOf(q) : -1;
    if (open > 0 && sym(open - 1) != Sym::RSquare) return {true, 0};
  }
  if (ps == Sym::ColonColon) {
    // Inside a qualified name only when nothing else fits: the rest of the
    // name goes a step right of where its scope continues.
    if (!isPlainIdentifier(t) || w.PrevCode < 1 ||
        !(isPlainIdentifier(*at(w.PrevCode - 1)) ||
          role(w.PrevCode - 1) == Role::TemplateClose))
      return {false, 0};
    lt.IndentFurther = w.Nesting > 0;
    lt.NameContinuation = true;
    return {true, kQualifiedNamePenalty};
  }
  // Directly inside a for statement's parentheses, whose clauses read as
  // statements.
  bool forHeader = w.Nesting == 1 && sym(0) == Sym::KwFor &&
                   text(code_idx_[0]) == "for";
  if (ps == Sym::Comma) {
    // A clause's comma holds more tightly than the ';' after a clause.
    int penalty = forHeader ? 15 : 5;
    // Breaking before the colon is preferred to breaking inside the list.
    if (w.InInitList && w.Nesting == 0) penalty = 20;
    // A lambda's head is broken only when nothing else will do.
    if (lambdaParameter_[rel(i)]) penalty = 60;
    // Arguments one per line in a chain's call: the chain breaks first.
    if (!linkArgument_.empty() && linkArgument_[w.PrevCode]) penalty += 15;
    return {true, penalty};
  }
  if (ps == Sym::Semi) return {true, 10};
  // After a typedef that leads its line the whole type may start the next
  // one: dearer than a break after a call's '(' inside the type, cheaper
  // than one after a template's '<' or between the type and the name,
  // which in a typedef costs that much more.
  bool typedefLine = sym(0) == Sym::KwTypedef;
  if (ps == Sym::KwTypedef && w.PrevCode == 0 && w.Nesting == 0) {
    lt.TypedefType = true;
    return {true, 250};
  }
  // After a lambda's '(' only when its head cannot fit otherwise, as deep
  // in brackets or blocks.
  if (ps == Sym::LParen && w.PrevCode > 0 &&
      sym(w.PrevCode - 1) == Sym::RSquare && s != Sym::RParen)
    return {true, 300};
  // After a template header's '<' when its parameters, aligned after it,
  // would have to break inside a qualified name.
  if (pr == Role::TemplateOpen && w.PrevCode > 0 &&
      sym(w.PrevCode - 1) == Sym::KwTemplate && s != Sym::Greater)
    return {true, 350};
  if ((ps == Sym::LParen &&
       !(w.PrevCode > 0 && sym(w.PrevCode - 1) == Sym::RSquare)) ||
      pr == Role::ListOpen ||
      (pr == Role::TemplateOpen && sym(w.PrevCode - 1) != Sym::KwTemplate)) {
    // Not inside a subscript, nor a lambda's parameter list; after a
    // template's '<' only when nothing else will do.
    // A declaration's parameters are aligned after its '(' rather than
    // moved onto the next line, short of many more lines. Unaligned, both
    // continue at the same column, and a list that then fits on one line
    // reads better whole: the break after '(' costs less than one at a
    // comma (and makes the later ones dear: see FitsAfterOpener).
    if (pr == Role::TemplateOpen) return {true, 235};
    if (ps != Sym::LParen) return {true, 35};
    bool parameters = param_[rel(code_idx_[w.PrevCode])];
    int penalty = !style_.AlignAfterOpenBracket && pr != Role::ControlParenOpen ? 0
                  : parameters && style_.AlignAfterOpenBracket ? 60
                  : parameters ? 35
                               : weighted(35, style_.PenaltyBreakBeforeFirstCallParameter, 19);
    return {true, penalty + weighted(35, style_.PenaltyBreakOpenParenthesis, 19)};
  }
  if (r == Role::CtorInitColon) {
    w.InInitList = true;
    return {style_.BreakConstructorInitializers !=
                FormatStyle::ConstructorInitializerBreakingStyle::AfterColon,
            0};
  }
  using Breaking = FormatStyle::BinaryOperatorBreakingStyle;
  Breaking breaking = style_.BreakBeforeBinaryOperators;
  // Inside brackets an assignment is a default argument or a designated
  // initialiser, which is broken only when nothing else will do. At the
  // top level it is cheaper by a little than a break inside the brackets
  // of the right-hand side, which then reads whole on its line; but a
  // braced list or a lambda stays with its '=', broken inside as a call
  // would be (a lambda's body then stays at the statement's indent).
  int assignment = w.Nesting > 0 && !forHeader
                       ? 100
                       : weighted(24, style_.PenaltyBreakAssignment, 2);
  if (breaking == Breaking::All) {
    if (isAssignment(s)) return {true, assignment};
  } else if (isAssignment(ps)) {
    if (r == Role::ListOpen) return {true, std::max(assignment, 150)};
    // "= delete;", "= default;" and "= 0;" end a declaration's head, and
    // are kept with it; its parameters break instead.
    bool specifier = s == Sym::KwDelete || s == Sym::KwDefault ||
                     (t.Kind == TokenKind::Number && text(i) == "0" &&
                      w.PrevCode > 0 && sym(w.PrevCode - 1) != Sym::None &&
                      (sym(w.PrevCode - 1) == Sym::RParen ||
                       sym(w.PrevCode - 1) == Sym::KwConst ||
                       sym(w.PrevCode - 1) == Sym::KwOverride ||
                       sym(w.PrevCode - 1) == Sym::KwNoexcept));
    if (specifier && sym(w.C + 1) == Sym::Semi)
      return {true, std::max(assignment, 50)};
    if (startsLambda(w.C)) return {true, std::max(assignment, kLambdaAfterAssignment)};
    return {true, assignment};
  }
  // A stream's '<<' starts the continuation line in every style, so that
  // the chain reads down the left; its first one at a weight of its own.
  if (w.FirstShift)
    return {true, weighted(binaryPenalty(s), style_.PenaltyBreakFirstLessLess,
                           120)};
  if (isBinaryOperator(w.C) && (breaking != Breaking::None || s == Sym::LessLess))
    return {true, binaryPenalty(s)};
  if (breaking == Breaking::None && isBinaryOperator(w.PrevCode) &&
      ps != Sym::LessLess)
    return {true, binaryPenalty(ps)};
  // The conditional operator breaks before '?' and its ':', or after them
  // where BreakBeforeTernaryOperators is off.
  bool ternaryHere = s == Sym::Question || ternaryColon_[rel(i)];
  if (!style_.BreakBeforeTernaryOperators) {
    bool afterTernary = ps == Sym::Question ||
                        (!isComment(before) && ternaryColon_[rel(code_idx_[w.PrevCode])]);
    if (afterTernary) return {true, binaryPenalty(ps)};
    if (ternaryHere) return {false, 0};
  }
  // A range-based for breaks after its colon, leaving the range to lead
  // the next line.
  if (rangeForColon_[rel(i)]) return {false, 0};
  if (rangeForColon_[rel(code_idx_[w.PrevCode])])
    return {true, binaryPenalty(Sym::Colon)};
  if (ternaryHere || (s == Sym::Colon && r == Role::None))
    return {true, binaryPenalty(s)};
  if ((s == Sym::Period || s == Sym::Arrow) &&
      (ps == Sym::RParen || ps == Sym::RSquare)) {
    // A lone member call after a call or a subscript reads best whole with
    // what it is called on: its own arguments break first, where they are
    // packed (one per line, they would take more lines than the link).
    bool sole = style_.BinPackArguments &&
                (ps == Sym::RSquare || (!soleLink_.empty() && soleLink_[w.C]));
    return {true, sole ? 150 : 35};
  }
  if (t.Kind == TokenKind::String && (before.Kind == TokenKind::String ||
                                      before.Kind == TokenKind::RawString))
    return {true, 0};
  // A macro annotating a function, as in "void f() LOCKS_EXCLUDED(mu);",
  // reads whole on a continuation line: breaking before it is cheaper
  // than breaking the parameters or the macro's own arguments.
  if (trailingAnnotation_[rel(i)] && w.Nesting == 0) return {true, 0};

  if (declaredName_[rel(i)]) {
    lt.IndentFurther = w.Nesting > 0;
    lt.StatementName = w.Nesting == 0;
    return {true, typedefLine && w.Nesting == 0 ? 300 : 100};
  }
  // Inside a body "T name(args);" declares a variable: its type and name
  // stay together.
  if (functionName_[rel(i)] && w.Nesting == 0 && !insideBody()) {
    // A long return type: the name starts the next line, unindented.
    lt.BreakToIndent = !style_.IndentWrappedFunctionNames;
    // A return type that spans lines leaves the name a line of its own.
    lt.StatementName = true;
    if (returnTypeOnOwnLine(w.C)) lt.MustBreak = true;
    return {true, static_cast<int>(std::min(
                      style_.PenaltyReturnTypeOnItsOwnLine, 10000u))};
  }
  return {false, 0};
}

// Whether the style puts the return type of the function named at code
// position `name` on a line of its own. Top level is outside classes, and
// a definition is a declaration whose body its line holds.
bool LineLayout::returnTypeOnOwnLine(int64_t name) const {
  using RT = FormatStyle::ReturnTypeBreakingStyle;
  using DRT = FormatStyle::DefinitionReturnTypeBreakingStyle;
  RT breaking = style_.AlwaysBreakAfterReturnType;
  if (breaking == RT::None) {
    switch (style_.AlwaysBreakAfterDefinitionReturnType) {
      case DRT::None: return false;
      case DRT::All: breaking = RT::AllDefinitions; break;
      case DRT::TopLevel: breaking = RT::TopLevelDefinitions; break;
    }
  }
  if (breaking == RT::None) return false;
  bool definition = false;
  for (int64_t c = name; at(c) && !definition; ++c) {
    const TokenInfo& info = st_.Info[code_idx_[c]];
    definition = (info.R == Role::BlockOpen || info.R == Role::BodyOpen) &&
                 info.Block == BlockKind::Function;
  }
  // Inside a body "T name(args);" is as likely a variable. (The line that
  // opens a body may count as inside it.)
  if (!definition && insideBody()) return false;
  if ((breaking == RT::TopLevel || breaking == RT::TopLevelDefinitions) &&
      line_.Context == BlockKind::Class)
    return false;
  return definition || breaking == RT::All || breaking == RT::TopLevel;
}

bool LineLayout::breaksBeforeBrace(BlockKind kind, const Walk& w) const {
  const FormatStyle::BraceWrappingFlags& wrap = w.Wrap;
  bool control =
      wrap.AfterControlStatement == FormatStyle::ControlBraceStyle::Always;
  switch (kind) {
    case BlockKind::Function:
      return wrap.AfterFunction;
    case BlockKind::Namespace:
      return wrap.AfterNamespace;
    case BlockKind::Class:
      return w.ClassKey == Sym::KwStruct  ? wrap.AfterStruct
             : w.ClassKey == Sym::KwUnion ? wrap.AfterUnion
                                          : wrap.AfterClass;
    case BlockKind::Enum:
      return wrap.AfterEnum;
    case BlockKind::Control:
    case BlockKind::Switch:
      return control;
    case BlockKind::Extern:
      return wrap.AfterExternBlock;
    case BlockKind::Lambda:
      return wrap.BeforeLambdaBody;
    case BlockKind::Plain:
      return wrap.AfterCaseLabel || control;
    case BlockKind::None:
      return false;
  }
  return false;
}

// The breaks the style or the structure demand before code token i; a
// block's opening brace never takes an optional one.
void LineLayout::forceBreaks(LayoutToken& lt, uint32_t i, Role r, Role pr,
                             bool& can, const Walk& w) const {
  const Token& t = toks_[i];
  const TokenInfo& info = st_.Info[i];
  if (info.MustBreakBefore) {
    // After a template header the declaration starts a line of its own
    // (unless the style says otherwise: see breakAfterTemplateHeaders).
    lt.MustBreak = true;
    lt.BreakToIndent = true;
  }
  // A block of statements passed to a macro ahead of other arguments
  // starts a line of its own, and so does what follows it; as the last
  // argument it opens on its line as a lambda's body does.
  if (r == Role::BlockOpen && info.Block == BlockKind::Lambda &&
      w.PrevCode >= 0 &&
      (sym(w.PrevCode) == Sym::LParen || sym(w.PrevCode) == Sym::Comma)) {
    int32_t close = st_.Match[i];
    uint32_t after = close > 0 ? static_cast<uint32_t>(close) + 1 : 0;
    while (after > 0 && after < toks_.size() && isComment(toks_[after])) ++after;
    can = false;
    if (after > 0 && after < toks_.size() && toks_[after].S == Sym::Comma) {
      lt.MustBreak = true;
      return;
    }
  }
  if (w.PrevCode > 0 && sym(w.PrevCode) == Sym::Comma &&
      role(w.PrevCode - 1) == Role::BlockClose) {
    int32_t open = st_.Match[code_idx_[w.PrevCode - 1]];
    if (open > 0 && st_.Info[open].Block == BlockKind::Lambda) {
      uint32_t before = static_cast<uint32_t>(open) - 1;
      while (before > 0 && isComment(toks_[before])) --before;
      if (toks_[before].S == Sym::LParen || toks_[before].S == Sym::Comma)
        lt.MustBreak = true;
    }
  }
  if (r == Role::BlockOpen) {
    can = false;
    if (breaksBeforeBrace(info.Block, w)) {
      lt.MustBreak = true;
      lt.BreakToIndent = true;
    }
    // Broken before after a line comment too, a block's brace outside
    // brackets stands at the line's indent.
    if (w.Nesting == 0) lt.BreakToIndent = true;
  }
  // How the style breaks constructor initialisers.
  using Ctor = FormatStyle::ConstructorInitializerBreakingStyle;
  Ctor ctor = style_.BreakConstructorInitializers;
  if (r == Role::CtorInitColon && ctor == Ctor::BeforeComma) lt.MustBreak = true;
  if (pr == Role::CtorInitColon && ctor == Ctor::AfterColon) {
    lt.CtorInitStart = true;
    can = true;
  }
  if (w.InInitList && w.Nesting == 0 && ctor == Ctor::BeforeComma) {
    if (t.S == Sym::Comma) {
      lt.MustBreak = true;
      lt.CtorInitComma = true;
    } else if (w.PrevCode >= 0 && sym(w.PrevCode) == Sym::Comma) {
      can = false;
    }
  }
  // A function-try-block's 'try' starts a line of its own under the head.
  if (t.S == Sym::KwTry && w.PrevCode >= 0 && w.Nesting == 0) {
    Sym ps = sym(w.PrevCode);
    if (ps == Sym::RParen || ps == Sym::KwNoexcept || ps == Sym::KwConst ||
        ps == Sym::KwOverride || ps == Sym::KwFinal) {
      lt.MustBreak = true;
      lt.BreakToIndent = true;
    }
  }
  if (pr == Role::BlockClose &&
      ((t.S == Sym::KwElse && w.Wrap.BeforeElse) ||
       (t.S == Sym::KwCatch && w.Wrap.BeforeCatch) ||
       (t.S == Sym::KwWhile && w.Wrap.BeforeWhile))) {
    lt.MustBreak = true;
    lt.BreakToIndent = true;
  }
  // Adjacent literals read as the lines of one text: each that ends in a
  // newline ends its line.
  if (t.Kind == TokenKind::String && w.PrevCode >= 0) {
    uint32_t p = code_idx_[w.PrevCode];
    std::string_view before = text(p);
    if (toks_[p].Kind == TokenKind::String && before.size() >= 3 &&
        before.substr(before.size() - 3) == "\\n\"")
      lt.MustBreak = true;
  }
  if (w.OwnLine[rel(i)]) {
    lt.MustBreak = true;
    lt.CloseOnOwnLine = r == Role::ListClose;
  }
  // Without a column limit the line keeps the breaks it was written with.
  if (style_.ColumnLimit == 0 && can && t.NewlinesBefore > 0)
    lt.MustBreak = true;
}

// The break after a template header, as AlwaysBreakTemplateDeclarations
// says: always (Yes), only when the line does not fit whole (MultiLine),
// where it was written (Leave), or wherever it is cheapest (No).
void LineLayout::breakAfterTemplateHeaders(std::vector<LayoutToken>& out) const {
  using Template = FormatStyle::TemplateBreakStyle;
  Template mode = style_.AlwaysBreakTemplateDeclarations;
  if (mode == Template::Yes) return;
  uint64_t width = line_.Indent;
  // A break forced elsewhere (a return type on its own line, a line
  // comment) makes the declaration span lines as surely as its width does;
  // a body's brace wrapped onto a line of its own does not.
  bool spansLines = false;
  for (const LayoutToken& lt : out) {
    width += lt.Spaces + lt.FirstWidth;
    const TokenInfo& info = st_.Info[lt.Index];
    spansLines = spansLines || lt.MultiLine ||
                 (lt.MustBreak && !info.MustBreakBefore &&
                  info.R != Role::BlockOpen);
  }
  bool fits = !spansLines &&
              (style_.ColumnLimit == 0 || width <= style_.ColumnLimit);
  for (LayoutToken& lt : out) {
    if (!st_.Info[lt.Index].MustBreakBefore) continue;
    bool written = toks_[lt.Index].NewlinesBefore > 0;
    switch (mode) {
      case Template::Yes:
        break;
      case Template::Leave:
        lt.MustBreak = written;
        lt.CanBreak = false;
        break;
      case Template::MultiLine:
        // Without a column limit, a line keeps the breaks it was written
        // with.
        lt.MustBreak = !fits || (style_.ColumnLimit == 0 && written);
        lt.CanBreak = false;
        break;
      case Template::No:
        lt.MustBreak = style_.ColumnLimit == 0 && written;
        lt.CanBreak = true;
        lt.Penalty = static_cast<uint16_t>(weighted(
            kTemplateHeaderPenalty, style_.PenaltyBreakTemplateDeclaration, 10));
        break;
    }
  }
}

bool LineLayout::multiLineLambda(uint32_t i) const {
  const uint32_t n = static_cast<uint32_t>(toks_.size());
  if (i >= n || toks_[i].S != Sym::LSquare) return false;
  int32_t close = st_.Match[i];
  if (close <= static_cast<int32_t>(i)) return false;
  // Past the parameters and what may follow them, to the body's brace.
  uint32_t j = static_cast<uint32_t>(close) + 1;
  for (int steps = 0; j < n && steps < 32; ++steps) {
    const Token& t = toks_[j];
    if (t.S == Sym::LBrace) break;
    if (t.S == Sym::Semi || t.S == Sym::Comma || t.S == Sym::RParen) return false;
    int32_t m = st_.Match[j];
    j = (t.S == Sym::LParen || t.S == Sym::LSquare) && m > static_cast<int32_t>(j)
            ? static_cast<uint32_t>(m) + 1
            : j + 1;
  }
  return j < n && toks_[j].S == Sym::LBrace &&
         st_.Info[j].R == Role::BlockOpen &&
         st_.Info[j].Block == BlockKind::Lambda;
}

int LineLayout::lambdaArguments(uint32_t open) const {
  int32_t close = st_.Match[open];
  if (close <= static_cast<int32_t>(open)) return 0;
  int count = 0;
  bool start = true;
  // A lambda whose body spans lines with arguments after it counts as two:
  // the arguments after its '}' would hang off the body's last line.
  bool pending = false;
  bool followed = false;
  for (uint32_t j = open + 1; j < static_cast<uint32_t>(close);) {
    const Token& t = toks_[j];
    if (isComment(t)) {
      ++j;
      continue;
    }
    if (start && multiLineLambda(j)) {
      ++count;
      pending = true;
    } else if (t.S == Sym::Comma && pending) {
      followed = true;
    }
    start = t.S == Sym::Comma;
    int32_t m = st_.Match[j];
    bool opener = t.S == Sym::LParen || t.S == Sym::LSquare || t.S == Sym::LBrace;
    j = opener && m > static_cast<int32_t>(j) ? static_cast<uint32_t>(m) + 1 : j + 1;
  }
  return followed ? std::max(count, 2) : count;
}

// A call with two or more lambdas among its arguments whose bodies span
// lines, or with one that other arguments follow, breaks after its '(' and
// starts each of those lambdas on a line of its own, rather than hanging
// one body after another off the call's line. The line holding the call's
// '(' breaks after it; a line that resumes the arguments after a lambda's
// body starts the next lambda, and the argument right after the body, at
// its own indent.
void LineLayout::breakBeforeLambdaArguments(std::vector<LayoutToken>& out) const {
  if (code_idx_.empty()) return;
  auto lambdaStartsAt = [&](size_t k) {
    const Token& t = toks_[out[k].Index];
    if (isComment(t) || !multiLineLambda(out[k].Index)) return false;
    int64_t c = pos_[rel(out[k].Index)];
    return c > 0 && (sym(c - 1) == Sym::Comma || sym(c - 1) == Sym::LParen);
  };
  bool any = false;
  for (uint32_t i : code_idx_) any = any || toks_[i].S == Sym::LSquare;
  if (!any) return;
  // The line resumes the arguments after a lambda's body.
  uint32_t first = code_idx_[0];
  if (st_.Info[first].R == Role::BlockClose && st_.Match[first] >= 0) {
    // Back from the body's '{', past whole brackets, to the '(' around.
    int64_t t = st_.Match[first] - 1;
    while (t >= 0) {
      const Token& b = toks_[t];
      int32_t m = st_.Match[t];
      if ((b.S == Sym::RParen || b.S == Sym::RSquare || b.S == Sym::RBrace) &&
          m >= 0 && m < t) {
        t = m - 1;
        continue;
      }
      if (b.S == Sym::LParen || b.S == Sym::LSquare || b.S == Sym::LBrace ||
          b.S == Sym::Semi)
        break;
      --t;
    }
    if (t >= 0 && toks_[t].S == Sym::LParen &&
        lambdaArguments(static_cast<uint32_t>(t)) >= 2) {
      for (size_t k = 1; k < out.size(); ++k) {
        // The argument right after the body's "}," starts a line too.
        bool afterBody = pos_[rel(out[k].Index)] == 2 && sym(1) == Sym::Comma;
        if (!lambdaStartsAt(k) && !afterBody) continue;
        out[k].MustBreak = true;
        out[k].BreakToIndent = true;
      }
    }
  }
  for (size_t k = 0; k < out.size(); ++k) {
    uint32_t i = out[k].Index;
    if (toks_[i].S != Sym::LParen || st_.Info[i].R == Role::ControlParenOpen ||
        st_.Match[i] < static_cast<int32_t>(line_.Last) ||
        lambdaArguments(i) < 2)
      continue;
    if (k + 1 < out.size()) out[k + 1].MustBreak = true;
    for (size_t a = k + 2; a < out.size(); ++a)
      if (lambdaStartsAt(a)) out[a].MustBreak = true;
  }
}

}  // namespace quarn::format
