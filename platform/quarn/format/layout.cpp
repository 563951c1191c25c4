#include "platform/quarn/format/layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

namespace {

enum class Op : uint8_t { None, Unary, Binary, Declarator, Postfix };

// A break after a template header that the style does not force: cheap, so
// that it comes before the breaks inside the declaration.
constexpr uint16_t kTemplateHeaderPenalty = 10;

// A break's penalty `base`, which the style's weight `value` scales against
// that weight's default: style files weigh breaks in units of their own.
int weighted(int base, unsigned value, unsigned defaultValue) {
  uint64_t scaled = uint64_t{static_cast<unsigned>(base)} * value / defaultValue;
  return static_cast<int>(std::min<uint64_t>(scaled, 10000));
}

// How wide a declaration's type must be before the declaration may break
// between it and the name it declares.
constexpr uint32_t kLongType = 16;

bool isWord(const Token& t) {
  return t.Kind == TokenKind::Identifier || t.Kind == TokenKind::Number ||
         t.Kind == TokenKind::String || t.Kind == TokenKind::Char ||
         t.Kind == TokenKind::RawString;
}
bool isPlainIdentifier(const Token& t) {
  return t.Kind == TokenKind::Identifier &&
         (t.S == Sym::None || t.S == Sym::KwSizeT);
}

bool isBinaryOnly(Sym s) {
  switch (s) {
    case Sym::Slash: case Sym::Percent: case Sym::Caret: case Sym::Pipe:
    case Sym::PipePipe: case Sym::Equal: case Sym::EqualEqual:
    case Sym::ExclaimEqual: case Sym::LessEqual: case Sym::GreaterEqual:
    case Sym::LessLess: case Sym::GreaterGreater: case Sym::Spaceship:
    case Sym::PlusEqual: case Sym::MinusEqual: case Sym::StarEqual:
    case Sym::SlashEqual: case Sym::PercentEqual: case Sym::CaretEqual:
    case Sym::AmpEqual: case Sym::PipeEqual: case Sym::LessLessEqual:
    case Sym::GreaterGreaterEqual: case Sym::Question:
      return true;
    default:
      return false;
  }
}
bool isAssignment(Sym s) {
  switch (s) {
    case Sym::Equal: case Sym::PlusEqual: case Sym::MinusEqual:
    case Sym::StarEqual: case Sym::SlashEqual: case Sym::PercentEqual:
    case Sym::CaretEqual: case Sym::AmpEqual: case Sym::PipeEqual:
    case Sym::LessLessEqual: case Sym::GreaterGreaterEqual:
      return true;
    default:
      return false;
  }
}
bool mayBeUnary(Sym s) {
  return s == Sym::Star || s == Sym::Amp || s == Sym::AmpAmp ||
         s == Sym::Plus || s == Sym::Minus || s == Sym::PlusPlus ||
         s == Sym::MinusMinus;
}
// Keywords after which an operator is a prefix operator.
bool isExpressionKeyword(Sym s) {
  switch (s) {
    case Sym::KwReturn: case Sym::KwCase: case Sym::KwThrow:
    case Sym::KwDelete: case Sym::KwNew: case Sym::KwCoReturn:
    case Sym::KwCoYield: case Sym::KwCoAwait: case Sym::KwSizeof:
    case Sym::KwElse: case Sym::KwDo:
      return true;
    default:
      return false;
  }
}
bool isFunctionLikeKeyword(Sym s) {
  switch (s) {
    case Sym::KwSizeof: case Sym::KwAlignof: case Sym::KwDecltype:
    case Sym::KwTypeid: case Sym::KwNoexcept: case Sym::KwAlignas:
    case Sym::KwStaticAssert:
      return true;
    default:
      return false;
  }
}
bool isSpecifier(Sym s) {
  switch (s) {
    case Sym::KwStatic: case Sym::KwInline: case Sym::KwVirtual:
    case Sym::KwExplicit: case Sym::KwConstexpr: case Sym::KwConsteval:
    case Sym::KwConstinit: case Sym::KwExtern: case Sym::KwFriend:
    case Sym::KwMutable: case Sym::KwRegister: case Sym::KwTypedef:
    case Sym::KwTypename: case Sym::KwStruct: case Sym::KwClass:
    case Sym::KwEnum: case Sym::KwUnion: case Sym::KwConst:
    case Sym::KwVolatile:
      return true;
    default:
      return false;
  }
}

int binaryPenalty(Sym s) {
  switch (s) {
    case Sym::Question: case Sym::Colon: return 8;
    case Sym::PipePipe: return 10;
    case Sym::AmpAmp: return 12;
    case Sym::LessLess: case Sym::GreaterGreater: return 15;
    case Sym::Pipe: return 20;
    case Sym::Caret: return 21;
    case Sym::Amp: return 22;
    case Sym::EqualEqual: case Sym::ExclaimEqual: case Sym::Spaceship:
      return 25;
    case Sym::Less: case Sym::Greater: case Sym::LessEqual:
    case Sym::GreaterEqual:
      return 28;
    case Sym::Plus: case Sym::Minus: return 30;
    default: return 40;
  }
}

void measureWidths(LayoutToken& lt, const Token& t, std::string_view tx) {
  size_t firstNl = tx.find('\n');
  if (firstNl == std::string_view::npos) {
    lt.FirstWidth = lt.LastWidth = t.Length;
  } else {
    lt.MultiLine = true;
    lt.FirstWidth = static_cast<uint32_t>(firstNl);
    lt.LastWidth = static_cast<uint32_t>(tx.size() - tx.rfind('\n') - 1);
  }
}

class LineLayout {
 public:
  LineLayout(std::string_view code, const std::vector<Token>& tokens,
             const Structure& structure, const LogicalLine& line,
             const FormatStyle& style)
      : code_(code), toks_(tokens), st_(structure), line_(line),
        style_(style) {
    size_t n = line.Last - line.First;
    pos_.assign(n, -1);
    for (uint32_t i = line.First; i < line.Last; ++i) {
      if (isComment(tokens[i])) continue;
      pos_[i - line.First] = static_cast<int64_t>(code_idx_.size());
      code_idx_.push_back(i);
    }
    op_.assign(n, Op::None);
    tmpl_.assign(n, Role::None);
    cast_.assign(n, false);
    castOpen_.assign(n, false);
    rangeForColon_.assign(n, false);
    ternaryColon_.assign(n, false);
    inheritance_.assign(n, false);
    param_.assign(n, false);
    trailingArrow_.assign(n, false);
    functionName_.assign(n, false);
    lambdaParameter_.assign(n, false);
    operatorName_.assign(n, false);
    declaredName_.assign(n, false);
  }

