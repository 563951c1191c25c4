#include "platform/quarn/format/line_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

void LineLayout::classifyOperators() {
  // Where declarations stand, a line that starts with a macro's call, as
  // in "DEFINE_HANDLER(name, Slot* slot) {" or "PROPERTY(Menu* menu READ
  // menu)", holds declarations among its arguments.
  int64_t macroClose = -1;
  std::vector<bool> atMacroTop;  // by code position: directly inside it
  if (atDeclarationScope() && at(0) && isPlainIdentifier(*at(0)) &&
      sym(1) == Sym::LParen)
    macroClose = matchOf(1);
  if (macroClose > 0) {
    atMacroTop.assign(static_cast<size_t>(macroClose), false);
    int depth = 0;
    for (int64_t k = 2; k < macroClose; ++k) {
      Sym ks = sym(k);
      Role kr = role(k);
      if (ks == Sym::RParen || ks == Sym::RSquare || ks == Sym::RBrace ||
          kr == Role::TemplateClose || kr == Role::ListClose)
        --depth;
      atMacroTop[k] = depth == 0;
      if (ks == Sym::LParen || ks == Sym::LSquare || ks == Sym::LBrace ||
          kr == Role::TemplateOpen)
        ++depth;
    }
  }
  for (int64_t c = 0; at(c); ++c) {
    Sym s = sym(c);
    size_t r = rel(code_idx_[c]);
    if (op_[r] != Op::None) continue;
    if (s == Sym::Exclaim || s == Sym::Tilde) {
      op_[r] = Op::Unary;
      continue;
    }
    if (!mayBeUnary(s)) continue;
    if ((s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp) &&
        opAt(c - 1) == Op::Declarator) {
      op_[r] = Op::Declarator;  // the rest of char** or T*&
      continue;
    }
    const Token* p = at(c - 1);
    Role pr = role(c - 1);
    if (operatorName_[r]) continue;
    bool pOperand = p && (isWord(*p) || p->S == Sym::RParen ||
                          p->S == Sym::RSquare || pr == Role::TemplateClose ||
                          pr == Role::ListClose || pr == Role::BodyClose ||
                          opAt(c - 1) == Op::Postfix);
    if (p && isExpressionKeyword(p->S)) pOperand = false;  // return -x
    if (p && isTypeKeyword(p->S)) pOperand = true;
    // In a fold expression '...' stands for the pack: (... && xs).
    if (p && p->S == Sym::Ellipsis) pOperand = true;
    // A statement after a control head: if (x) --n; if (x) *p = 0;
    if (pr == Role::ControlParenClose) pOperand = false;
    if (s == Sym::PlusPlus || s == Sym::MinusMinus) {
      op_[r] = pOperand && p->S != Sym::KwReturn ? Op::Postfix : Op::Unary;
      continue;
    }
    if (!pOperand) {
      op_[r] = Op::Unary;
      continue;
    }
    if ((s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp) &&
        convertsTo(c)) {
      op_[r] = Op::Declarator;  // operator T*()
      continue;
    }
    if (s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp) {
      // Past the rest of a declarator chain (char**, T*&, T* const*).
      int64_t after = c + 1;
      while (sym(after) == Sym::Star || sym(after) == Sym::Amp ||
             sym(after) == Sym::AmpAmp || sym(after) == Sym::KwConst ||
             sym(after) == Sym::KwVolatile)
        ++after;
      Sym ns = sym(after);
      Role nr = role(after);
      bool typeBefore = isTypeKeyword(p->S) || opAt(c - 1) == Op::Declarator;
      // After template arguments, as in Foo<T>&& f: a name that an
      // expression would go on from (a call, more arguments) makes it an
      // operator: IsPointer<F> && IsFunction<G>.
      if (pr == Role::TemplateClose) {
        const Token* name = at(c + 1);
        Sym beyond = sym(c + 2);
        typeBefore = !(name && isPlainIdentifier(*name) &&
                       (beyond == Sym::LParen || beyond == Sym::ColonColon ||
                        role(c + 2) == Role::TemplateOpen ||
                        beyond == Sym::Period || beyond == Sym::Arrow ||
                        isBinaryOnly(beyond) || beyond == Sym::AmpAmp));
      }
      // Directly inside such a call, "Type* name" is a declaration when
      // the name ends an argument or a word follows it.
      // (A lone product as the first argument stays one.)
      if (c < macroClose && atMacroTop[c] && isPlainIdentifier(*p) &&
          after == c + 1 && at(c + 1) && isPlainIdentifier(*at(c + 1))) {
        Sym next = sym(c + 2);
        if (((next == Sym::Comma || next == Sym::RParen) && c > 3) ||
            (at(c + 2) && isPlainIdentifier(*at(c + 2)))) {
          op_[r] = Op::Declarator;
          continue;
        }
      }
      bool typeAfter = ns == Sym::RParen || ns == Sym::Comma ||
                       nr == Role::TemplateClose || ns == Sym::Ellipsis ||
                       sym(c + 1) == Sym::KwConst ||
                       sym(c + 1) == Sym::KwVolatile ||
                       ns == Sym::Semi ||
                       // An unnamed parameter's default: T* = nullptr.
                       ns == Sym::Equal;
      if ((typeBefore || typeAfter) && p->S != Sym::RParen &&
          p->S != Sym::RSquare && p->Kind != TokenKind::Number &&
          p->Kind != TokenKind::String) {
        op_[r] = Op::Declarator;
        continue;
      }
    }
    op_[r] = Op::Binary;
  }
}

