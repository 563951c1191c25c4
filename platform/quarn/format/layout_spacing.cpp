#include "platform/quarn/format/line_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

// The first sections of spacesBetween decide by the pair's punctuation
// alone; each returns nothing when the pair is not its concern.
std::optional<unsigned> LineLayout::spacesAtPunctuation(const Pair& q) const {
  Sym ps = q.P.S;
  Sym cs = q.C.S;
  if (cs == Sym::Semi) return 0;
  // An empty macro argument keeps its place: F(a, , b).
  if (ps == Sym::Comma && cs == Sym::Comma) return 1;
  if (cs == Sym::Comma) return 0;
  // operator,(...) is a name and its parameter list.
  if (ps == Sym::Comma && cs == Sym::LParen &&
      operatorName_[rel(code_idx_[q.PC])])
    return 0;
  if (ps == Sym::Comma) return 1;
  if (ps == Sym::Semi) return (cs == Sym::RParen) ? 0 : 1;
  if (ps == Sym::ColonColon) return 0;
  if (cs == Sym::ColonColon) {
    // "operator ::ns::T()" converts to a qualified type; a decltype names
    // the scope before its '::'.
    if (ps == Sym::KwOperator) return 1;
    if (ps == Sym::RParen && matchOf(q.PC) > 0 &&
        sym(matchOf(q.PC) - 1) == Sym::KwDecltype)
      return 0;
    if (isPlainIdentifier(q.P) || q.PR == Role::TemplateClose ||
        ps == Sym::LParen || ps == Sym::LSquare ||
        q.PR == Role::TemplateOpen ||
        (q.PR == Role::ListOpen && !holdsStatements(q.PC)) ||
        q.POp == Op::Unary || ps == Sym::Tilde)
      return 0;
    return 1;
  }
  if (q.CR == Role::LabelColon) return 0;
  if (operatorName_[rel(code_idx_[q.CC])]) return 0;
  if (operatorName_[rel(code_idx_[q.PC])] &&
      (cs == Sym::LParen || cs == Sym::RParen || cs == Sym::RSquare))
    return 0;
  if (ps == Sym::KwOperator) return isWord(q.C) ? 1 : 0;

  // Template angles.
  if (q.CR == Role::TemplateOpen) return ps == Sym::KwTemplate ? 1 : 0;
  if (q.PR == Role::TemplateOpen) return 0;
  if (q.CR == Role::TemplateClose) return 0;

  // Member access.
  if (cs == Sym::Arrow || ps == Sym::Arrow) {
    bool trailing =
        trailingArrow_[rel(code_idx_[cs == Sym::Arrow ? q.CC : q.PC])];
    return trailing ? 1 : 0;
  }
  if (cs == Sym::Period || ps == Sym::Period || cs == Sym::PeriodStar ||
      ps == Sym::PeriodStar || cs == Sym::ArrowStar || ps == Sym::ArrowStar)
    return 0;
  // A fold expression's operator stands apart from its '...': (a + ... + b).
  auto foldOperator = [&](int64_t c, Sym s) {
    return opAt(c) == Op::Binary || (isBinaryOnly(s) && s != Sym::Question);
  };
  if (cs == Sym::Ellipsis) {
    return (ps == Sym::Comma || isAssignment(ps) || foldOperator(q.PC, ps))
               ? 1
               : 0;
  }
  if (ps == Sym::Ellipsis && foldOperator(q.CC, cs)) return 1;
  if (ps == Sym::Ellipsis) {
    // Args &&...args, but Args&&... args.
    if (isWord(q.C) && opAt(q.PC - 1) == Op::Declarator &&
        alignmentOf(sym(q.PC - 1)) == FormatStyle::PointerAlignmentStyle::Right)
      return 0;
    return isWord(q.C) || cs == Sym::LBrace ? 1 : 0;
  }
  return std::nullopt;
}

