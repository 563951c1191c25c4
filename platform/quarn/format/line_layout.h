// The layout of one logical line, as the units that decide it share it:
// the LineLayout class, whose parts are defined by what they decide
// (layout_declarations, layout_operators, layout_spacing, layout_breaks,
// layout), and the token predicates of layout_tokens. Internal to those.
#ifndef QUARN_FORMAT_LINE_LAYOUT_H
#define QUARN_FORMAT_LINE_LAYOUT_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/quarn/format/layout.h"

namespace quarn::format {

enum class Op : uint8_t { None, Unary, Binary, Declarator, Postfix };

// A break after a template header that the style does not force: cheap, so
// that it comes before the breaks inside the declaration.
constexpr uint16_t kTemplateHeaderPenalty = 10;

// A break after a qualified name's '::': dearer than any other break, and
// still cheaper than a column past the limit.
constexpr int kQualifiedNamePenalty = 500;

// A break's penalty `base`, which the style's weight `value` scales against
// that weight's default: style files weigh breaks in units of their own.
int weighted(int base, unsigned value, unsigned defaultValue);

// How wide a declaration's type must be before the declaration may break
// between it and the name it declares.
constexpr uint32_t kLongType = 16;

bool isWord(const Token& t);
bool isPlainIdentifier(const Token& t);

bool isBinaryOnly(Sym s);
bool isAssignment(Sym s);
bool mayBeUnary(Sym s);
// Keywords after which an operator is a prefix operator.
bool isExpressionKeyword(Sym s);
bool isFunctionLikeKeyword(Sym s);
bool isSpecifier(Sym s);

int binaryPenalty(Sym s);

void measureWidths(LayoutToken& lt, const Token& t, std::string_view tx);

// One flag per token of a line. A line is laid out several times while it
// is formatted and holds a dozen of these, so the flags of lines up to
// kInline tokens long live in the object instead of an allocation each.
class LineBits {
 public:
  class Ref {
   public:
    Ref(uint64_t* word, uint64_t mask) : word_(word), mask_(mask) {}
    operator bool() const { return (*word_ & mask_) != 0; }
    Ref& operator=(bool v) {
      *word_ = v ? *word_ | mask_ : *word_ & ~mask_;
      return *this;
    }
    Ref& operator=(const Ref& other) { return *this = static_cast<bool>(other); }
    Ref& operator|=(bool v) { return *this = *this || v; }
    Ref& operator&=(bool v) { return *this = *this && v; }

   private:
    uint64_t* word_;
    uint64_t mask_;
  };

  void assign(size_t n, bool v) {
    size_ = n;
    size_t words = (n + 63) / 64;
    uint64_t fill = v ? ~uint64_t{0} : 0;
    if (words <= kInlineWords) {
      heap_.clear();
      data_ = inline_;
      std::fill(inline_, inline_ + words, fill);
    } else {
      heap_.assign(words, fill);
      data_ = heap_.data();
    }
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator[](size_t i) const { return (data_[i / 64] >> (i % 64)) & 1; }
  Ref operator[](size_t i) { return Ref(&data_[i / 64], uint64_t{1} << (i % 64)); }

  LineBits() = default;
  LineBits(const LineBits& other) { *this = other; }
  LineBits& operator=(const LineBits& other) {
    if (this == &other) return *this;
    assign(other.size_, false);
    std::copy(other.data_, other.data_ + (size_ + 63) / 64, data_);
    return *this;
  }

 private:
  static constexpr size_t kInlineWords = 4;
  uint64_t inline_[kInlineWords] = {};
  std::vector<uint64_t> heap_;
  uint64_t* data_ = inline_;
  size_t size_ = 0;
};

class LineLayout {
 public:
  LineLayout(std::string_view code, const std::vector<Token>& tokens,
             const Structure& structure, const LogicalLine& line,
             const FormatStyle& style)
      : code_(code), toks_(tokens), st_(structure), line_(line),
        style_(style) {
    borrowScratch();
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
    trailingAnnotation_.assign(n, false);
  }