// Whether the '*' or '&' at c is part of a conversion operator's type:
// operator const char*(), operator T&().
bool LineLayout::convertsTo(int64_t c) const {
  int64_t k = c - 1;
  while (k >= 0 && (isPlainIdentifier(*at(k)) || sym(k) == Sym::ColonColon ||
                    isTypeKeyword(sym(k)) || opAt(k) == Op::Declarator ||
                    role(k) == Role::TemplateClose))
    --k;
  return k >= 0 && k < c - 1 && sym(k) == Sym::KwOperator;
}

bool LineLayout::isBinaryOperator(int64_t c) const {
  Sym s = sym(c);
  if (!at(c) || role(c) != Role::None || isAssignment(s) ||
      s == Sym::Question)
    return false;
  return opAt(c) == Op::Binary || isBinaryOnly(s) || s == Sym::Less ||
         s == Sym::Greater;
}

bool LineLayout::longList(int64_t c) const {
  constexpr int kTableElements = 20;
  int64_t close = matchOf(c);
  int commas = 0;
  for (int64_t k = c + 1; k < close && commas + 1 < kTableElements; ++k) {
    Sym s = sym(k);
    if (s == Sym::Comma) {
      ++commas;
    } else if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) {
      int64_t m = matchOf(k);
      if (m < 0) return false;
      k = m;
    }
  }
  return commas + 1 >= kTableElements;
}

bool LineLayout::holdsBracedLists(int64_t c, int* elements) const {
  constexpr int kTableElements = 20;
  int64_t close = matchOf(c);
  *elements = 0;
  if (close < 0) return false;
  bool nested = false;
  bool elementStart = true;
  for (int64_t k = c + 1; k < close && *elements < kTableElements; ++k) {
    Sym s = sym(k);
    if (elementStart) {
      ++*elements;
      nested |= role(k) == Role::ListOpen;
      elementStart = false;
    }
    if (s == Sym::Comma) {
      elementStart = true;
    } else if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace) {
      int64_t m = matchOf(k);
      if (m < 0) return false;
      k = m;
    }
  }
  return nested;
}

bool LineLayout::lambdaInMiddle(int64_t c) const {
  int64_t close = matchOf(c);
  if (close < 0) return false;
  // Per argument: whether it is a lambda, as '[' and a body at its top.
  std::vector<bool> lambdas;
  bool opensWithSquare = false;
  bool body = false;
  for (int64_t k = c + 1; k <= close; ++k) {
    Sym s = sym(k);
    if (k == close || s == Sym::Comma) {
      lambdas.push_back(opensWithSquare && body);
      opensWithSquare = body = false;
      continue;
    }
    if (k == c + 1 || sym(k - 1) == Sym::Comma)
      opensWithSquare = s == Sym::LSquare && sym(k + 1) != Sym::LSquare;
    Role r = role(k);
    if (r == Role::BodyOpen || r == Role::BlockOpen) body = true;
    if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
        r == Role::TemplateOpen) {
      int64_t m = r == Role::TemplateOpen ? templateEnd(k) : matchOf(k);
      if (m < 0) return false;
      k = m;
    }
  }
  for (size_t a = 1; a + 1 < lambdas.size(); ++a)
    if (lambdas[a]) return true;
  return false;
}