// Whether the '(' at code position c opens the declarator of a function
// pointer or an array reference, "(*)", "(&name)" or "(C::*name)" before a
// parameter list or a bound. Written with a name, it may as well call
// through a pointer ("f(*p)(x)"), so only where a declaration stands: in a
// template argument, a parameter list, a typedef or outside bodies.
bool LineLayout::declaratorParentheses(int64_t c) const {
  int64_t close = matchOf(c);
  if (close < c + 2) return false;
  int64_t k = c + 1;
  while (at(k + 1) && isPlainIdentifier(*at(k)) && sym(k + 1) == Sym::ColonColon)
    k += 2;
  if (sym(k) != Sym::Star && sym(k) != Sym::Amp && sym(k) != Sym::AmpAmp)
    return false;
  ++k;
  bool named = at(k) && isPlainIdentifier(*at(k));
  if (named) ++k;
  if (k != close) return false;
  Sym after = sym(close + 1);
  if (after != Sym::LParen && after != Sym::LSquare) return false;
  if (!named || sym(0) == Sym::KwTypedef || !insideBody()) return true;
  // The innermost bracket around it.
  int depth = 0;
  for (int64_t p = c - 1; p >= 0; --p) {
    Sym s = sym(p);
    Role r = role(p);
    if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace ||
        r == Role::TemplateClose) {
      ++depth;
    } else if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
               r == Role::TemplateOpen) {
      if (depth-- > 0) continue;
      return r == Role::TemplateOpen ||
             (s == Sym::LParen && param_[rel(code_idx_[p])]);
    }
  }
  return false;
}

std::optional<unsigned> LineLayout::spacesAtParentheses(const Pair& q) const {
  Sym ps = q.P.S;
  Sym cs = q.C.S;
  bool parensSpace = style_.SpacesInParentheses;
  if (ps == Sym::LParen) return (cs == Sym::RParen || !parensSpace) ? 0 : 1;
  if (cs == Sym::RParen) return (ps == Sym::LParen || !parensSpace) ? 0 : 1;
  if (cs == Sym::LParen) {
    using SP = FormatStyle::SpaceBeforeParensStyle;
    SP mode = style_.SpaceBeforeParens;
    bool always = mode == SP::Always ||
                  (mode == SP::NonEmptyParentheses && sym(q.CC + 1) != Sym::RParen);
    if (q.CR == Role::ControlParenOpen || ps == Sym::KwIf ||
        ps == Sym::KwWhile || ps == Sym::KwFor || ps == Sym::KwSwitch ||
        ps == Sym::KwCatch) {
      // A loop macro of ForEachMacros reads as 'for'.
      bool loopMacro = ps == Sym::KwFor && text(code_idx_[q.PC]) != "for";
      return mode == SP::Never ||
                     (loopMacro && mode == SP::ControlStatementsExceptControlMacros)
                 ? 0
                 : 1;
    }
    // operator new and operator delete are names of functions.
    bool allocator = (ps == Sym::KwNew || ps == Sym::KwDelete) &&
                     sym(q.PC - 1) == Sym::KwOperator;
    // An asm operand's constraint is written against its operand: "=r"(x).
    // The declarator of a function pointer or an array reference after its
    // type: "R (*f)(A)", "const T (&)[N]".
    if ((isPlainIdentifier(q.P) || q.PR == Role::TemplateClose ||
         isTypeKeyword(ps)) &&
        declaratorParentheses(q.CC))
      return 1;
    // "T& (*f)(U&)" with the '&' on the type's side, "T &(*f)(U &)" on
    // the name's.
    if (q.POp == Op::Declarator && declaratorParentheses(q.CC))
      return alignmentAt(q.PC) == FormatStyle::PointerAlignmentStyle::Right ? 0
                                                                            : 1;
    if (isPlainIdentifier(q.P) || q.PR == Role::TemplateClose || allocator ||
        isFunctionLikeKeyword(ps) || q.P.Kind == TokenKind::String)
      return always ? 1 : 0;
    if (ps == Sym::RParen || ps == Sym::RSquare || q.PR == Role::ListClose ||
        q.PR == Role::BodyClose || q.PR == Role::BlockClose ||
        q.POp == Op::Unary ||
        (q.POp == Op::Declarator && convertsTo(q.PC)) ||
        (q.PR == Role::ListOpen && !holdsStatements(q.PC)) ||
        ps == Sym::LSquare)
      return 0;
    if (isTypeKeyword(ps)) {
      Sym next = sym(q.CC + 1);
      return (next == Sym::Star || next == Sym::Amp) ? 1 : (always ? 1 : 0);
    }
    return 1;
  }
  if (ps == Sym::RParen) {
    if (cast_[rel(code_idx_[q.PC])]) return style_.SpaceAfterCStyleCast ? 1 : 0;
    if (cs == Sym::LSquare || cs == Sym::RSquare || q.COp == Op::Postfix)
      return 0;
    if (q.CR == Role::ListClose || q.CR == Role::BodyClose) return 0;
    return 1;
  }
  return std::nullopt;
}

