#include "platform/quarn/format/layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/quarn/format/line_layout.h"

namespace quarn::format {

// The line's first class key (class, struct or union), or none: the brace
// flags tell them apart.
Sym LineLayout::classKey() const {
  for (uint32_t i : code_idx_) {
    Sym s = toks_[i].S;
    if (s == Sym::KwClass || s == Sym::KwStruct || s == Sym::KwUnion) return s;
  }
  return Sym::None;
}

// A braced list that ends in a comma holds one element per line, and its
// closing brace goes on a line of its own: the tokens that must start a line
// for that, by position in the line.
std::vector<bool> LineLayout::ownLineElements() const {
  std::vector<bool> ownLine(line_.Last - line_.First, false);
  for (int64_t k = 0; at(k); ++k) {
    if (role(k) != Role::ListOpen) continue;
    int64_t close = matchOf(k);
    if (close <= k + 1 || sym(close - 1) != Sym::Comma) continue;
    ownLine[rel(code_idx_[k + 1])] = true;
    ownLine[rel(code_idx_[close])] = true;
    for (int64_t e = k + 1; e < close; ++e) {
      Sym s = sym(e);
      if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
          role(e) == Role::TemplateOpen) {
        int64_t m = role(e) == Role::TemplateOpen ? -1 : matchOf(e);
        if (m > e && m < close) e = m;
      } else if (s == Sym::Comma && e + 1 < close) {
        ownLine[rel(code_idx_[e + 1])] = true;
      }
    }
  }
  return ownLine;
}

void LineLayout::markScope(LayoutToken& lt, Sym s, Role r, Walk& w) const {
  bool opener = s == Sym::LParen || s == Sym::LSquare || r == Role::ListOpen ||
                r == Role::BodyOpen || r == Role::TemplateOpen;
  bool closer = s == Sym::RParen || s == Sym::RSquare ||
                r == Role::ListClose || r == Role::BodyClose ||
                r == Role::TemplateClose;
  if (opener) lt.Scope = 1;
  if (closer) lt.Scope = -1;
  // ">>" may close two template argument lists at once.
  if (r == Role::TemplateOpen) ++w.OpenTemplates;
  if (r == Role::TemplateClose) {
    if (s == Sym::GreaterGreater && w.OpenTemplates >= 2) lt.Scope = -2;
    w.OpenTemplates = std::max(w.OpenTemplates + lt.Scope, 0);
  }
  if (r == Role::BodyOpen) lt.NoBreakInside = true;
  lt.CtorInitColon = r == Role::CtorInitColon;
}

// A comment after the line's first token; `index` is its place in the
// output.
void LineLayout::layoutComment(LayoutToken& lt, uint32_t i, size_t index,
                               Walk& w) const {
  const Token& t = toks_[i];
  const Token& prev = toks_[i - 1];
  if (t.NewlinesBefore > 0) {
    lt.MustBreak = true;
    // A comment that starts a line after a comma breaks the list there: a
    // one-per-line list then breaks at every comma.
    lt.AfterComma = w.PrevCode >= 0 && sym(w.PrevCode) == Sym::Comma &&
                    prev.Kind != TokenKind::LineComment &&
                    prev.Kind != TokenKind::BlockComment;
    lt.ContinuesComment =
        i > line_.First + 1 &&
        continuesLineComment(code_, toks_, i,
                             index > 0 && w.PreviousContinues,
                             style_.TabWidth, style_.IndentWidth);
    w.PreviousContinues = lt.ContinuesComment;
    if (lt.ContinuesComment) return;
    // Before a declaration that starts a line of its own (after a template
    // header), a comment takes the declaration's column.
    uint32_t j = i + 1;
    while (j < line_.Last && isComment(toks_[j])) ++j;
    if (j < line_.Last && st_.Info[j].MustBreakBefore) lt.BreakToIndent = true;
    // A comment that starts a line stays with code that follows it.
    if (i + 1 < line_.Last && !isComment(toks_[i + 1]) &&
        toks_[i + 1].NewlinesBefore == 0)
      w.LeadingComment = index;
    return;
  }
  bool endsLine = i + 1 == line_.Last || toks_[i + 1].NewlinesBefore > 0;
  // A block comment inside the statement keeps its spacing whether or not a
  // break follows it, so that breaking there is undone alike.
  lt.Spaces = (t.Kind == TokenKind::LineComment || i + 1 == line_.Last)
                  ? static_cast<uint16_t>(style_.SpacesBeforeTrailingComments)
                  : (t.SpaceBefore ? 1 : 0);
  if (prev.Kind == TokenKind::LineComment) lt.MustBreak = true;
  lt.TrailingComment = t.Kind == TokenKind::LineComment && endsLine;
  // An argument comment, as in "f(a, /*flag=*/true)", goes with the code
  // after it: a break may come before it instead.
  if (t.Kind == TokenKind::BlockComment && !endsLine && !isComment(prev) &&
      !isComment(toks_[i + 1]) &&
      (prev.S == Sym::Comma || prev.S == Sym::LParen ||
       role(w.PrevCode) == Role::ListOpen || !toks_[i + 1].SpaceBefore))
    w.LeadingComment = index;
}