// One backward pass: per bracket depth, whether a link ('.' or '->' after
// a call) was seen since the expression at that depth began.
void LineLayout::findLastLinks() {
  const int64_t count = static_cast<int64_t>(code_idx_.size());
  bool links = false;
  for (int64_t c = 1; c < count && !links; ++c)
    links = (sym(c) == Sym::Period || sym(c) == Sym::Arrow) &&
            sym(c - 1) == Sym::RParen;
  if (!links) return;  // lastLink_ stays empty
  lastLink_.assign(code_idx_.size(), false);
  if (!style_.BinPackArguments) {
    linkArgument_.assign(code_idx_.size(), false);
    for (int64_t c = 3; c < count; ++c) {
      if (sym(c) != Sym::LParen || !isPlainIdentifier(*at(c - 1)) ||
          !(sym(c - 2) == Sym::Period || sym(c - 2) == Sym::Arrow) ||
          sym(c - 3) != Sym::RParen)
        continue;
      int64_t close = matchOf(c);
      for (int64_t k = c + 1; k < close; ++k) {
        if (sym(k) == Sym::Comma) {
          linkArgument_[k] = true;
        } else if (sym(k) == Sym::LParen || sym(k) == Sym::LSquare ||
                   sym(k) == Sym::LBrace) {
          int64_t m = matchOf(k);
          if (m < 0) break;
          k = m;
        }
      }
    }
  }
  soleLink_.assign(code_idx_.size(), false);
  std::vector<bool> seen(1, false);
  std::vector<int64_t> last(1, -1);  // per depth: the last link, if alone
  for (int64_t c = count - 1; c >= 0; --c) {
    Sym s = sym(c);
    Role r = role(c);
    if (s == Sym::RParen || s == Sym::RSquare || r == Role::ListClose ||
        r == Role::BodyClose || r == Role::TemplateClose) {
      seen.push_back(false);
      last.push_back(-1);
    } else if (s == Sym::LParen || s == Sym::LSquare || r == Role::ListOpen ||
               r == Role::BodyOpen || r == Role::TemplateOpen) {
      if (seen.size() > 1) {
        seen.pop_back();
        last.pop_back();
      }
    } else if (s == Sym::Comma || isAssignment(s) || s == Sym::KwReturn ||
               s == Sym::Semi) {
      seen.back() = false;
      last.back() = -1;
    } else if ((s == Sym::Period || s == Sym::Arrow) && c > 0 &&
               sym(c - 1) == Sym::RParen) {
      lastLink_[c] = !seen.back();
      if (!seen.back()) {
        soleLink_[c] = true;
        last.back() = c;
      } else if (last.back() >= 0) {
        soleLink_[last.back()] = false;
        last.back() = -1;
      }
      seen.back() = true;
    } else if ((s == Sym::Period || s == Sym::Arrow) && last.back() >= 0) {
      // "a.f(x).g(y)" calls twice: a chain, though 'a.f' is no link.
      soleLink_[last.back()] = false;
      last.back() = -1;
    }
  }
}

