#include "platform/quarn/format/line_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

// For every '<' of the line, in one pass, where the template argument list
// it would open ends: each '<' pairs with a later '>' like a bracket ('>>'
// closing two); a group in parentheses or square brackets is passed over
// whole; a token that cannot stand in an argument list, or the closer of
// the group they lie in, leaves the lists still open unmatched (-1). Looking
// ahead from each '<' in turn would cost the square of the line's length.
void LineLayout::findTemplateEnds() {
  const int64_t count = static_cast<int64_t>(code_idx_.size());
  templateEnds_.assign(code_idx_.size(), -1);
  std::vector<int64_t> open;  // the '<' still open, innermost last
  struct Group {
    int64_t Close;
    size_t Outer;  // how many of `open` lie outside the group
  };
  std::vector<Group> groups;
  // Lists certain to be template arguments (a template header, or a class
  // head's specialisation), in which '=', '&&' and '||' are arguments' parts.
  size_t certain = 0;
  std::vector<bool> isCertain;
  auto truncate = [&](size_t size) {
    while (open.size() > size) {
      if (isCertain.back()) --certain;
      open.pop_back();
      isCertain.pop_back();
    }
  };
  for (int64_t c = 0; c < count; ++c) {
    size_t base = groups.empty() ? 0 : groups.back().Outer;
    if (!groups.empty() && c == groups.back().Close) {
      truncate(base);
      groups.pop_back();
      continue;
    }
    Sym s = sym(c);
    const Token& t = *at(c);
    if (s == Sym::Less) {
      bool sure = st_.Info[code_idx_[c]].R == Role::TemplateOpen ||
                  (c >= 2 && at(c - 1)->Kind == TokenKind::Identifier &&
                   (sym(c - 2) == Sym::KwStruct || sym(c - 2) == Sym::KwClass ||
                    sym(c - 2) == Sym::KwUnion));
      open.push_back(c);
      isCertain.push_back(sure);
      if (sure) ++certain;
    } else if (s == Sym::Greater || s == Sym::GreaterGreater) {
      for (int k = s == Sym::Greater ? 1 : 2; k > 0 && open.size() > base;
           --k) {
        templateEnds_[open.back()] = c;
        truncate(open.size() - 1);
      }
    } else if (s == Sym::LParen || s == Sym::LSquare) {
      int64_t m = matchOf(c);
      if (m < 0) {
        truncate(base);
      } else {
        groups.push_back({m, open.size()});
      }
    } else if (t.Kind == TokenKind::Identifier || t.Kind == TokenKind::Number ||
               s == Sym::ColonColon || s == Sym::Comma || s == Sym::Star ||
               s == Sym::Amp || s == Sym::Ellipsis || s == Sym::Minus ||
               s == Sym::Plus || s == Sym::Slash || s == Sym::Percent ||
               s == Sym::Period || s == Sym::Exclaim ||
               s == Sym::Tilde || t.Kind == TokenKind::String ||
               t.Kind == TokenKind::Char) {
      continue;
    } else if (s == Sym::AmpAmp &&
               (sym(c + 1) == Sym::Greater || sym(c + 1) == Sym::Comma ||
                (sym(c + 1) == Sym::Ellipsis &&
                 (sym(c + 2) == Sym::Greater || sym(c + 2) == Sym::Comma)))) {
      continue;
    } else if (certain > 0 &&
               (s == Sym::Equal || s == Sym::AmpAmp || s == Sym::PipePipe ||
                s == Sym::EqualEqual || s == Sym::ExclaimEqual ||
                s == Sym::Question || s == Sym::Colon)) {
      continue;
    } else {
      truncate(base);
    }
  }
}