// Code token i after the line's first token.
void LineLayout::layoutCode(LayoutToken& lt, uint32_t i, Role r,
                            std::vector<LayoutToken>& out, Walk& w) const {
  const Token& t = toks_[i];
  const Token& prev = toks_[i - 1];
  bool afterLeadingComment = w.LeadingComment + 1 == out.size();
  // Past a comment inside the line, breaks follow the code around it.
  bool afterInlineComment = isComment(prev) &&
                            prev.Kind == TokenKind::BlockComment &&
                            w.PrevCode >= 0 && t.NewlinesBefore == 0;
  placeSpaces(lt, i, w);

  const Token& before =
      afterInlineComment ? toks_[code_idx_[w.PrevCode]] : prev;
  Role pr = isComment(before) ? Role::None : role(w.PrevCode);
  size_t depth = static_cast<size_t>(std::max(w.Nesting, 0));
  w.Shifted.resize(depth + 1, false);
  if (w.PrevCode >= 0 &&
      (sym(w.PrevCode) == Sym::Comma || isAssignment(sym(w.PrevCode))))
    w.Shifted[depth] = false;
  bool shift = t.S == Sym::LessLess && isBinaryOperator(w.C);
  w.FirstShift = shift && !w.Shifted[depth];
  if (shift) w.Shifted[depth] = true;
  BreakChoice choice = breakBefore(lt, i, r, before, w);
  bool can = choice.Can;
  forceBreaks(lt, i, r, pr, can, w);
  // A closer that a line comment pushes onto a line of its own goes under
  // the line its opener stands on: a list's brace, and a call's ')' that
  // ends the statement or opens a body.
  if (prev.Kind == TokenKind::LineComment &&
      (r == Role::ListClose ||
       (t.S == Sym::RParen && (!at(w.C + 1) || sym(w.C + 1) == Sym::Semi ||
                               sym(w.C + 1) == Sym::LBrace ||
                               sym(w.C + 1) == Sym::KwConst))))
    lt.CloseOnOwnLine = true;
  // By the code before, past any comment, so that a comment moved onto a
  // line of its own does not change where the line continues.
  if (w.PrevCode >= 0) {
    Sym ps = sym(w.PrevCode);
    // (The '=' of "operator=" names a function.)
    bool assigns = isAssignment(ps) && opAt(w.PrevCode) != Op::Declarator &&
                   !operatorName_[rel(code_idx_[w.PrevCode])];
    lt.OperandStart = ps == Sym::KwReturn || ps == Sym::Comma || assigns;
    lt.OperandAfterComma = ps == Sym::Comma;
    lt.AfterReturn = ps == Sym::KwReturn;
    lt.ClauseStart = ps == Sym::Semi;
    lt.AfterAssignment = assigns;
    bool breaksBefore = style_.BreakBeforeBinaryOperators !=
                        FormatStyle::BinaryOperatorBreakingStyle::None;
    lt.StreamShift = t.S == Sym::LessLess && isBinaryOperator(w.C);
    lt.AtAssignment =
        style_.BreakBeforeBinaryOperators ==
                FormatStyle::BinaryOperatorBreakingStyle::All
            ? isAssignment(t.S) && op_[rel(i)] != Op::Declarator
            : assigns;
    lt.AtOperand = breaksBefore ? isBinaryOperator(w.C) && t.S != Sym::LessLess
                                : isBinaryOperator(w.PrevCode) &&
                                      ps != Sym::LessLess;
    Sym op = breaksBefore ? t.S : ps;
    lt.AtComparison =
        lt.AtOperand &&
        (op == Sym::EqualEqual || op == Sym::ExclaimEqual || op == Sym::Less ||
         op == Sym::Greater || op == Sym::LessEqual ||
         op == Sym::GreaterEqual || op == Sym::Spaceship);
    lt.OperatorLevel =
        lt.AtOperand ? static_cast<uint8_t>(binaryPenalty(op)) : 0;
  }
  // Breaks inside nested brackets cost more the deeper they are, so the
  // outer structure breaks first; from about 80 levels on, all alike.
  // Inside template arguments a break costs more still, and far more in
  // nested ones: the type reads best whole, with what it declares on the
  // next line, and an inner argument list best unbroken.
  int64_t templates = std::min(w.OpenTemplates, 3);
  uint16_t cost = static_cast<uint16_t>(std::min<int64_t>(
      choice.Penalty + int64_t{w.Nesting} * (w.Nesting + 1) * 10 +
          100 * templates * templates,
      UINT16_MAX));
  if (afterLeadingComment && !lt.MustBreak) {
    out.back().CanBreak = can;
    out.back().Penalty = cost;
    can = false;
  }
  lt.CanBreak = can;
  lt.Penalty = cost;
  if ((t.S == Sym::LParen && r != Role::ControlParenOpen) ||
      r == Role::TemplateOpen) {
    // A template header's parameters count as parameters, other template
    // arguments as arguments. Where declarations stand (outside function
    // bodies) every list of a declaration's line counts as parameters, an
    // initialiser's arguments too; inside a body only a lambda's do.
    bool inBody = !atDeclarationScope() || w.BodyNesting > 0;
    bool parameters =
        st_.Info[i].R == Role::TemplateOpen ||
        (t.S == Sym::LParen &&
         (inBody ? param_[rel(i)] && w.PrevCode >= 0 &&
                       sym(w.PrevCode) == Sym::RSquare
                 : r != Role::TemplateOpen));
    lt.OnePerLine = parameters ? !style_.BinPackParameters
                               : !style_.BinPackArguments;
    lt.OnePerLineStrict =
        lt.OnePerLine &&
        !(parameters ? style_.AllowAllParametersOfDeclarationOnNextLine
                     : style_.AllowAllArgumentsOnNextLine);
    lt.FitsAfterOpener = t.S == Sym::LParen && !style_.AlignAfterOpenBracket;
    lt.OpenerBreaksFirst = lt.OnePerLine && !parameters &&
                           t.S == Sym::LParen && lambdaInMiddle(w.C);
  }
  // A braced list in the style of a call's arguments is packed as they
  // are, unless it is long enough to read as a table.
  if (r == Role::ListOpen && style_.Cpp11BracedListStyle &&
      !style_.BinPackArguments && !longList(w.C)) {
    lt.OnePerLine = true;
    lt.OnePerLineStrict = !style_.AllowAllArgumentsOnNextLine;
  }
  // Designated initialisers, each naming its member, read one per line.
  if (r == Role::ListOpen && sym(w.C + 1) == Sym::Period &&
      at(w.C + 2) && isPlainIdentifier(*at(w.C + 2))) {
    lt.OnePerLine = true;
    lt.OnePerLineStrict = false;
  }
  // Packed lists whose elements are braced lists (records, pairs) put one
  // element per line; from six elements at the top of the line, or from a
  // table's many anywhere, they stay packed.
  int elements = 0;
  if (r == Role::ListOpen && style_.Cpp11BracedListStyle &&
      style_.BinPackArguments && holdsBracedLists(w.C, &elements) &&
      (elements < 6 || (w.Nesting > 0 && elements < 20))) {
    lt.OnePerLine = true;
    lt.OnePerLineStrict = !style_.AllowAllArgumentsOnNextLine;
  }
  // AlignAfterOpenBracket's AlwaysBreak and BlockIndent: a '(' of a call
  // or declaration, and with BlockIndent its ')', which may then start a
  // line.
  using OB = FormatStyle::OpenBracketBreakingStyle;
  if (style_.OpenBracketBreaking != OB::AsNeeded) {
    auto breaksAfter = [&](uint32_t open) {
      return toks_[open].S == Sym::LParen &&
             st_.Info[open].R != Role::ControlParenOpen;
    };
    if (breaksAfter(i)) lt.BreakAfterOpener = true;
    int32_t open = st_.Match[i];
    if (style_.OpenBracketBreaking == OB::BlockIndent && t.S == Sym::RParen &&
        open >= static_cast<int32_t>(line_.First) &&
        breaksAfter(static_cast<uint32_t>(open)) &&
        static_cast<uint32_t>(open) + 1 < i && w.BodyNesting == 0) {
      lt.BlockIndentCloser = true;
      lt.CanBreak = true;
    }
  }
  lt.AfterComma = w.PrevCode >= 0 && sym(w.PrevCode) == Sym::Comma;
  lt.FirstBase = w.PrevCode >= 0 && sym(w.PrevCode) == Sym::Colon &&
                 inheritance_[rel(code_idx_[w.PrevCode])] &&
                 style_.BreakInheritanceList ==
                     FormatStyle::InheritanceListBreakingStyle::BeforeColon;
  if (w.PrevCode > 0 && role(w.PrevCode) == Role::ControlParenOpen) {
    Sym key = sym(w.PrevCode - 1);
    if (key == Sym::KwConstexpr && w.PrevCode > 1) key = sym(w.PrevCode - 2);
    lt.ConditionStart = key == Sym::KwIf || key == Sym::KwFor;
  }
  if (w.PrevCode >= 0) {
    bool conditional = sym(w.PrevCode) == Sym::Question ||
                       ternaryColon_[rel(code_idx_[w.PrevCode])];
    lt.AfterOperator =
        conditional ||
        (style_.BreakBeforeBinaryOperators ==
             FormatStyle::BinaryOperatorBreakingStyle::None &&
         isBinaryOperator(w.PrevCode));
  }
  if (style_.BreakBeforeTernaryOperators) {
    lt.TernaryQuestion = t.S == Sym::Question;
    lt.TernaryColon = ternaryColon_[rel(i)];
  }
  lt.LeadsOperand =
      (style_.BreakBeforeBinaryOperators !=
           FormatStyle::BinaryOperatorBreakingStyle::None &&
       lt.AtOperand) ||
      (lt.AtAssignment && isAssignment(t.S)) || lt.TernaryQuestion ||
      lt.TernaryColon;
  lt.ChainLink = (t.S == Sym::Period || t.S == Sym::Arrow) &&
                 !trailingArrow_[rel(i)] && w.PrevCode >= 0 &&
                 sym(w.PrevCode) == Sym::RParen && lt.CanBreak;
  lt.LastLink = lt.ChainLink && !lastLink_.empty() && lastLink_[w.C];
  lt.SubscriptLink = (t.S == Sym::Period || t.S == Sym::Arrow) &&
                     w.PrevCode >= 0 && sym(w.PrevCode) == Sym::RSquare &&
                     lt.CanBreak;
  if (t.Kind == TokenKind::String && w.PrevCode >= 0) {
    const Token& p = *at(w.PrevCode);
    lt.StringContinuation =
        p.Kind == TokenKind::String || p.Kind == TokenKind::RawString;
    const Token* n = at(w.C + 1);
    lt.MultilineStringStart =
        !lt.StringContinuation && style_.AlwaysBreakBeforeMultilineStrings &&
        n && n->Kind == TokenKind::String &&
        ((p.S == Sym::LParen && w.PrevCode > 0 &&
          (isPlainIdentifier(*at(w.PrevCode - 1)) ||
           role(w.PrevCode - 1) == Role::TemplateClose)) ||
         isAssignment(p.S) || p.S == Sym::KwReturn || p.S == Sym::Comma ||
         (isBinaryOperator(w.PrevCode) && p.S != Sym::LessLess &&
          w.Nesting <= 1));
  }
  if (afterLeadingComment && !lt.MustBreak) {
    // The comment before it holds the break at the comma.
    out.back().AfterComma = lt.AfterComma;
    lt.AfterComma = false;
  }
  if (lt.Scope > 0) {
    ++w.Nesting;
    if (lt.NoBreakInside) ++w.BodyNesting;
  } else if (lt.Scope < 0) {
    w.Nesting = std::max(w.Nesting + lt.Scope, 0);
    if (r == Role::BodyClose && w.BodyNesting > 0) --w.BodyNesting;
  }
}