  std::vector<LayoutToken> run();

 private:
  size_t rel(uint32_t i) const { return i - line_.First; }
  Sym sym(int64_t c) const {
    return c >= 0 && c < static_cast<int64_t>(code_idx_.size())
               ? toks_[code_idx_[c]].S
               : Sym::None;
  }
  // Token at code position c, or null.
  const Token* at(int64_t c) const {
    return c >= 0 && c < static_cast<int64_t>(code_idx_.size())
               ? &toks_[code_idx_[c]]
               : nullptr;
  }
  Role role(int64_t c) const {
    if (!at(c)) return Role::None;
    uint32_t i = code_idx_[c];
    Role r = st_.Info[i].R;
    if (r == Role::None) r = tmpl_[rel(i)];
    return r;
  }
  int64_t matchOf(int64_t c) const {
    int32_t m = st_.Match[code_idx_[c]];
    if (m < static_cast<int32_t>(line_.First) ||
        m >= static_cast<int32_t>(line_.Last))
      return -1;
    return pos_[rel(static_cast<uint32_t>(m))];
  }
  std::string_view text(uint32_t i) const {
    return code_.substr(toks_[i].Offset, toks_[i].Length);
  }

  void findTemplates();
  void findTemplateEnds();
  // Where the template argument list opened by the '<' at `less` ends, or -1.
  int64_t templateEnd(int64_t less) const { return templateEnds_[less]; }
  void findDeclarations();
  enum class DeclarationSite : uint8_t { Statement, Parameter, Condition };
  int64_t parseDeclaration(int64_t c, DeclarationSite site);
  // Whether the line is a statement of a function body, where a qualified
  // name before '(' is called rather than declared.
  bool insideBody() const {
    // A line that opens a block has that block as its context.
    if (!code_idx_.empty() && st_.Info[code_idx_.back()].R == Role::BlockOpen)
      return false;
    BlockKind k = line_.Context;
    return k == BlockKind::Function || k == BlockKind::Control ||
           k == BlockKind::Lambda || k == BlockKind::Switch ||
           k == BlockKind::Plain;
  }
  int64_t skipSpecifiers(int64_t k) const;
  bool isExportMacro(int64_t k) const;
  int64_t skipType(int64_t k) const;
  int64_t skipDeclaratorName(int64_t k, bool* named) const;
  void parseParameters(int64_t c, int64_t nameStart, int64_t open);
  void classifyOperators();
  void findLastLinks();
  // A binary operator at c that a line may break at: not an assignment, nor
  // the conditional operator, nor a bracket such as a template's angle.
  bool isBinaryOperator(int64_t c) const;
  bool convertsTo(int64_t c) const;
  void findCasts();
  void findRangeForColons();
  void findInheritanceList();
  void findTernaryColons();
  bool bitFieldColon(int64_t c) const;
  FormatStyle::PointerAlignmentStyle alignmentOf(Sym s) const;
  void breakInheritanceList(std::vector<LayoutToken>& out) const;
  // The spaces between code positions pc and cc when they share a line.
  unsigned spacesBetween(int64_t pc, int64_t cc) const;
  // Two neighbouring code tokens, as the spacing rules look at them.
  struct Pair {
    const Token& P;
    const Token& C;
    int64_t PC;
    int64_t CC;
    Role PR;
    Role CR;
    Op POp;
    Op COp;
  };
  std::optional<unsigned> spacesAsStyleSays(const Pair& q) const;
  std::optional<unsigned> spacesAtPunctuation(const Pair& q) const;
  std::optional<unsigned> spacesAtParentheses(const Pair& q) const;
  std::optional<unsigned> spacesAtSquareBrackets(const Pair& q) const;
  std::optional<unsigned> spacesAtBraces(const Pair& q) const;
  unsigned spacesAtOperators(const Pair& q) const;