std::optional<unsigned> LineLayout::spacesAtSquareBrackets(
    const Pair& q) const {
  Sym ps = q.P.S;
  Sym cs = q.C.S;
  if (ps == Sym::LSquare || cs == Sym::RSquare) return 0;
  if (cs == Sym::LSquare) {
    // new char[n], but auto [a, b] = pair.
    if (isWord(q.P) && (ps == Sym::None || ps == Sym::KwSizeT ||
                        ps == Sym::KwNew || ps == Sym::KwDelete ||
                        q.P.Kind != TokenKind::Identifier ||
                        (isTypeKeyword(ps) && ps != Sym::KwAuto &&
                         ps != Sym::KwConst && ps != Sym::KwVolatile)))
      return 0;
    if (ps == Sym::RSquare || ps == Sym::LSquare ||
        q.PR == Role::TemplateClose ||
        (q.PR == Role::ListOpen && !holdsStatements(q.PC)) ||
        q.PR == Role::ListClose)
      return 0;
    if (q.POp == Op::Unary) return 0;
    if (q.POp == Op::Declarator)  // auto &[a, b]
      return alignmentOf(ps) == FormatStyle::PointerAlignmentStyle::Right
                 ? 0
                 : 1;
    return 1;
  }
  if (ps == Sym::RSquare) {
    if (cs == Sym::LParen || q.COp == Op::Postfix || q.CR == Role::ListClose ||
        q.CR == Role::ListOpen)
      return 0;
    return 1;
  }
  return std::nullopt;
}

bool LineLayout::holdsStatements(int64_t open) const {
  int64_t close = matchOf(open);
  int depth = 0;
  for (int64_t k = open + 1; k < close; ++k) {
    Sym s = sym(k);
    if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) {
      ++depth;
    } else if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace) {
      --depth;
    } else if (s == Sym::Semi && depth == 0) {
      return true;
    }
  }
  return false;
}

std::optional<unsigned> LineLayout::spacesAtBraces(const Pair& q) const {
  Role pr = q.PR;
  Role cr = q.CR;
  if (cr == Role::BlockOpen || cr == Role::BodyOpen) {
    return (pr == Role::ListOpen || q.POp == Op::Unary) ? 0 : 1;
  }
  if (cr == Role::ListOpen) {
    if (isPlainIdentifier(q.P) || pr == Role::TemplateClose ||
        q.P.S == Sym::RSquare ||
        pr == Role::ListOpen || pr == Role::BodyOpen)
      return pr == Role::BodyOpen ? 1 : 0;
    return 1;
  }
  // Braces around statements (a block passed to a macro) are spaced as a
  // block's: "{ (void)x; }".
  if (pr == Role::ListOpen) return holdsStatements(q.PC) ? 1 : 0;
  if (cr == Role::ListClose) return 0;
  if (pr == Role::BodyOpen) return cr == Role::BodyClose ? 0 : 1;
  if (cr == Role::BodyClose) return 1;
  if (pr == Role::ListClose || pr == Role::BodyClose ||
      pr == Role::BlockClose) {
    if (q.COp == Op::Postfix) return 0;
    return 1;
  }
  return std::nullopt;
}

// How the declarator operator `s` aligns: references as ReferenceAlignment
// says unless it defers to PointerAlignment.
FormatStyle::PointerAlignmentStyle LineLayout::alignmentOf(Sym s) const {
  using RA = FormatStyle::ReferenceAlignmentStyle;
  using PA = FormatStyle::PointerAlignmentStyle;
  if (s != Sym::Amp && s != Sym::AmpAmp) return style_.PointerAlignment;
  switch (style_.ReferenceAlignment) {
    case RA::Pointer: return style_.PointerAlignment;
    case RA::Left: return PA::Left;
    case RA::Right: return PA::Right;
    case RA::Middle: return PA::Middle;
  }
  return style_.PointerAlignment;
}