std::vector<LayoutToken> LineLayout::run() {
  findTemplateEnds();
  findTemplates();
  findDeclarations();
  classifyOperators();
  findCasts();
  findLastLinks();
  findRangeForColons();
  findInheritanceList();
  findTernaryColons();

  Walk w;
  w.Wrap = braceWrappingOf(style_);
  w.ClassKey = classKey();
  w.OwnLine = ownLineElements();
  std::vector<LayoutToken> out;
  out.reserve(line_.Last - line_.First);
  for (uint32_t i = line_.First; i < line_.Last; ++i) {
    const Token& t = toks_[i];
    bool comment = isComment(t);
    if (!comment) ++w.C;
    LayoutToken lt;
    lt.Index = i;
    measureWidths(lt, t, text(i));
    Role r = comment ? Role::None : role(w.C);
    if (!comment) markScope(lt, t.S, r, w);
    if (i == line_.First) {
      out.push_back(lt);
      if (!comment) w.PrevCode = w.C;
      if (lt.Scope > 0) ++w.Nesting;
      continue;
    }
    if (comment) {
      layoutComment(lt, i, out.size(), w);
    } else {
      layoutCode(lt, i, r, out, w);
      w.PrevCode = w.C;
    }
    out.push_back(lt);
  }
  breakAfterTemplateHeaders(out);
  breakInheritanceList(out);
  breakBeforeLambdaArguments(out);
  measureColumnLists(out);
  commentedDeclaratorsApart(out);
  {
    std::vector<size_t> open;
    for (size_t k = 0; k < out.size(); ++k) {
      if (out[k].Scope > 0) {
        open.push_back(k);
      } else if (out[k].Scope < 0) {
        for (int c = out[k].Scope; c < 0 && !open.empty(); ++c) open.pop_back();
      } else if (!open.empty() && toks_[out[k].Index].S == Sym::Comma) {
        out[open.back()].SeveralElements = true;
      }
    }
  }
  // Only a line that cannot stay whole asks which operands must.
  uint64_t width = line_.Indent;
  bool whole = style_.ColumnLimit != 0;
  for (size_t k = 0; k < out.size() && whole; ++k) {
    width += (k == 0 ? 0 : out[k].Spaces) + out[k].FirstWidth;
    whole = !out[k].MultiLine && (k == 0 || !out[k].MustBreak);
  }
  if (style_.ColumnLimit != 0) breakStreamsBetweenLiterals(out);
  if (style_.ColumnLimit != 0 && (!whole || width > style_.ColumnLimit)) {
    breakStreamsAfterNewlines(out);
    findOperandSeals();
    for (LayoutToken& lt : out) {
      int64_t c = pos_[rel(lt.Index)];
      if (c >= 0) lt.SealEnd = sealEnd_[c];
    }
  }
  // A one-line block comment that ends the line is trailing as a line
  // comment is.
  if (out.size() > 1) {
    LayoutToken& last = out.back();
    if (toks_[last.Index].Kind == TokenKind::BlockComment && !last.MustBreak &&
        !last.MultiLine)
      last.TrailingComment = true;
  }
  // A line comment ends its line, and one that starts a line keeps it,
  // however the rest of the line is laid out.
  for (size_t k = 1; k < out.size(); ++k) {
    const Token& t = toks_[out[k].Index];
    out[k].FixedBreak =
        out[k].MustBreak &&
        (toks_[out[k - 1].Index].Kind == TokenKind::LineComment ||
         (t.Kind == TokenKind::LineComment && t.NewlinesBefore > 0));
  }
  return out;
}