  // The state of run()'s walk over the line's tokens.
  struct Walk {
    int64_t C = -1;  // code position of the current token
    int64_t PrevCode = -1;
    int Nesting = 0;
    int BodyNesting = 0;
    bool InInitList = false;  // after a constructor initialiser colon
    int OpenTemplates = 0;
    size_t LeadingComment = SIZE_MAX;  // in the output: the last argument comment
    Sym ClassKey = Sym::None;
    FormatStyle::BraceWrappingFlags Wrap;
    std::vector<bool> OwnLine;
  };
  struct BreakChoice {
    bool Can = false;
    int Penalty = 0;
  };
  Sym classKey() const;
  std::vector<bool> ownLineElements() const;
  void markScope(LayoutToken& lt, Sym s, Role r, Walk& w) const;
  void layoutComment(LayoutToken& lt, uint32_t i, size_t index, Walk& w) const;
  void placeSpaces(LayoutToken& lt, uint32_t i, const Walk& w) const;
  BreakChoice breakBefore(LayoutToken& lt, uint32_t i, Role r,
                          const Token& before, Walk& w) const;
  bool returnTypeOnOwnLine(int64_t name) const;
  bool breaksBeforeBrace(BlockKind kind, const Walk& w) const;
  void breakAfterTemplateHeaders(std::vector<LayoutToken>& out) const;
  void forceBreaks(LayoutToken& lt, uint32_t i, Role r, Role pr, bool& can,
                   const Walk& w) const;
  void layoutCode(LayoutToken& lt, uint32_t i, Role r,
                  std::vector<LayoutToken>& out, Walk& w) const;
  Op opAt(int64_t c) const { return at(c) ? op_[rel(code_idx_[c])] : Op::None; }