void LineLayout::findTemplates() {
  for (int64_t c = 1; at(c); ++c) {
    if (sym(c) != Sym::Less || role(c) == Role::TemplateOpen) continue;
    const Token& p = *at(c - 1);
    // f.template operator()<T>(): the call operator's template arguments.
    bool callOperator = c >= 3 && sym(c - 1) == Sym::RParen &&
                        sym(c - 2) == Sym::LParen &&
                        sym(c - 3) == Sym::KwOperator;
    if (callOperator) {
      int64_t end = templateEnd(c);
      if (end >= 0) {
        tmpl_[rel(code_idx_[c])] = Role::TemplateOpen;
        tmpl_[rel(code_idx_[end])] = Role::TemplateClose;
      }
      continue;
    }
    if (p.Kind != TokenKind::Identifier || sym(c - 1) == Sym::KwOperator)
      continue;
    if (p.S != Sym::None && p.S != Sym::KwTemplate && p.S != Sym::KwSizeT)
      continue;
    int64_t end = templateEnd(c);
    if (end < 0) continue;
    tmpl_[rel(code_idx_[c])] = Role::TemplateOpen;
    tmpl_[rel(code_idx_[end])] = Role::TemplateClose;
  }
}

// Past the specifiers, template headers and attributes that may lead a
// declaration at k, or -1 when one of them does not close on the line.
int64_t LineLayout::skipSpecifiers(int64_t k) const {
  while (at(k)) {
    Sym s = sym(k);
    if (isSpecifier(s) || isExportMacro(k)) {
      ++k;
      // A language linkage: extern "C" int f().
      if (s == Sym::KwExtern && at(k) && at(k)->Kind == TokenKind::String) ++k;
    } else if (s == Sym::KwTemplate && role(k + 1) == Role::TemplateOpen) {
      int64_t end = templateEnd(k + 1);
      if (end < 0) return -1;
      k = end + 1;
    } else if (s == Sym::LSquare && sym(k + 1) == Sym::LSquare) {
      int64_t end = matchOf(k);
      if (end < 0) return -1;
      k = end + 1;
    } else {
      break;
    }
  }
  return k;
}

// An upper-case name before the type of a declaration, as export macros
// are written: SHOP_API Status Open(...).
bool LineLayout::isExportMacro(int64_t k) const {
  const Token* t = at(k);
  const Token* next = at(k + 1);
  if (!t || !next || !isPlainIdentifier(*t) ||
      !(isPlainIdentifier(*next) || isTypeKeyword(next->S)))
    return false;
  std::string_view name = text(code_idx_[k]);
  if (name.size() < 3) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  // A name that '(' follows is the function's, and the upper-case one its
  // return type: HRESULT Widget::Paint(...).
  if (isPlainIdentifier(*next)) {
    int64_t after = skipType(k + 1);
    if (after >= 0 && sym(after) == Sym::LParen) return false;
  }
  return true;
}

// Past the type at k (type keywords, or a possibly qualified name with
// template arguments), or -1 when there is none.
int64_t LineLayout::skipType(int64_t k) const {
  bool sawType = false;
  if (sym(k) == Sym::KwDecltype && sym(k + 1) == Sym::LParen) {
    int64_t close = matchOf(k + 1);
    return close < 0 ? -1 : close + 1;  // decltype(auto), decltype(x)
  }
  if (sym(k) == Sym::ColonColon) ++k;
  while (at(k) && isTypeKeyword(sym(k)) && sym(k) != Sym::KwConst &&
         sym(k) != Sym::KwVolatile) {
    sawType = true;
    ++k;
  }
  if (!sawType && at(k) && isPlainIdentifier(*at(k))) {
    sawType = true;
    ++k;
    while (true) {
      if (role(k) == Role::TemplateOpen) {
        int64_t end = templateEnd(k);
        if (end < 0) return -1;
        k = end + 1;
      } else if (sym(k) == Sym::ColonColon && at(k + 1) &&
                 isPlainIdentifier(*at(k + 1))) {
        k += 2;
      } else {
        break;
      }
    }
  }
  return sawType ? k : -1;
}