// A declaration of several variables with a line comment after one of its
// commas, written about the variable before it, puts every variable on a
// line of its own.
void LineLayout::commentedDeclaratorsApart(std::vector<LayoutToken>& out) const {
  if (!severalVariables_) return;
  bool commented = false;
  int depth = 0;
  for (const LayoutToken& lt : out) {
    const Token& t = toks_[lt.Index];
    if (depth == 0 && t.Kind == TokenKind::LineComment &&
        t.NewlinesBefore == 0 && lt.Index > line_.First &&
        toks_[lt.Index - 1].S == Sym::Comma)
      commented = true;
    depth = std::max(depth + lt.Scope, 0);
  }
  if (!commented) return;
  depth = 0;
  bool afterComma = false;
  for (LayoutToken& lt : out) {
    const Token& t = toks_[lt.Index];
    if (!isComment(t)) {
      if (afterComma) lt.MustBreak = true;
      afterComma = depth == 0 && t.S == Sym::Comma;
    }
    depth = std::max(depth + lt.Scope, 0);
  }
}

namespace {

// Where each opener of `out` closes (SIZE_MAX: not on the line).
std::vector<size_t> closersOf(const std::vector<LayoutToken>& out) {
  const size_t n = out.size();
  std::vector<size_t> open;  // openers still open
  std::vector<size_t> closeOf(n, SIZE_MAX);
  for (size_t k = 0; k < n; ++k) {
    if (out[k].Scope > 0) {
      open.push_back(k);
    } else if (out[k].Scope < 0) {
      for (int c = out[k].Scope; c < 0 && !open.empty(); ++c) {
        closeOf[open.back()] = k;
        open.pop_back();
      }
    }
  }
  return closeOf;
}

// A table layout of a list's elements: how many columns, how wide in all,
// how many rows, and each column's width.
struct ColumnFormat {
  size_t Columns = 0;
  uint32_t Total = 0;
  size_t Rows = 0;
  std::vector<uint32_t> Sizes;
};

// Fills `formats` with the column counts whose columns are even (widths
// within `maxSpread`, the last one aside) and whose rows fit in `limit`,
// fewest columns first. `lengths` holds each element with its comma,
// `endLengths` the same with what stays with the last element. Returns the
// narrowest total width (UINT16_MAX: none fits).
uint32_t fitColumnFormats(const std::vector<uint32_t>& lengths,
                          const std::vector<uint32_t>& endLengths,
                          unsigned limit, uint32_t maxSpread,
                          std::vector<uint32_t>& widest,
                          std::vector<uint32_t>& least,
                          std::vector<ColumnFormat>& formats) {
  const size_t items = lengths.size();
  uint32_t narrowest = UINT16_MAX;
  formats.clear();
  const size_t maxColumns = limit / 3;
  for (size_t columns = 2; columns <= maxColumns && columns <= items;
       ++columns) {
    widest.assign(columns, 0);
    least.assign(columns, UINT32_MAX);
    for (size_t e = 0; e < items; ++e) {
      size_t column = e % columns;
      uint32_t w = column == columns - 1 ? endLengths[e] : lengths[e];
      widest[column] = std::max(widest[column], w);
      least[column] = std::min(least[column], w);
    }
    bool even = true;
    uint64_t total = columns - 1;
    for (size_t c = 0; c < columns; ++c) {
      total += widest[c];
      if (c + 1 < columns && widest[c] - least[c] > maxSpread) even = false;
    }
    if (even && total <= limit) {
      narrowest = std::min<uint32_t>(narrowest, static_cast<uint32_t>(total));
      formats.push_back({columns, static_cast<uint32_t>(total),
                         (items + columns - 1) / columns, widest});
    }
  }
  return narrowest;
}

// Marks the list opened at out[k], whose elements start at `starts`, as
// laid out in `f` (nothing when null), for the list on the opener's line or,
// with `nextLine`, on the next.
void markColumns(std::vector<LayoutToken>& out, size_t k,
                 const ColumnFormat* f, bool nextLine,
                 const std::vector<size_t>& starts,
                 const std::vector<uint32_t>& lengths) {
  if (!f) return;
  (nextLine ? out[k].ColumnsNext : out[k].Columns) =
      static_cast<uint8_t>(f->Columns);
  for (size_t e = 1; e < lengths.size(); ++e) {
    LayoutToken& first = out[starts[e]];
    size_t column = e % f->Columns;
    uint32_t pad = column == 0 ? 0 : f->Sizes[column - 1] - lengths[e - 1];
    (nextLine ? first.RowStartNext : first.RowStart) = column == 0;
    (nextLine ? first.ColumnPadNext : first.ColumnPad) =
        static_cast<uint8_t>(std::min<uint32_t>(pad, UINT8_MAX));
  }
}

}  // namespace

