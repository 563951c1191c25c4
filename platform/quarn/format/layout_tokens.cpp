/*
 * Answers small questions about single tokens for the line layout: which class a token or symbol
 * belongs to, what a break at an operator costs, and how wide a token is on its first and last
 * line. The functions keep no state and look at no neighbours, so telling a unary '*' from a
 * binary one is left to callers. The symbol sets overlap, so a symbol added to one may belong in
 * others too.
 */
#include "platform/quarn/format/line_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::format {

// A break's penalty `base`, which the style's weight `value` scales against
// that weight's default: style files weigh breaks in units of their own.
int weighted(int base, unsigned value, unsigned defaultValue) {
  // Two 32-bit factors cannot overflow the 64-bit product. The quotient truncates: base 25 with
  // value 150 and default 100 gives 3750 / 100 = 37. defaultValue must not be zero.
  uint64_t scaled = uint64_t{static_cast<unsigned>(base)} * value / defaultValue;
  return static_cast<int>(std::min<uint64_t>(scaled, 10000));
}

// Keywords pass as words too: the lexer gives them kind Identifier and tells them apart by S
// alone.
bool isWord(const Token& t) {
  return t.Kind == TokenKind::Identifier || t.Kind == TokenKind::Number ||
         t.Kind == TokenKind::String || t.Kind == TokenKind::Char ||
         t.Kind == TokenKind::RawString;
}

// size_t carries a symbol of its own yet still counts as a name here, while isTypeKeyword accepts
// it as well.
bool isPlainIdentifier(const Token& t) {
  return t.Kind == TokenKind::Identifier &&
         (t.S == Sym::None || t.S == Sym::KwSizeT);
}

// Leaves out what mayBeUnary accepts, and also '<' and '>', which can be template angles.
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

// Among the listed operators, looser binding gives a lower number. Assignments are not listed and
// get the default 40, the same as '*' and '/'.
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

}  // namespace quarn::format