// Past the declarator name at k: qualified, a destructor, or an operator.
// Sets `named` when there is one; -1 when its template arguments do not
// close on the line.
int64_t LineLayout::skipDeclaratorName(int64_t k, bool* named) const {
  if (sym(k) == Sym::ColonColon) ++k;
  *named = false;
  while (at(k)) {
    if (sym(k) == Sym::Tilde) ++k;
    if (sym(k) == Sym::KwOperator) {
      ++k;
      if (sym(k) == Sym::LParen || sym(k) == Sym::LSquare) {
        k += 2;
      } else if (at(k)) {
        ++k;
      }
      *named = true;
      break;
    }
    if (!at(k) || !isPlainIdentifier(*at(k))) break;
    *named = true;
    ++k;
    if (role(k) == Role::TemplateOpen) {
      int64_t end = templateEnd(k);
      if (end < 0) return -1;
      k = end + 1;
    }
    if (sym(k) == Sym::ColonColon) {
      ++k;
      continue;
    }
    break;
  }
  return k;
}

// A variable declaration that goes on past its first declarator, after a
// comma outside brackets ("int *a, *b;"), writes every '*' and '&' outside
// brackets against the name it declares, whatever the style's alignment:
// against the type they would read as belonging to the first name alone.
void LineLayout::findMultipleDeclarators(int64_t end) {
  bool more = false;
  for (int64_t c = end; at(c) && !more; ++c) {
    Sym s = sym(c);
    if (s == Sym::Semi) break;
    if (s == Sym::Comma) more = true;
    if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) {
      int64_t m = matchOf(c);
      if (m < 0) return;
      c = m;
    } else if (role(c) == Role::TemplateOpen) {
      int64_t m = templateEnd(c);
      if (m < 0) return;
      c = m;
    }
  }
  if (!more) return;
  severalVariables_ = true;
  multiDeclarator_.assign(code_idx_.size(), false);
  int depth = 0;
  for (int64_t c = 0; at(c); ++c) {
    Sym s = sym(c);
    Role r = role(c);
    if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
        r == Role::TemplateOpen)
      ++depth;
    else if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace ||
             r == Role::TemplateClose)
      --depth;
    else if (depth == 0 && (s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp))
      multiDeclarator_[c] = true;
  }
}

// The parameter list of a function declared by the statement at c, whose
// '(' is at `open` and whose name starts at `nameStart`: marks the list,
// the name, each parameter's declarators and a trailing return type's
// arrow.
void LineLayout::parseParameters(int64_t c, int64_t nameStart, int64_t open) {
  int64_t close = matchOf(open);
  param_[rel(code_idx_[open])] = true;
  if (nameStart < open && nameStart > c)
    functionName_[rel(code_idx_[nameStart])] = true;
  int64_t p = open + 1;
  while (close > 0 && p < close) {
    parseDeclaration(p, DeclarationSite::Parameter);
    int level = 0;
    while (p < close) {
      Sym s = sym(p);
      if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
          role(p) == Role::TemplateOpen)
        ++level;
      else if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace ||
               role(p) == Role::TemplateClose)
        --level;
      else if (s == Sym::Comma && level == 0)
        break;
      ++p;
    }
    ++p;
  }
  if (close > 0) {
    int64_t q = close + 1;
    while (sym(q) == Sym::KwConst || sym(q) == Sym::KwVolatile ||
           sym(q) == Sym::Amp || sym(q) == Sym::AmpAmp ||
           sym(q) == Sym::KwOverride || sym(q) == Sym::KwFinal ||
           sym(q) == Sym::KwNoexcept)
      ++q;
    if (at(q) && isPlainIdentifier(*at(q)) && sym(q + 1) == Sym::LParen)
      trailingAnnotation_[rel(code_idx_[q])] = true;
  }
  bool autoType = false;
  for (int64_t k = c; k < nameStart; ++k) autoType |= sym(k) == Sym::KwAuto;
  if (close > 0 && autoType) {
    // A trailing return type, which only a function declared auto has.
    int64_t q = close + 1;
    while (sym(q) == Sym::KwConst || sym(q) == Sym::KwNoexcept ||
           sym(q) == Sym::KwOverride || sym(q) == Sym::KwMutable)
      ++q;
    if (sym(q) == Sym::Arrow) trailingArrow_[rel(code_idx_[q])] = true;
  }
}

