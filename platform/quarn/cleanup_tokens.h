// The coarse tokens the cleanup works on: whitespace and comments are
// dropped, literals and preprocessor lines stay whole, so nothing inside them
// can ever look like punctuation. Internal to the cleanup.
//
// This is a scanner of its own, not the formatter's lexer, for two reasons.
// The cleanup runs on every changed C or C++ file, formatted or not, and
// must read any content: the formatter's lexer gives up on an unterminated
// block comment or raw string, while this scanner lets them run to the end.
// And it is faster: it needs neither lines, spacing nor the full keyword and
// punctuator sets, and cleaning the wide benchmark corpus's sources through
// the formatter's lexer (tokens pulled one at a time, no token list of its
// own) took 1.6 times as long. The two must agree on where comments,
// literals and preprocessor lines end; the cleanup tests pin the cases.
#ifndef QUARN_CLEANUP_TOKENS_H
#define QUARN_CLEANUP_TOKENS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarn::tooling::cleanup {

inline constexpr size_t kNone = std::string_view::npos;

enum class TokenKind : uint8_t {
  Identifier,
  Comma,
  Colon,
  ColonColon,
  Semicolon,
  Question,
  Assign,
  LeftParen,
  RightParen,
  LeftBracket,
  RightBracket,
  LeftBrace,
  RightBrace,
  Less,
  Greater,
  Directive,  // a whole preprocessor line, continuations included
  Other,      // literals, numbers and the remaining operators
  // Roles the structure pass gives to some of the tokens above.
  AttributeBracket,  // the inner '[' of "[["
  AngleOpen,         // '<' of a template list
  AngleClose,        // the '>' that closes it
  InitColon,         // ':' opening a constructor's initialiser list
  BodyBrace,         // '{' ending that list and opening the body
};

enum class Keyword : uint8_t {
  None,
  Namespace,
  Inline,
  Export,
  Operator,
  Case,
  ClassKey,
  Enum,
  Noexcept,
  Try,
};

struct Token {
  uint32_t Begin = 0;
  uint32_t End = 0;
  // A comma: the opener of its list. A closer: its opener. A '<' or ':' the
  // structure pass gave up on: the list its contents belong to instead.
  int32_t List = -1;
  // An opener: its closer. The first token of a namespace to be removed: the
  // namespace's closing brace.
  int32_t Match = -1;
  TokenKind Kind = TokenKind::Other;
  Keyword Word = Keyword::None;
};

inline bool isHorizontalSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

inline bool isSpace(char c) { return c == '\n' || isHorizontalSpace(c); }

// Returns the position of the newline that ends the comment starting at i
// (a backslash at the end of a line continues it), or the end of the code.
size_t skipLineComment(std::string_view code, size_t i);
// Past the "*/" that closes the comment starting at i, or the end of the
// code.
size_t skipBlockComment(std::string_view code, size_t i);

// The tokens of `code`, in order, with their kinds and keywords; List and
// Match are left for the structure pass.
std::vector<Token> scanTokens(std::string_view code);

}  // namespace quarn::tooling::cleanup

#endif  // QUARN_CLEANUP_TOKENS_H