void LineLayout::findCasts() {
  for (int64_t c = 0; at(c); ++c) {
    if (sym(c) != Sym::LParen) continue;
    int64_t close = matchOf(c);
    if (close <= c + 1 || param_[rel(code_idx_[c])]) continue;
    if (c > 0 && operatorName_[rel(code_idx_[c - 1])]) continue;
    const Token* p = at(c - 1);
    if (p && (isWord(*p) || p->S == Sym::RParen || p->S == Sym::RSquare ||
              role(c - 1) == Role::TemplateClose) &&
        !(p->S == Sym::KwReturn || p->S == Sym::KwCase))
      continue;
    bool typeWord = false;
    bool typeOnly = true;
    for (int64_t k = c + 1; k < close; ++k) {
      const Token& t = *at(k);
      Sym s = t.S;
      if (isTypeKeyword(s)) {
        typeWord = true;
      } else if (opAt(k) == Op::Declarator) {
        typeWord = true;
      } else if (!(isPlainIdentifier(t) || s == Sym::ColonColon ||
                   role(k) == Role::TemplateOpen ||
                   role(k) == Role::TemplateClose || s == Sym::Comma)) {
        typeOnly = false;
        break;
      }
    }
    if (!typeOnly) continue;
    const Token* nx = at(close + 1);
    if (!nx) continue;
    // After a cast that names a type for certain, '&', '*', '-' and the
    // like are prefix operators: (void*)&var.
    bool prefix = typeWord && mayBeUnary(nx->S) && at(close + 2);
    bool operand = isWord(*nx) || (nx->S == Sym::LParen && typeWord) ||
                   nx->S == Sym::Exclaim || nx->S == Sym::Tilde || prefix;
    if (nx->Kind == TokenKind::Identifier && nx->S != Sym::None &&
        nx->S != Sym::KwSizeof && nx->S != Sym::KwNew)
      operand = false;
    if (operand && (typeWord || isWord(*nx))) {
      cast_[rel(code_idx_[close])] = true;
      castOpen_[rel(code_idx_[c])] = true;
      if (prefix) op_[rel(code_idx_[close + 1])] = Op::Unary;
    }
  }
}

// The ':' of "for (decl : range)": the first ':' at the top level of a for
// head that holds no ';'.
void LineLayout::findRangeForColons() {
  for (int64_t c = 1; at(c); ++c) {
    if (role(c) != Role::ControlParenOpen || sym(c - 1) != Sym::KwFor) continue;
    int64_t close = matchOf(c);
    int64_t colon = -1;
    int depth = 0;
    for (int64_t k = c + 1; k < close; ++k) {
      Sym s = sym(k);
      if (s == Sym::LParen || s == Sym::LSquare || s == Sym::LBrace ||
          role(k) == Role::TemplateOpen)
        ++depth;
      else if (s == Sym::RParen || s == Sym::RSquare || s == Sym::RBrace ||
               role(k) == Role::TemplateClose)
        --depth;
      else if (depth == 0 && s == Sym::Semi)
        break;
      else if (depth == 0 && s == Sym::Colon && colon < 0)
        colon = k;
      if (k + 1 == close && colon >= 0)
        rangeForColon_[rel(code_idx_[colon])] = true;
    }
  }
}

// Each ':' that closes a '?' at the same bracket depth: the conditional
// operator's.
void LineLayout::findTernaryColons() {
  int depth = 0;
  std::vector<int> pending(1, 0);  // '?' still waiting, by depth
  for (int64_t c = 0; at(c); ++c) {
    Sym s = sym(c);
    Role r = role(c);
    if (s == Sym::LParen || s == Sym::LSquare || r == Role::ListOpen ||
        r == Role::BodyOpen || r == Role::TemplateOpen) {
      ++depth;
      pending.push_back(0);
    } else if ((s == Sym::RParen || s == Sym::RSquare ||
                r == Role::ListClose || r == Role::BodyClose ||
                r == Role::TemplateClose) &&
               depth > 0) {
      --depth;
      pending.pop_back();
    } else if (s == Sym::Question) {
      ++pending.back();
    } else if (s == Sym::Colon && r == Role::None && pending.back() > 0) {
      --pending.back();
      ternaryColon_[rel(code_idx_[c])] = true;
    }
  }
}