// What the pair's operators call for; one space when nothing else decides.
unsigned LineLayout::spacesAtOperators(const Pair& q) const {
  Sym cs = q.C.S;
  if (q.COp == Op::Declarator) {
    if (q.POp == Op::Declarator) return 0;
    return alignmentAt(q.CC) == FormatStyle::PointerAlignmentStyle::Left ? 0
                                                                         : 1;
  }
  if (q.POp == Op::Declarator) {
    if (!isWord(q.C) && cs != Sym::Tilde && cs != Sym::LParen &&
        cs != Sym::LSquare)
      return 1;
    return alignmentAt(q.PC) == FormatStyle::PointerAlignmentStyle::Right
               ? 0
               : 1;
  }
  if (q.POp == Op::Unary) return 0;
  if (q.COp == Op::Postfix) return 0;
  return 1;
}

// The spacing options whose values differ from what the rules after them
// do by default; nothing where the style leaves the pair to those rules.
std::optional<unsigned> LineLayout::spacesAsStyleSays(const Pair& q) const {
  const FormatStyle& st = style_;
  Sym ps = q.P.S;
  Sym cs = q.C.S;
  if (st.SpaceBeforeCaseColon && q.CR == Role::LabelColon &&
      (sym(0) == Sym::KwCase || sym(0) == Sym::KwDefault))
    return 1;
  if (st.SpaceBeforeSquareBrackets && cs == Sym::LSquare &&
      (isPlainIdentifier(q.P) || ps == Sym::RSquare || ps == Sym::RParen ||
       q.PR == Role::TemplateClose) &&
      sym(q.CC + 1) != Sym::LSquare && q.POp != Op::Declarator)
    return 1;
  if (st.SpaceInEmptyBlock &&
      ((q.PR == Role::BodyOpen && q.CR == Role::BodyClose) ||
       (q.PR == Role::BlockOpen && q.CR == Role::BlockClose)))
    return 1;
  if (st.SpacesInConditionalStatement &&
      ((q.PR == Role::ControlParenOpen && q.CR != Role::ControlParenClose) ||
       (q.CR == Role::ControlParenClose && q.PR != Role::ControlParenOpen)))
    return 1;
  if (cs == Sym::Colon || ps == Sym::Colon) {
    int64_t colon = cs == Sym::Colon ? q.CC : q.PC;
    if (bitFieldColon(colon)) {
      using BF = FormatStyle::BitFieldColonSpacingStyle;
      bool before = st.BitFieldColonSpacing == BF::Both ||
                    st.BitFieldColonSpacing == BF::Before;
      bool after = st.BitFieldColonSpacing == BF::Both ||
                   st.BitFieldColonSpacing == BF::After;
      return (cs == Sym::Colon ? before : after) ? 1 : 0;
    }
  }
  if (q.CR == Role::TemplateOpen && ps == Sym::KwTemplate)
    return st.SpaceAfterTemplateKeyword ? 1 : 0;
  if ((q.PR == Role::TemplateOpen) != (q.CR == Role::TemplateClose) &&
      (q.PR == Role::TemplateOpen || q.CR == Role::TemplateClose)) {
    switch (st.SpacesInAngles) {
      case FormatStyle::SpacesInAnglesStyle::Never:
        break;
      case FormatStyle::SpacesInAnglesStyle::Always:
        return 1;
      case FormatStyle::SpacesInAnglesStyle::Leave:
        return q.C.SpaceBefore ? 1 : 0;
    }
  }
  if (st.SpaceInEmptyParentheses && ps == Sym::LParen && cs == Sym::RParen)
    return 1;
  if (st.SpacesInCStyleCastParentheses &&
      ((ps == Sym::LParen && castOpen_[rel(code_idx_[q.PC])]) ||
       (cs == Sym::RParen && cast_[rel(code_idx_[q.CC])])))
    return 1;
  if (st.SpacesInSquareBrackets &&
      ((ps == Sym::LSquare && cs != Sym::RSquare && cs != Sym::LSquare) ||
       (cs == Sym::RSquare && ps != Sym::LSquare && ps != Sym::RSquare)))
    return 1;
  if (st.SpaceAfterLogicalNot && ps == Sym::Exclaim && q.POp == Op::Unary)
    return 1;
  if (!st.SpaceBeforeCtorInitializerColon && q.CR == Role::CtorInitColon)
    return 0;
  if (!st.SpaceBeforeRangeBasedForLoopColon && cs == Sym::Colon &&
      rangeForColon_[rel(code_idx_[q.CC])])
    return 0;
  // Only compacted namespaces close on one line: "}}".
  if (st.CompactNamespaces && q.PR == Role::BlockClose &&
      q.CR == Role::BlockClose)
    return 0;
  if (!st.SpaceBeforeInheritanceColon && cs == Sym::Colon &&
      inheritance_[rel(code_idx_[q.CC])])
    return 0;
  if (st.SpaceBeforeCpp11BracedList && q.CR == Role::ListOpen &&
      (isPlainIdentifier(q.P) || q.PR == Role::TemplateClose))
    return 1;
  if (!st.Cpp11BracedListStyle &&
      ((q.PR == Role::ListOpen && q.CR != Role::ListClose) ||
       (q.CR == Role::ListClose && q.PR != Role::ListOpen)))
    return 1;
  if (!st.SpaceBeforeAssignmentOperators && isAssignment(cs) &&
      !operatorName_[rel(code_idx_[q.CC])])
    return 0;
  return std::nullopt;
}