// Braced lists long enough to read as a table (six elements or more for one
// that starts outside all brackets where arguments are bin-packed, twenty
// for any other) are laid out in aligned columns where such a layout fits
// from where the first element starts, else one per line. Columns of
// elements whose widths differ by more than ten do not align, nor do lists
// that hold comments or designated initialisers.
void LineLayout::measureColumnLists(std::vector<LayoutToken>& out) const {
  constexpr size_t kMinElements = 6;
  constexpr size_t kNestedElements = 20;
  constexpr uint32_t kMaxSpread = 10;
  if (!style_.Cpp11BracedListStyle || style_.ColumnLimit == 0) return;
  const size_t n = out.size();
  bool lists = false;
  for (size_t k = 0; k < n && !lists; ++k)
    lists = out[k].Scope > 0 && st_.Info[out[k].Index].R == Role::ListOpen;
  if (!lists) return;
  const std::vector<size_t> closeOf = closersOf(out);
  // Where each token ends when nothing before it breaks (0: something
  // must, so where the line's lists start is not known here).
  std::vector<uint32_t> ends(n, 0);
  uint64_t end = line_.Indent;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && (out[k].MustBreak || out[k - 1].MultiLine)) break;
    end += (k == 0 ? 0 : out[k].Spaces) + out[k].FirstWidth;
    if (end >= UINT16_MAX) break;
    ends[k] = static_cast<uint32_t>(end);
  }
  std::vector<ColumnFormat> formats;
  std::vector<size_t> starts;  // each element's first token
  int depth = 0;
  std::vector<uint32_t> lengths;     // each element with its comma
  std::vector<uint32_t> endLengths;  // ... the last with what follows
  std::vector<uint32_t> widest;
  std::vector<uint32_t> least;
  for (size_t k = 0; k < n; ++k) {
    const LayoutToken& lt = out[k];
    int before = depth;
    depth = std::max(depth + lt.Scope, 0);
    if (lt.Scope <= 0 || closeOf[k] == SIZE_MAX ||
        st_.Info[lt.Index].R != Role::ListOpen)
      continue;
    size_t close = closeOf[k];
    // Designated initialisers are no table (they go one per line).
    if (toks_[out[k + 1].Index].S == Sym::Period) continue;
    // A nested list counts only when long: its direct elements are counted
    // first (up to the number that matters), so that lists inside lists do
    // not each measure all that the outer ones hold.
    if (before != 0 || !style_.BinPackArguments) {
      size_t commas = 0;
      for (size_t j = k + 1; j < close && commas + 1 < kNestedElements; ++j) {
        if (out[j].Scope > 0 && closeOf[j] != SIZE_MAX && closeOf[j] < close)
          j = closeOf[j];
        else if (toks_[out[j].Index].S == Sym::Comma)
          ++commas;
      }
      if (commas + 1 < kNestedElements) continue;
    }
    lengths.clear();
    starts.clear();
    bool usable = close > k + 1;
    uint32_t width = 0;
    bool itemStart = true;
    int inner = 0;
    for (size_t j = k + 1; j < close && usable; ++j) {
      const LayoutToken& e = out[j];
      const Token& t = toks_[e.Index];
      if (isComment(t) || e.MultiLine || e.MustBreak) usable = false;
      if (itemStart) starts.push_back(j);
      width += (itemStart ? 0 : e.Spaces) + e.FirstWidth;
      itemStart = false;
      inner += e.Scope;
      if (inner == 0 && t.S == Sym::Comma) {
        lengths.push_back(width);
        width = 0;
        itemStart = true;
      }
    }
    if (!usable) continue;
    bool trailingComma = itemStart;
    if (!trailingComma) lengths.push_back(width);
    size_t items = lengths.size();
    if (items < kMinElements ||
        ((before != 0 || !style_.BinPackArguments) && items < kNestedElements))
      continue;
    endLengths = lengths;
    if (!trailingComma) {
      // The closing brace and what cannot be broken from it stay with the
      // last element.
      uint32_t rest = out[close].Spaces + out[close].FirstWidth;
      for (size_t j = close + 1;
           j < n && !out[j].CanBreak && !out[j].MustBreak &&
           !isComment(toks_[out[j].Index]);
           ++j)
        rest += out[j].Spaces + out[j].FirstWidth;
      endLengths.back() += rest;
    }
    uint32_t narrowest =
        fitColumnFormats(lengths, endLengths, style_.ColumnLimit, kMaxSpread,
                         widest, least, formats);
    out[k].ColumnsWidth = static_cast<uint16_t>(narrowest);
    if (formats.empty() || ends[k] == 0) continue;
    // As wide as the room from where the first element starts allows, but
    // no wider than the fewest rows need.
    auto choose = [&](uint32_t at) -> const ColumnFormat* {
      const ColumnFormat* best = nullptr;
      uint32_t room = at < style_.ColumnLimit ? style_.ColumnLimit - at : 0;
      for (size_t f = formats.size(); f-- > 0;) {
        if (formats[f].Total > room) continue;
        if (best && formats[f].Rows > best->Rows) break;
        best = &formats[f];
      }
      return best;
    };
    uint32_t sameAt = ends[k] + out[k + 1].Spaces;
    uint32_t nextAt = line_.Indent + style_.ContinuationIndentWidth;
    const ColumnFormat* same = choose(sameAt);
    const ColumnFormat* next = choose(nextAt);
    markColumns(out, k, same, false, starts, lengths);
    markColumns(out, k, next, true, starts, lengths);
    if (same) out[k].ColumnsAt = static_cast<uint16_t>(sameAt);
    if (next) out[k].ColumnsNextAt = static_cast<uint16_t>(nextAt);
  }
}