// Parses "specifiers type [*&]... name" from c and marks the declarator
// operators. Returns the position after the name, or -1 if the tokens are
// not a declaration. A parameter may omit its name. In the parentheses of
// if, while, switch and for the name must be followed by an initialiser,
// ';' or a range-for ':', since "a && b" there is an expression.
int64_t LineLayout::parseDeclaration(int64_t c, DeclarationSite site) {
  int64_t end = parseDeclarationAt(c, site);
  // A parameter may follow one or two annotation macros: "_Out_ T* value",
  // "_In_ _Out_ T* value".
  for (int64_t skip = c; end < 0 && skip < c + 2 &&
                         site == DeclarationSite::Parameter && at(skip) &&
                         at(skip + 1) && isPlainIdentifier(*at(skip)) &&
                         (isPlainIdentifier(*at(skip + 1)) ||
                          isTypeKeyword(sym(skip + 1)) ||
                          sym(skip + 1) == Sym::ColonColon);
       ++skip)
    end = parseDeclarationAt(skip + 1, site);
  return end;
}

int64_t LineLayout::parseDeclarationAt(int64_t c, DeclarationSite site) {
  bool parameter = site != DeclarationSite::Statement;
  int64_t k = skipSpecifiers(c);
  if (k < 0) return -1;
  k = skipType(k);
  if (k < 0) return -1;
  // Specifiers may follow the type as well: auto constexpr f() -> T.
  while (sym(k) == Sym::KwConstexpr || sym(k) == Sym::KwInline ||
         sym(k) == Sym::KwStatic || sym(k) == Sym::KwConsteval ||
         sym(k) == Sym::KwConstinit)
    ++k;
  int64_t typeEnd = k;
  bool sawOp = false;
  while (at(k)) {
    Sym s = sym(k);
    if (s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp) {
      sawOp = true;
      ++k;
    } else if (s == Sym::KwConst || s == Sym::KwVolatile) {
      ++k;
    } else {
      break;
    }
  }
  int64_t nameStart = k;
  bool named = false;
  k = skipDeclaratorName(k, &named);
  if (k < 0) return -1;
  Sym after = sym(k);
  bool ends = after == Sym::LParen || after == Sym::Equal ||
              after == Sym::Semi || after == Sym::Comma ||
              after == Sym::LSquare || after == Sym::LBrace ||
              after == Sym::Colon || after == Sym::RParen || !at(k);
  if (site == DeclarationSite::Condition &&
      !(named && (after == Sym::Equal || after == Sym::LBrace ||
                  after == Sym::Semi || after == Sym::Colon)))
    return -1;
  if (!named) {
    // An unnamed parameter, or a constructor whose name was read as the type.
    if (parameter && sawOp &&
        (after == Sym::RParen || after == Sym::Comma || after == Sym::Equal)) {
      named = true;
    } else if (!parameter && after == Sym::LParen && !sawOp &&
               (line_.Context == BlockKind::Class ||
                (typeEnd - c > 1 && !insideBody()))) {
      k = typeEnd;
      named = true;
    } else if (sawOp && after == Sym::LParen && declaratorParentheses(k)) {
      // The return type of a function pointer: "T& (*f)(U&)".
      for (int64_t q = typeEnd; q < nameStart; ++q) {
        if (sym(q) != Sym::KwConst && sym(q) != Sym::KwVolatile)
          op_[rel(code_idx_[q])] = Op::Declarator;
      }
      return -1;
    } else {
      return -1;
    }
  } else if (!ends) {
    return -1;
  }
  for (int64_t q = typeEnd; q < nameStart; ++q) {
    if (sym(q) != Sym::KwConst && sym(q) != Sym::KwVolatile)
      op_[rel(code_idx_[q])] = Op::Declarator;
  }
  // A variable's or parameter's name may start a continuation line; with
  // the declarators on the right, they go along with it.
  // Only after a long type: a short one is never worth the line, and each
  // break it offers is one more the line breaker weighs.
  // Measured from the tokens, not from where they stand, so that a type
  // broken over lines weighs as it does whole.
  uint32_t typeWidth = 0;
  for (int64_t q = c; q < nameStart && at(nameStart); ++q) {
    typeWidth += at(q)->Length;
    auto tight = [&](int64_t x) {
      Sym s = sym(x);
      return s == Sym::ColonColon || s == Sym::Star || s == Sym::Amp ||
             s == Sym::AmpAmp || role(x) == Role::TemplateOpen ||
             role(x) == Role::TemplateClose;
    };
    if (q > c && !tight(q) && !tight(q - 1)) ++typeWidth;
  }
  if (!(sym(k) == Sym::LParen && !parameter) && typeEnd > c &&
      nameStart < k && typeWidth >= kLongType &&
      !lambdaParameter_[rel(code_idx_[c])]) {
    bool right = alignmentOf(sym(typeEnd)) ==
                 FormatStyle::PointerAlignmentStyle::Right;
    int64_t at = right && sawOp ? typeEnd : nameStart;
    if (at > c) declaredName_[rel(code_idx_[at])] = true;
  }
  if (sym(k) == Sym::LParen && !parameter) parseParameters(c, nameStart, k);
  return k;
}