// Whether the ':' at code position c gives a member of a class its width
// in bits: a name, the colon, then a width, in a declaration ending in ';'.
bool LineLayout::bitFieldColon(int64_t c) const {
  if (line_.Context != BlockKind::Class || role(c) != Role::None ||
      inheritance_[rel(code_idx_[c])] || ternaryColon_[rel(code_idx_[c])] ||
      !at(c - 1) || !isPlainIdentifier(*at(c - 1)) || !at(c + 1))
    return false;
  int64_t last = static_cast<int64_t>(code_idx_.size()) - 1;
  if (sym(last) != Sym::Semi) return false;
  for (int64_t k = 0; k < c; ++k)
    if (sym(k) == Sym::LParen || sym(k) == Sym::Question ||
        sym(k) == Sym::Colon || role(k) == Role::LabelColon)
      return false;
  return true;
}

// The list of bases of a class the line declares: past a template header,
// the class key, its name and its ':' at the top level, up to the class's
// '{' on the line.
void LineLayout::findInheritanceList() {
  int64_t c = 0;
  if (sym(c) == Sym::KwTemplate && role(c + 1) == Role::TemplateOpen) {
    c = templateEnd(c + 1);
    if (c < 0) return;
    ++c;
  }
  Sym key = sym(c);
  if (key != Sym::KwClass && key != Sym::KwStruct && key != Sym::KwUnion)
    return;
  int64_t colon = -1;
  std::vector<int64_t> commas;
  int depth = 0;
  for (int64_t k = c + 1; at(k); ++k) {
    Sym s = sym(k);
    Role r = role(k);
    if (depth == 0 && (r == Role::BlockOpen || r == Role::BodyOpen)) {
      if (colon < 0 || st_.Info[code_idx_[k]].Block != BlockKind::Class)
        return;
      classBrace_ = k;
      inheritance_[rel(code_idx_[colon])] = true;
      for (int64_t comma : commas) inheritance_[rel(code_idx_[comma])] = true;
      return;
    }
    if (s == Sym::LParen || s == Sym::LSquare || r == Role::TemplateOpen ||
        r == Role::ListOpen) {
      ++depth;
    } else if (s == Sym::RParen || s == Sym::RSquare ||
               r == Role::TemplateClose || r == Role::ListClose) {
      depth = std::max(depth - (s == Sym::GreaterGreater ? 2 : 1), 0);
    } else if (depth == 0 && s == Sym::Semi) {
      return;
    } else if (depth == 0 && s == Sym::Colon) {
      if (colon >= 0) return;
      colon = k;
    } else if (depth == 0 && s == Sym::Comma && colon >= 0) {
      commas.push_back(k);
    }
  }
}

// The operands that may not break inside once they start on the line of
// the comma or operator before them (see LayoutToken::SealEnd): per bracket
// of the line, its elements when it holds three or more, and in each
// expression between its commas, assignments and conditional operators,
// the operands of binary operators.
void LineLayout::findOperandSeals() {
  const int64_t n = static_cast<int64_t>(code_idx_.size());
  sealEnd_.assign(code_idx_.size(), 0);
  sealSpan(0, n, false);
  for (int64_t c = 0; c < n; ++c) {
    Role r = role(c);
    Sym s = sym(c);
    if (r == Role::BodyOpen) continue;
    if (s != Sym::LParen && s != Sym::LSquare && r != Role::ListOpen &&
        r != Role::TemplateOpen)
      continue;
    int64_t close = r == Role::TemplateOpen ? templateEnd(c) : matchOf(c);
    sealSpan(c + 1, close > c ? close : n, r != Role::TemplateOpen);
  }
}