  std::string_view code_;
  const std::vector<Token>& toks_;
  const Structure& st_;
  const LogicalLine& line_;
  const FormatStyle& style_;
  std::vector<uint32_t> code_idx_;  // non-comment tokens of the line
  std::vector<int64_t> pos_;        // token to code position, -1: comment
  std::vector<Op> op_;
  std::vector<Role> tmpl_;
  std::vector<bool> cast_;          // ')' closing a C-style cast
  std::vector<bool> castOpen_;      // '(' opening one
  std::vector<bool> rangeForColon_;  // ':' of a range-based for
  std::vector<bool> ternaryColon_;   // ':' of a conditional operator
  // The ':' before a class's bases and the commas between them; the code
  // position of the class's '{', or -1.
  std::vector<bool> inheritance_;
  int64_t classBrace_ = -1;
  std::vector<bool> param_;         // '(' of a parameter list
  std::vector<bool> trailingArrow_;
  // The name of a function declared by the line, after its return type.
  std::vector<bool> functionName_;
  std::vector<bool> lambdaParameter_;  // inside a lambda's parameter list
  std::vector<bool> operatorName_;  // the symbol after 'operator'
  // Where a declaration may break between its type and what it declares.
  std::vector<bool> declaredName_;
  std::vector<int64_t> templateEnds_;  // by code position, for each '<'
  // By code position: a chain's link with no other after it in the same
  // expression.
  std::vector<bool> lastLink_;
};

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
               s == Sym::Plus || s == Sym::Period || s == Sym::Exclaim ||
               s == Sym::Tilde || t.Kind == TokenKind::String ||
               t.Kind == TokenKind::Char) {
      continue;
    } else if (s == Sym::AmpAmp &&
               (sym(c + 1) == Sym::Greater || sym(c + 1) == Sym::Comma)) {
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
// are written: ARROW_EXPORT Status Open(...).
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
  bool parameter = site != DeclarationSite::Statement;
  int64_t k = skipSpecifiers(c);
  if (k < 0) return -1;
  k = skipType(k);
  if (k < 0) return -1;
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
  uint32_t typeWidth =
      nameStart > c && at(nameStart)
          ? at(nameStart)->Offset - at(c)->Offset
          : 0;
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

void LineLayout::findDeclarations() {
  if (code_idx_.empty()) return;
  if (role(0) != Role::BlockClose)
    parseDeclaration(0, DeclarationSite::Statement);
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
    } else if (sym(c) == Sym::KwOperator && at(c + 1) &&
               at(c + 1)->Kind == TokenKind::Punctuator) {
      operatorName_[rel(code_idx_[c + 1])] = true;
      if ((sym(c + 1) == Sym::LParen || sym(c + 1) == Sym::LSquare) &&
          at(c + 2))
        operatorName_[rel(code_idx_[c + 2])] = true;
    }
  }
}