// Whether the '(' at c opens the parameters of a function type: one that
// follows a type as a template argument ("function<void(const T& t)>"), or
// a pointer or reference declarator in parentheses ("void (*)(const T& t)",
// "R (C::*f)(T& t)"). Their names are declared, so '*' and '&' are
// declarators there.
bool LineLayout::functionTypeParameters(int64_t c) const {
  int64_t close = matchOf(c);
  if (close <= c || c == 0) return false;
  // The parameters end a template argument.
  bool argument = role(close + 1) == Role::TemplateClose ||
                  (sym(close + 1) == Sym::Comma && insideTemplate(c));
  int64_t typeEnd = c;
  if (sym(c - 1) == Sym::RParen) {
    int64_t open = matchOf(c - 1);
    if (open < 1 || open + 1 >= c - 1) return false;
    int64_t k = open + 1;
    while (at(k) && (isPlainIdentifier(*at(k)) || sym(k) == Sym::ColonColon))
      ++k;
    if (sym(k) != Sym::Star && sym(k) != Sym::Amp && sym(k) != Sym::AmpAmp)
      return false;
    ++k;
    if (at(k) && isPlainIdentifier(*at(k))) ++k;
    if (k != c - 1) return false;
    // Outside template arguments only after a type keyword, where no
    // expression can stand: "void (*)(const T& t)".
    if (!argument) return isTypeKeyword(sym(open - 1));
    typeEnd = open;
    while (typeEnd > 0 && (sym(typeEnd - 1) == Sym::Star ||
                           sym(typeEnd - 1) == Sym::Amp ||
                           sym(typeEnd - 1) == Sym::AmpAmp))
      --typeEnd;
  } else if (!argument) {
    return false;
  }
  // The type starts after the template's '<' or one of its commas.
  for (int64_t start = typeEnd - 1; start > 0; --start) {
    Sym s = sym(start - 1);
    if (role(start - 1) == Role::TemplateOpen || s == Sym::Comma)
      return skipType(start) == typeEnd;
    if (s == Sym::LParen || s == Sym::RParen || s == Sym::LBrace ||
        s == Sym::RBrace || s == Sym::Semi || s == Sym::Equal)
      return false;
  }
  return false;
}

// Whether code position c lies inside template arguments: an unclosed '<'
// comes before it with no unclosed bracket between.
bool LineLayout::insideTemplate(int64_t c) const {
  int depth = 0;
  for (int64_t k = c - 1; k >= 0; --k) {
    Sym s = sym(k);
    if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace ||
        role(k) == Role::TemplateClose) {
      ++depth;
    } else if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) {
      if (depth == 0) return false;
      --depth;
    } else if (role(k) == Role::TemplateOpen) {
      if (depth == 0) return true;
      --depth;
    }
  }
  return false;
}