// The tokens of code positions [from, to) outside the brackets nested in
// them; `list`: a bracket's contents, whose commas separate elements.
void LineLayout::sealSpan(int64_t from, int64_t to, bool list) {
  const uint32_t first = line_.First;
  auto layoutIndex = [&](int64_t c) -> uint32_t {
    return c < static_cast<int64_t>(code_idx_.size())
               ? code_idx_[c] - first
               : line_.Last - first;
  };
  using Breaking = FormatStyle::BinaryOperatorBreakingStyle;
  const bool before = style_.BreakBeforeBinaryOperators != Breaking::None;
  const bool aligned =
      style_.AlignOperands != FormatStyle::OperandAlignmentStyle::DontAlign;
  std::vector<int64_t> commas;
  // The binary operators of the current expression, by position.
  std::vector<int64_t> ops;
  auto endExpression = [&](int64_t end) {
    // Each operator's operand to its right runs up to the next operator
    // that binds no tighter; with an operator of its own precedence on
    // either side, the operator has three or more operands.
    const size_t m = ops.size();
    std::vector<int64_t> right(m, end);
    std::vector<bool> sibling(m, false);
    std::vector<size_t> stack;
    for (size_t k = m; k-- > 0;) {
      int p = binaryPenalty(sym(ops[k]));
      while (!stack.empty() && binaryPenalty(sym(ops[stack.back()])) > p)
        stack.pop_back();
      if (!stack.empty()) {
        right[k] = ops[stack.back()];
        sibling[k] = binaryPenalty(sym(ops[stack.back()])) == p;
      }
      stack.push_back(k);
    }
    stack.clear();
    for (size_t k = 0; k < m; ++k) {
      int p = binaryPenalty(sym(ops[k]));
      while (!stack.empty() && binaryPenalty(sym(ops[stack.back()])) > p)
        stack.pop_back();
      if (!stack.empty() && binaryPenalty(sym(ops[stack.back()])) == p)
        sibling[k] = true;
      stack.push_back(k);
    }
    for (size_t k = 0; k < m; ++k) {
      Sym s = sym(ops[k]);
      // A comparison's sides read apart, so its right side may break.
      if (s == Sym::Less || s == Sym::Greater || s == Sym::LessEqual ||
          s == Sym::GreaterEqual || s == Sym::Spaceship)
        continue;
      int64_t starts = before ? ops[k] : ops[k] + 1;
      if (starts >= end) continue;
      if (!before && !sibling[k] && aligned) continue;
      uint32_t until = right[k] == end ? layoutIndex(end)
                       : before        ? layoutIndex(right[k])
                                       : layoutIndex(right[k]) + 1;
      sealEnd_[starts] = std::max(sealEnd_[starts], until);
    }
    ops.clear();
  };
  // A conditional's ':' kept on its line leaves the branch after it whole.
  int64_t branch = -1;
  int64_t segment = from;
  for (int64_t c = from; c < to; ++c) {
    Sym s = sym(c);
    Role r = role(c);
    bool opener = s == Sym::LParen || s == Sym::LSquare || r == Role::ListOpen ||
                  r == Role::BodyOpen || r == Role::TemplateOpen;
    if (opener) {
      int64_t close = r == Role::TemplateOpen ? templateEnd(c) : matchOf(c);
      if (close > c && close < to) c = close;
      continue;
    }
    bool ternaryColon = ternaryColon_[rel(code_idx_[c])];
    bool boundary = s == Sym::Comma || s == Sym::Semi || s == Sym::Question ||
                    ternaryColon || isAssignment(s) || s == Sym::KwReturn ||
                    s == Sym::LessLess || s == Sym::GreaterGreater ||
                    r == Role::CtorInitColon;
    if (boundary) {
      endExpression(c);
      if (branch >= 0 && branch < c)
        sealEnd_[branch] = std::max(sealEnd_[branch], layoutIndex(c));
      branch = -1;
      if (ternaryColon) branch = style_.BreakBeforeTernaryOperators ? c : c + 1;
      if (s == Sym::Comma) commas.push_back(c);
      segment = c + 1;
      continue;
    }
    if (isBinaryOperator(c) && c > segment && sym(c - 1) != Sym::KwOperator &&
        !operatorName_[rel(code_idx_[c])])
      ops.push_back(c);
  }
  endExpression(to);
  if (branch >= 0 && branch < to)
    sealEnd_[branch] = std::max(sealEnd_[branch], layoutIndex(to));
  if (!list || commas.size() < 2) return;
  for (size_t k = 0; k < commas.size(); ++k) {
    int64_t starts = commas[k] + 1;
    if (starts >= to) continue;
    // Up to what follows the next comma, be it a comment.
    uint32_t until = k + 1 < commas.size() ? layoutIndex(commas[k + 1]) + 1
                                           : layoutIndex(to);
    sealEnd_[starts] = std::max(sealEnd_[starts], until);
  }
}

}  // namespace quarn::format