  ~LineLayout() { returnScratch(); }
  LineLayout(const LineLayout&) = delete;
  LineLayout& operator=(const LineLayout&) = delete;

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
  bool functionTypeParameters(int64_t c) const;
  bool insideTemplate(int64_t c) const;
  // Whether the braces opened at code position `open` hold a statement.
  bool holdsStatements(int64_t open) const;
  bool declaratorParentheses(int64_t c) const;
  void findMultipleDeclarators(int64_t end);
  // The pointer alignment of the declarator operator at code position c.
  FormatStyle::PointerAlignmentStyle alignmentAt(int64_t c) const {
    if (!multiDeclarator_.empty() && c >= 0 &&
        c < static_cast<int64_t>(multiDeclarator_.size()) &&
        multiDeclarator_[c])
      return FormatStyle::PointerAlignmentStyle::Right;
    return alignmentOf(sym(c));
  }
  enum class DeclarationSite : uint8_t { Statement, Parameter, Condition };
  int64_t parseDeclaration(int64_t c, DeclarationSite site);
  int64_t parseDeclarationAt(int64_t c, DeclarationSite site);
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
  // Whether the line stands where declarations do (a namespace, a class,
  // the file), not among a body's statements.
  bool atDeclarationScope() const {
    BlockKind k = line_.Around;
    return k == BlockKind::None || k == BlockKind::Class ||
           k == BlockKind::Namespace || k == BlockKind::Enum ||
           k == BlockKind::Extern;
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
  // Whether the braced list opened at c has a table's many elements.
  bool longList(int64_t c) const;
  // Whether an element of the braced list opened at c is a braced list
  // itself, and how many elements it has (up to a table's).
  bool holdsBracedLists(int64_t c, int* elements) const;
  // Whether an argument of the call whose '(' is at c, neither its first
  // nor its last, is a lambda.
  bool lambdaInMiddle(int64_t c) const;
  // Whether the '[' at c introduces a lambda: its ']' is followed by the
  // parameters or the body.
  bool startsLambda(int64_t c) const {
    if (sym(c) != Sym::LSquare) return false;
    int64_t close = matchOf(c);
    return close > c && (sym(close + 1) == Sym::LParen ||
                         sym(close + 1) == Sym::LBrace);
  }
  bool convertsTo(int64_t c) const;
  void findCasts();
  void findRangeForColons();
  void findInheritanceList();
  void findTernaryColons();
  void findOperandSeals();
  void sealSpan(int64_t from, int64_t to, bool list);
  bool bitFieldColon(int64_t c) const;
  FormatStyle::PointerAlignmentStyle alignmentOf(Sym s) const;
  void breakInheritanceList(std::vector<LayoutToken>& out) const;
  // By file token: whether the '[' there starts a lambda whose body spans
  // lines; how many of the arguments of the '(' there are such lambdas (at
  // least two when other arguments follow one).
  bool multiLineLambda(uint32_t i) const;
  int lambdaArguments(uint32_t open) const;
  void breakBeforeLambdaArguments(std::vector<LayoutToken>& out) const;
  void measureColumnLists(std::vector<LayoutToken>& out) const;
  void commentedDeclaratorsApart(std::vector<LayoutToken>& out) const;
  void breakStreamsAfterNewlines(std::vector<LayoutToken>& out) const;
  void breakStreamsBetweenLiterals(std::vector<LayoutToken>& out) const;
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
    // Per bracket depth, whether a binary '<<' came since the depth opened
    // (or since its last ',' or assignment); FirstShift: the current token
    // is the first such '<<'.
    std::vector<bool> Shifted;
    bool FirstShift = false;
    // The last comment laid out continues a trailing comment.
    bool PreviousContinues = false;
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
  // The per-token vectors below that every layout fills take the storage
  // the thread's last layout left (layout_scratch), not allocations each.
  void borrowScratch();
  void returnScratch();
  bool borrowed_ = false;

  std::string_view code_;
  const std::vector<Token>& toks_;
  const Structure& st_;
  const LogicalLine& line_;
  const FormatStyle& style_;
  std::vector<uint32_t> code_idx_;  // non-comment tokens of the line
  std::vector<int64_t> pos_;        // token to code position, -1: comment
  std::vector<Op> op_;
  std::vector<Role> tmpl_;
  LineBits cast_;          // ')' closing a C-style cast
  LineBits castOpen_;      // '(' opening one
  LineBits rangeForColon_;  // ':' of a range-based for
  LineBits ternaryColon_;   // ':' of a conditional operator
  // The ':' before a class's bases and the commas between them; the code
  // position of the class's '{', or -1.
  LineBits inheritance_;
  int64_t classBrace_ = -1;
  LineBits param_;         // '(' of a parameter list
  LineBits trailingArrow_;
  // The name of a function declared by the line, after its return type.
  LineBits functionName_;
  LineBits lambdaParameter_;  // inside a lambda's parameter list
  LineBits operatorName_;  // the symbol after 'operator'
  // Where a declaration may break between its type and what it declares.
  LineBits declaredName_;
  // A function-like macro after a declaration's parameter list and its
  // qualifiers, as in "void f() const LOCKS(mu);".
  LineBits trailingAnnotation_;
  // By code position: a '*' or '&' outside brackets in a declaration of
  // several variables. Empty for other lines.
  LineBits multiDeclarator_;
  bool severalVariables_ = false;  // the line declares several variables
  std::vector<int64_t> templateEnds_;  // by code position, for each '<'
  // By code position: the LayoutToken::SealEnd of the token there.
  std::vector<uint32_t> sealEnd_;
  // By code position: a chain's link with no other after it in the same
  // expression.
  LineBits lastLink_;
  // A link that is its chain's only one (by code position).
  LineBits soleLink_;
  // By code position: a comma between the arguments of a chain's call
  // (obj.f(x).g(a, b)) that are one per line; empty when there are none.
  LineBits linkArgument_;
};

}  // namespace quarn::format

#endif  // QUARN_FORMAT_LINE_LAYOUT_H