void LineLayout::findDeclarations() {
  if (code_idx_.empty()) return;
  if (role(0) != Role::BlockClose) {
    int64_t end = parseDeclaration(0, DeclarationSite::Statement);
    if (end > 0 && sym(end) != Sym::LParen) findMultipleDeclarators(end);
  }
  for (int64_t c = 0; at(c); ++c) {
    Role r = role(c);
    // for, catch and lambda parameter lists hold declarations too.
    if (r == Role::ControlParenOpen) {
      // A loop macro of ForEachMacros reads as 'for' and declares its
      // variable before a comma, as a parameter list would.
      bool loopMacro = sym(c - 1) == Sym::KwFor &&
                       text(code_idx_[c - 1]) != "for";
      parseDeclaration(c + 1, sym(c - 1) == Sym::KwCatch || loopMacro
                                  ? DeclarationSite::Parameter
                                  : DeclarationSite::Condition);
    } else if (sym(c) == Sym::LParen && c > 0 && sym(c - 1) == Sym::RSquare &&
               !param_[rel(code_idx_[c])]) {
      param_[rel(code_idx_[c])] = true;
      int64_t close = matchOf(c);
      for (int64_t q = c + 1; q < close; ++q)
        lambdaParameter_[rel(code_idx_[q])] = true;
      int64_t p = c + 1;
      while (close > 0 && p < close) {
        parseDeclaration(p, DeclarationSite::Parameter);
        while (p < close && sym(p) != Sym::Comma) ++p;
        ++p;
      }
      if (close > 0) {
        int64_t q = close + 1;
        while (sym(q) == Sym::KwMutable || sym(q) == Sym::KwNoexcept ||
               sym(q) == Sym::KwConstexpr)
          ++q;
        if (sym(q) == Sym::Arrow) trailingArrow_[rel(code_idx_[q])] = true;
      }
    } else if (sym(c) == Sym::LParen && !param_[rel(code_idx_[c])] &&
               functionTypeParameters(c)) {
      int64_t close = matchOf(c);
      // The return type's own '*' and '&' before "(*)": "T* (C::*)(...)".
      if (sym(c - 1) == Sym::RParen && insideTemplate(c)) {
        int64_t q = matchOf(c - 1) - 1;
        while (q > 0 && (sym(q) == Sym::Star || sym(q) == Sym::Amp ||
                         sym(q) == Sym::AmpAmp))
          --q;
        bool typeBefore = at(q) && (isPlainIdentifier(*at(q)) ||
                                    isTypeKeyword(sym(q)) ||
                                    role(q) == Role::TemplateClose);
        for (int64_t d = q + 1; typeBefore && d < matchOf(c - 1); ++d)
          op_[rel(code_idx_[d])] = Op::Declarator;
      }
      for (int64_t p = c + 1; p < close;) {
        parseDeclaration(p, DeclarationSite::Parameter);
        int level = 0;
        while (p < close && !(level == 0 && sym(p) == Sym::Comma)) {
          Sym s = sym(p);
          if (s == Sym::LParen || s == Sym::LSquare || role(p) == Role::TemplateOpen)
            ++level;
          else if (s == Sym::RParen || s == Sym::RSquare ||
                   role(p) == Role::TemplateClose)
            --level;
          ++p;
        }
        ++p;
      }
    } else if (sym(c) == Sym::KwOperator && at(c + 1) &&
               at(c + 1)->Kind == TokenKind::Punctuator) {
      operatorName_[rel(code_idx_[c + 1])] = true;
      if ((sym(c + 1) == Sym::LParen || sym(c + 1) == Sym::LSquare) &&
          at(c + 2))
        operatorName_[rel(code_idx_[c + 2])] = true;
    }
  }
}

}  // namespace quarn::format