// In a line that does not stay whole, a stream's '<<' after a literal that
// ends a line of output ("...\n", '\n') or after endl starts a line, so
// that the lines of code read as the lines written.
void LineLayout::breakStreamsAfterNewlines(std::vector<LayoutToken>& out) const {
  for (size_t k = 1; k < out.size(); ++k) {
    LayoutToken& lt = out[k];
    if (!lt.StreamShift || lt.MustBreak || !lt.CanBreak) continue;
    int64_t c = pos_[rel(lt.Index)];
    if (c <= 0) continue;
    const Token& before = *at(c - 1);
    std::string_view tx = text(code_idx_[c - 1]);
    bool newline =
        (before.Kind == TokenKind::String && tx.size() >= 3 &&
         tx.substr(tx.size() - 3) == "\\n\"") ||
        (before.Kind == TokenKind::Char && tx == "'\\n'") ||
        (isPlainIdentifier(before) && tx == "endl");
    if (newline) lt.MustBreak = true;
  }
}

namespace {

// Storage for one layout's per-token vectors, lent to one layout at a time.
struct LayoutScratch {
  std::vector<uint32_t> CodeIdx;
  std::vector<int64_t> Pos;
  std::vector<Op> Ops;
  std::vector<Role> Templates;
  std::vector<int64_t> TemplateEnds;
  std::vector<uint32_t> SealEnd;
  bool Lent = false;
};

LayoutScratch& layoutScratch() {
  thread_local LayoutScratch scratch;
  return scratch;
}

// Past this many tokens a layout's storage is freed rather than kept.
constexpr size_t kKeptTokens = 4096;

template <typename T>
void keep(std::vector<T>& from, std::vector<T>& to) {
  if (from.capacity() <= kKeptTokens) to = std::move(from);
}

}  // namespace

