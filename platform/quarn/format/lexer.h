// Splits C and C++ source into tokens without losing a byte: the text between
// two tokens is whitespace (blanks, newlines, or backslash line splices inside
// preprocessor lines), so a file is its tokens plus the gaps between them.
//
// Preprocessor lines are lexed like code, with their tokens marked
// InDirective. Unterminated block comments and raw strings make the whole
// lex fail; other malformed input (a stray byte, an unterminated quote)
// becomes an Unknown token so that callers can leave its line alone.
#ifndef QUARN_FORMAT_LEXER_H
#define QUARN_FORMAT_LEXER_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarn::format {

enum class TokenKind : uint8_t {
  Identifier,  // keywords included; see Token::S
  Number,
  String,      // "..." with any prefix and a user-defined suffix
  Char,        // '...' likewise
  RawString,   // R"delim(...)delim" with any prefix
  LineComment,
  BlockComment,
  Punctuator,
  Unknown,
};

// The punctuators, and the keywords that layout decisions look at. Other
// identifiers are Sym::None.
enum class Sym : uint8_t {
  None,
  // Punctuators.
  LBrace, RBrace, LSquare, RSquare, LParen, RParen, Semi, Colon, ColonColon,
  Comma, Period, Ellipsis, Question, Tilde, Exclaim, Plus, PlusPlus,
  PlusEqual, Minus, MinusMinus, MinusEqual, Arrow, ArrowStar, PeriodStar,
  Star, StarEqual, Slash, SlashEqual, Percent, PercentEqual, Caret,
  CaretEqual, Amp, AmpAmp, AmpEqual, Pipe, PipePipe, PipeEqual, Equal,
  EqualEqual, ExclaimEqual, Less, LessEqual, LessLess, LessLessEqual,
  Spaceship, Greater, GreaterEqual, GreaterGreater, GreaterGreaterEqual,
  Hash, HashHash,
  // Keywords.
  KwAlignas, KwAlignof, KwAuto, KwBool, KwBreak, KwCase, KwCatch, KwChar,
  KwClass, KwConst, KwConstexpr, KwConsteval, KwConstinit, KwContinue,
  KwCoAwait, KwCoReturn, KwCoYield, KwDecltype, KwDefault, KwDelete, KwDo,
  KwDouble, KwElse, KwEnum, KwExplicit, KwExport, KwExtern, KwFinal,
  KwFloat, KwFor, KwFriend, KwGoto, KwIf, KwInline, KwInt, KwLong,
  KwMutable, KwNamespace, KwNew, KwNoexcept, KwOperator, KwOverride,
  KwPrivate, KwProtected, KwPublic, KwRegister, KwRequires, KwReturn,
  KwShort, KwSigned, KwSizeof, KwStatic, KwStaticAssert, KwStruct,
  KwSwitch, KwTemplate, KwThrow, KwTry, KwTypedef, KwTypeid, KwTypename,
  KwUnion, KwUnsigned, KwUsing, KwVirtual, KwVoid, KwVolatile, KwWhile,
  KwChar8, KwChar16, KwChar32, KwWcharT, KwSizeT,
};

struct Token {
  uint32_t Offset = 0;
  uint32_t Length = 0;
  uint32_t Line = 0;     // line of the first byte, from 0
  uint32_t EndLine = 0;  // line of the last byte
  uint32_t NewlinesBefore = 0;  // line breaks in the gap before the token
  TokenKind Kind = TokenKind::Unknown;
  Sym S = Sym::None;
  bool SpaceBefore = false;  // the gap before holds blanks on the same line
  bool InDirective = false;  // part of a preprocessor line
  bool DirectiveStart = false;  // the '#' that opens a preprocessor line
};

struct LexResult {
  bool Ok = false;
  std::vector<Token> Tokens;
};

LexResult lexCpp(std::string_view code);

// The length of the first token of `text` (0 for whitespace or empty text),
// used to check that two tokens printed without a gap stay two tokens.
uint32_t firstTokenLength(std::string_view text);

inline bool isComment(const Token& token) {
  return token.Kind == TokenKind::LineComment ||
         token.Kind == TokenKind::BlockComment;
}
// A keyword that names a type or qualifies one (int, const, auto, ...).
bool isTypeKeyword(Sym s);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_LEXER_H