void LineLayout::classifyOperators() {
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
  std::vector<bool> seen(1, false);
  for (int64_t c = count - 1; c >= 0; --c) {
    Sym s = sym(c);
    Role r = role(c);
    if (s == Sym::RParen || s == Sym::RSquare || r == Role::ListClose ||
        r == Role::BodyClose || r == Role::TemplateClose) {
      seen.push_back(false);
    } else if (s == Sym::LParen || s == Sym::LSquare || r == Role::ListOpen ||
               r == Role::BodyOpen || r == Role::TemplateOpen) {
      if (seen.size() > 1) seen.pop_back();
    } else if (s == Sym::Comma || isAssignment(s) || s == Sym::KwReturn ||
               s == Sym::Semi) {
      seen.back() = false;
    } else if ((s == Sym::Period || s == Sym::Arrow) && c > 0 &&
               sym(c - 1) == Sym::RParen) {
      lastLink_[c] = !seen.back();
      seen.back() = true;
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

// The first sections of spacesBetween decide by the pair's punctuation
// alone; each returns nothing when the pair is not its concern.
std::optional<unsigned> LineLayout::spacesAtPunctuation(const Pair& q) const {
  Sym ps = q.P.S;
  Sym cs = q.C.S;
  if (cs == Sym::Semi) return 0;
  if (cs == Sym::Comma) return 0;
  if (ps == Sym::Comma) return 1;
  if (ps == Sym::Semi) return (cs == Sym::RParen) ? 0 : 1;
  if (ps == Sym::ColonColon) return 0;
  if (cs == Sym::ColonColon) {
    if (isPlainIdentifier(q.P) || q.PR == Role::TemplateClose ||
        ps == Sym::KwOperator || ps == Sym::LParen || ps == Sym::LSquare ||
        q.PR == Role::TemplateOpen || q.PR == Role::ListOpen ||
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
  if (cs == Sym::Ellipsis) {
    return (ps == Sym::Comma || isAssignment(ps)) ? 1 : 0;
  }
  if (ps == Sym::Ellipsis) {
    // Args &&...args, but Args&&... args.
    if (isWord(q.C) && opAt(q.PC - 1) == Op::Declarator &&
        alignmentOf(sym(q.PC - 1)) == FormatStyle::PointerAlignmentStyle::Right)
      return 0;
    return isWord(q.C) || cs == Sym::LBrace ? 1 : 0;
  }
  return std::nullopt;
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
    // An asm operand's constraint is written against its operand: "=r"(x).
    if (isPlainIdentifier(q.P) || q.PR == Role::TemplateClose ||
        isFunctionLikeKeyword(ps) || q.P.Kind == TokenKind::String)
      return always ? 1 : 0;
    if (ps == Sym::RParen || ps == Sym::RSquare || q.PR == Role::ListClose ||
        q.PR == Role::BodyClose || q.PR == Role::BlockClose ||
        q.POp == Op::Unary ||
        (q.POp == Op::Declarator && convertsTo(q.PC)) ||
        q.PR == Role::ListOpen || ps == Sym::LSquare)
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
        q.PR == Role::TemplateClose || q.PR == Role::ListOpen ||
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
  if (pr == Role::ListOpen) return 0;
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
    return alignmentOf(cs) == FormatStyle::PointerAlignmentStyle::Left ? 0
                                                                       : 1;
  }
  if (q.POp == Op::Declarator) {
    if (!isWord(q.C) && cs != Sym::Tilde && cs != Sym::LParen &&
        cs != Sym::LSquare)
      return 1;
    return alignmentOf(q.P.S) == FormatStyle::PointerAlignmentStyle::Right
               ? 0
               : 1;
  }
  if (q.POp == Op::Unary) return 0;
  if (q.COp == Op::Postfix) return 0;
  return 1;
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

// A list of bases that BreakInheritanceList breaks other than before its
// colon: where it may break, and, when the head up to the class's '{'
// does not fit on one line, where it must.
void LineLayout::breakInheritanceList(std::vector<LayoutToken>& out) const {
  using IL = FormatStyle::InheritanceListBreakingStyle;
  IL mode = style_.BreakInheritanceList;
  if (classBrace_ < 0 || mode == IL::BeforeColon) return;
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

// Whether a break may come before code token i (`before` is the token the
// break decisions look past a comment to) and its penalty before nesting.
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
      ps == Sym::ColonColon || s == Sym::Ellipsis || r == Role::LabelColon ||
      cop == Op::Postfix || pop == Op::Unary || r == Role::TemplateOpen ||
      ps == Sym::KwOperator || operatorName_[rel(i)] ||
      operatorName_[rel(i - 1)] ||
      pr == Role::CtorInitColon || ps == Sym::Tilde || ps == Sym::Period ||
      ps == Sym::Arrow)
    return {false, 0};
  if (ps == Sym::Comma) {
    int penalty = 5;
    // Breaking before the colon is preferred to breaking inside the list.
    if (w.InInitList && w.Nesting == 0) penalty = 20;
    // A lambda's head is broken only when nothing else will do.
    if (lambdaParameter_[rel(i)]) penalty = 60;
    return {true, penalty};
  }
  if (ps == Sym::Semi) return {true, 10};
  if ((ps == Sym::LParen &&
       !(w.PrevCode > 0 && sym(w.PrevCode - 1) == Sym::RSquare)) ||
      pr == Role::ListOpen ||
      (pr == Role::TemplateOpen && sym(w.PrevCode - 1) != Sym::KwTemplate)) {
    // Not inside a subscript, nor a lambda's parameter list; after a
    // template's '<' only when nothing else will do.
    // A declaration's parameters are aligned after its '(' rather than
    // moved onto the next line, short of many more lines; unaligned, both
    // continue at the same column.
    if (pr == Role::TemplateOpen) return {true, 235};
    if (ps != Sym::LParen) return {true, 35};
    bool parameters = param_[rel(code_idx_[w.PrevCode])];
    int penalty = parameters && style_.AlignAfterOpenBracket ? 60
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
  // initialiser, which is broken only when nothing else will do.
  int assignment =
      w.Nesting > 0 ? 100 : weighted(25, style_.PenaltyBreakAssignment, 2);
  if (breaking == Breaking::All) {
    if (isAssignment(s)) return {true, assignment};
  } else if (isAssignment(ps)) {
    return {true, assignment};
  }
  // A stream's '<<' starts the continuation line in every style, so that
  // the chain reads down the left.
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
  if (ternaryHere || (s == Sym::Colon && r == Role::None))
    return {true, binaryPenalty(s)};
  if ((s == Sym::Period || s == Sym::Arrow) &&
      (ps == Sym::RParen || ps == Sym::RSquare))
    return {true, 35};
  if (t.Kind == TokenKind::String && (before.Kind == TokenKind::String ||
                                      before.Kind == TokenKind::RawString))
    return {true, 0};
  if (declaredName_[rel(i)]) {
    lt.IndentFurther = w.Nesting > 0;
    return {true, 100};
  }
  if (functionName_[rel(i)] && w.Nesting == 0) {
    // A long return type: the name starts the next line, unindented.
    lt.BreakToIndent = !style_.IndentWrappedFunctionNames;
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
  if (r == Role::BlockOpen) {
    can = false;
    if (breaksBeforeBrace(info.Block, w)) {
      lt.MustBreak = true;
      lt.BreakToIndent = true;
    }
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
  if (w.OwnLine[rel(i)]) {
    lt.MustBreak = true;
    lt.CloseOnOwnLine = r == Role::ListClose;
  }
  // Without a column limit the line keeps the breaks it was written with.
  if (style_.ColumnLimit == 0 && can && t.NewlinesBefore > 0)
    lt.MustBreak = true;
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
  BreakChoice choice = breakBefore(lt, i, r, before, w);
  bool can = choice.Can;
  forceBreaks(lt, i, r, pr, can, w);
  // By the code before, past any comment, so that a comment moved onto a
  // line of its own does not change where the line continues.
  if (w.PrevCode >= 0) {
    Sym ps = sym(w.PrevCode);
    lt.OperandStart = ps == Sym::KwReturn || ps == Sym::Comma ||
                      (isAssignment(ps) && opAt(w.PrevCode) != Op::Declarator);
    bool breaksBefore = style_.BreakBeforeBinaryOperators !=
                        FormatStyle::BinaryOperatorBreakingStyle::None;
    lt.StreamShift = t.S == Sym::LessLess && isBinaryOperator(w.C);
    lt.AtAssignment =
        style_.BreakBeforeBinaryOperators ==
                FormatStyle::BinaryOperatorBreakingStyle::All
            ? isAssignment(t.S) && op_[rel(i)] != Op::Declarator
            : isAssignment(ps) && opAt(w.PrevCode) != Op::Declarator;
    lt.AtOperand = breaksBefore ? isBinaryOperator(w.C) && t.S != Sym::LessLess
                                : isBinaryOperator(w.PrevCode) &&
                                      ps != Sym::LessLess;
    Sym op = breaksBefore ? t.S : ps;
    lt.AtComparison =
        lt.AtOperand &&
        (op == Sym::EqualEqual || op == Sym::ExclaimEqual || op == Sym::Less ||
         op == Sym::Greater || op == Sym::LessEqual ||
         op == Sym::GreaterEqual || op == Sym::Spaceship);
  }
  // Breaks inside nested brackets cost more the deeper they are, so the
  // outer structure breaks first; from about 80 levels on, all alike.
  // Inside template arguments a break costs more still: the type reads
  // best whole, with what it declares on the next line.
  uint16_t cost = static_cast<uint16_t>(std::min<int64_t>(
      choice.Penalty + int64_t{w.Nesting} * (w.Nesting + 1) * 10 +
          (w.OpenTemplates > 0 ? 100 : 0),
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
    // arguments as arguments.
    bool parameters = param_[rel(i)] || st_.Info[i].R == Role::TemplateOpen;
    lt.OnePerLine = parameters ? !style_.BinPackParameters
                               : !style_.BinPackArguments;
    lt.OnePerLineStrict =
        lt.OnePerLine &&
        !(parameters ? style_.AllowAllParametersOfDeclarationOnNextLine
                     : style_.AllowAllArgumentsOnNextLine);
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
  lt.ChainLink = (t.S == Sym::Period || t.S == Sym::Arrow) &&
                 !trailingArrow_[rel(i)] && w.PrevCode >= 0 &&
                 sym(w.PrevCode) == Sym::RParen && lt.CanBreak;
  lt.LastLink = lt.ChainLink && !lastLink_.empty() && lastLink_[w.C];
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
         isAssignment(p.S) || p.S == Sym::KwReturn);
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
  return out;
}

// The break after a template header, as AlwaysBreakTemplateDeclarations
// says: always (Yes), only when the line does not fit whole (MultiLine),
// where it was written (Leave), or wherever it is cheapest (No).
void LineLayout::breakAfterTemplateHeaders(std::vector<LayoutToken>& out) const {
  using Template = FormatStyle::TemplateBreakStyle;
  Template mode = style_.AlwaysBreakTemplateDeclarations;
  if (mode == Template::Yes) return;
  uint64_t width = line_.Indent;
  bool multiLineToken = false;
  for (const LayoutToken& lt : out) {
    width += lt.Spaces + lt.FirstWidth;
    multiLineToken = multiLineToken || lt.MultiLine;
  }
  bool fits = !multiLineToken &&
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
        lt.MustBreak = !fits;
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

}  // namespace

std::vector<LayoutToken> layoutLine(std::string_view code,
                                    const std::vector<Token>& tokens,
                                    const Structure& structure,
                                    const LogicalLine& line,
                                    const FormatStyle& style) {
  LineLayout layout(code, tokens, structure, line, style);
  return layout.run();
}

}  // namespace quarn::format