void LineLayout::borrowScratch() {
  LayoutScratch& scratch = layoutScratch();
  if (scratch.Lent) return;
  scratch.Lent = true;
  borrowed_ = true;
  code_idx_ = std::move(scratch.CodeIdx);
  code_idx_.clear();
  pos_ = std::move(scratch.Pos);
  op_ = std::move(scratch.Ops);
  tmpl_ = std::move(scratch.Templates);
  templateEnds_ = std::move(scratch.TemplateEnds);
  templateEnds_.clear();
  sealEnd_ = std::move(scratch.SealEnd);
  sealEnd_.clear();
}

void LineLayout::returnScratch() {
  if (!borrowed_) return;
  LayoutScratch& scratch = layoutScratch();
  scratch.Lent = false;
  keep(code_idx_, scratch.CodeIdx);
  keep(pos_, scratch.Pos);
  keep(op_, scratch.Ops);
  keep(tmpl_, scratch.Templates);
  keep(templateEnds_, scratch.TemplateEnds);
  keep(sealEnd_, scratch.SealEnd);
}

// A stream's '<<' between two literals starts a line though the line would
// fit: the texts then read as the lines they print, not run together.
void LineLayout::breakStreamsBetweenLiterals(
    std::vector<LayoutToken>& out) const {
  for (size_t k = 1; k < out.size(); ++k) {
    LayoutToken& lt = out[k];
    if (!lt.StreamShift || lt.MustBreak || !lt.CanBreak) continue;
    int64_t c = pos_[rel(lt.Index)];
    if (c > 0 && at(c - 1)->Kind == TokenKind::String && at(c + 1) &&
        at(c + 1)->Kind == TokenKind::String)
      lt.MustBreak = true;
  }
}

std::vector<LayoutToken> layoutLine(std::string_view code,
                                    const std::vector<Token>& tokens,
                                    const Structure& structure,
                                    const LogicalLine& line,
                                    const FormatStyle& style) {
  LineLayout layout(code, tokens, structure, line, style);
  return layout.run();
}

}  // namespace quarn::format