unsigned LineLayout::spacesBetween(int64_t pc, int64_t cc) const {
  Pair q{*at(pc), *at(cc), pc, cc, role(pc), role(cc), opAt(pc), opAt(cc)};
  if (auto spaces = spacesAsStyleSays(q)) return *spaces;
  if (auto spaces = spacesAtPunctuation(q)) return *spaces;
  if (auto spaces = spacesAtParentheses(q)) return *spaces;
  if (auto spaces = spacesAtSquareBrackets(q)) return *spaces;
  if (auto spaces = spacesAtBraces(q)) return *spaces;
  return spacesAtOperators(q);
}

// The spaces before code token i when it shares a line with the token
// before it.
void LineLayout::placeSpaces(LayoutToken& lt, uint32_t i,
                             const Walk& w) const {
  const Token& t = toks_[i];
  const Token& prev = toks_[i - 1];
  if (isComment(prev)) {
    // A comment stays glued to the code it was written next to.
    lt.Spaces = t.SpaceBefore ? 1 : 0;
    if (prev.Kind == TokenKind::LineComment || t.NewlinesBefore > 0)
      lt.MustBreak = true;
    return;
  }
  lt.Spaces = static_cast<uint16_t>(spacesBetween(w.PrevCode, w.C));
  if (lt.Spaces != 0) return;
  std::string_view tx = text(i);
  std::string_view pt = text(code_idx_[w.PrevCode]);
  std::string joined(pt);
  joined.append(tx.substr(0, 4));
  using LS = FormatStyle::LanguageStandard;
  bool cpp11 = style_.Standard != LS::Cpp03;
  // From C++11 on two template argument lists closed at once read alike
  // as "> >" and ">>", which the style then writes.
  if (cpp11 && style_.Standard != LS::Auto && pt == ">" && tx == ">" &&
      role(w.PrevCode) == Role::TemplateClose && role(w.C) == Role::TemplateClose)
    return;
  // Since C++11 "<::" followed by a name reads as '<' '::': vector<::T>.
  bool scopeAfterLess = cpp11 && !pt.empty() && pt.back() == '<' &&
                        tx == "::" && i + 1 < line_.Last &&
                        toks_[i + 1].Kind == TokenKind::Identifier;
  bool digraph = (!pt.empty() && !scopeAfterLess &&
                  ((pt.back() == '<' && (tx[0] == ':' || tx[0] == '%')) ||
                   (pt.back() == '%' && (tx[0] == '>' || tx[0] == ':')) ||
                   (pt.back() == ':' && tx[0] == '>')));
  // Three '.' in a row would read as '...', which the pair alone does not
  // show.
  bool dots = pt == "." && tx[0] == '.';
  if (firstTokenLength(joined) != pt.size() || digraph || dots)
    lt.Spaces = 1;
}

}  // namespace quarn::format
