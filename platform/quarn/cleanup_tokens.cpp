/*
 * Splits source text into tokens in one left-to-right scan whose only context is whether a '#' may
 * still start a directive. scanTokens picks a branch by the current byte, and a helper finds where
 * the construct ends; the scan resumes there, so each helper has to move past its start.
 * Unterminated literals and comments end at a newline or at the end of the code instead of raising
 * an error. The newline after a line comment or directive is left in place, because the scan has
 * to see it to accept the next '#'.
 */
#include "platform/quarn/cleanup_tokens.h"

#include <cstdint>
#include <string>

namespace quarn::tooling::cleanup {

namespace {

// Byte classes, one bit each: the scan looks every byte up once.
enum : uint8_t {
  kHorizontalSpace = 1,
  kIdentifierStart = 2,
  kDigit = 4,
};

struct ByteClasses {
  uint8_t bits[256] = {};
  constexpr ByteClasses() {
    for (unsigned c = 0; c < 256; ++c) {
      uint8_t b = 0;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') b |= kHorizontalSpace;
      // Bytes from 0x80 up count as identifier characters, which keeps a UTF-8 name in one token.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
          c >= 0x80)
        b |= kIdentifierStart;
      if (c >= '0' && c <= '9') b |= kDigit;
      bits[c] = b;
    }
  }
};

constexpr ByteClasses kBytes;

// char may be signed; without the cast a byte such as 0xC3 could give a negative index.
uint8_t classOf(char c) { return kBytes.bits[static_cast<unsigned char>(c)]; }

bool isDigit(char c) { return classOf(c) & kDigit; }

bool isIdentifierChar(char c) { return classOf(c) & (kIdentifierStart | kDigit); }

Keyword keywordOf(std::string_view word) {
  // The length decides first, so a word of seven letters, for example, is compared with nothing.
  switch (word.size()) {
    case 3:
      if (word == "try") return Keyword::Try;
      break;
    case 4:
      if (word == "case") return Keyword::Case;
      if (word == "enum") return Keyword::Enum;
      break;
    case 5:
      if (word == "class" || word == "union") return Keyword::ClassKey;
      break;
    case 6:
      if (word == "struct") return Keyword::ClassKey;
      if (word == "inline") return Keyword::Inline;
      if (word == "export") return Keyword::Export;
      break;
    case 8:
      if (word == "operator") return Keyword::Operator;
      if (word == "noexcept") return Keyword::Noexcept;
      break;
    case 9:
      if (word == "namespace") return Keyword::Namespace;
      break;
    default:
      break;
  }
  return Keyword::None;
}

// A string or character literal whose quote is at i. An unterminated one
// ends with its line, which keeps a stray apostrophe in prose harmless.
size_t skipQuoted(std::string_view code, size_t i) {
  char quote = code[i];
  for (size_t j = i + 1; j < code.size(); ++j) {
    char c = code[j];
    if (c == '\\') {
      ++j;
      // A backslash before CRLF escapes two bytes, so both are skipped; otherwise the '\n' would
      // end the literal here.
      if (j + 1 < code.size() && code[j] == '\r' && code[j + 1] == '\n') ++j;
      continue;
    }
    if (c == quote) return j + 1;
    // The newline is not consumed, so the caller still sees the line end.
    if (c == '\n') return j;
  }
  return code.size();
}

// The end of the raw string whose opening quote is at i, or kNone when the
// text there is not a raw string.
size_t skipRawString(std::string_view code, size_t i) {
  size_t open = i + 1;
  while (open < code.size() && code[open] != '(') {
    char c = code[open];
    // Allows delimiters of up to 16 characters: at a 17th, open - i is 17 and the text is refused.
    if (c == ')' || c == '\\' || c == '"' || isSpace(c) || open - i > 16)
      return kNone;
    ++open;
  }
  if (open >= code.size()) return kNone;
  // For R"x(a)")x" the closing sequence is )x" and the )" inside does not end the literal.
  // Backslashes have no meaning in a raw string, hence the plain search.
  std::string closing = ")";
  closing.append(code.substr(i + 1, open - i - 1));
  closing.push_back('"');
  size_t close = code.find(closing, open + 1);
  return close == kNone ? code.size() : close + closing.size();
}

// A preprocessor line from its '#' up to the newline that ends it.
size_t skipDirective(std::string_view code, size_t i) {
  size_t j = i + 1;
  while (j < code.size()) {
    char c = code[j];
    char next = j + 1 < code.size() ? code[j + 1] : '\0';
    if (c == '\n') return j;
    if (c == '\\' && next == '\n') {
      j += 2;
    } else if (c == '\\' && next == '\r' && j + 2 < code.size() &&
               code[j + 2] == '\n') {
      j += 3;
    } else if (c == '/' && next == '*') {
      // A block comment can carry the directive across newlines, so it is skipped as a unit.
      j = skipBlockComment(code, j);
    } else if (c == '/' && next == '/') {
      return skipLineComment(code, j);
    } else if (c == '"' || c == '\'') {
      // In "#error don't" the apostrophe runs up to the newline, where the directive then ends.
      j = skipQuoted(code, j);
    } else {
      ++j;
    }
  }
  return code.size();
}

// Follows the preprocessing-number rule, not the grammar of valid numbers: "1'000" and "1.5e-3"
// are one token each, and so is "0xE+1".
size_t skipNumber(std::string_view code, size_t i) {
  size_t j = i + 1;
  while (j < code.size()) {
    char c = code[j];
    if (isIdentifierChar(c) || c == '.') {
      ++j;
    } else if (c == '\'' && j + 1 < code.size() &&
               isIdentifierChar(code[j + 1])) {
      j += 2;  // digit separator
    } else if ((c == '+' || c == '-') &&
               (code[j - 1] == 'e' || code[j - 1] == 'E' ||
                code[j - 1] == 'p' || code[j - 1] == 'P')) {
      ++j;
    } else {
      break;
    }
  }
  return j;
}

bool isStringPrefix(std::string_view word) {
  return word == "L" || word == "u" || word == "U" || word == "u8";
}

bool isRawStringPrefix(std::string_view word) {
  return word == "R" || word == "LR" || word == "uR" || word == "UR" ||
         word == "u8R";
}

// Punctuation that matters here gets its own kind; other operators are
// taken whole so that "<=" or "->" never pass for '<' or '>'.
size_t scanPunctuation(std::string_view code, size_t i, TokenKind& kind) {
  char c = code[i];
  // Past the end the lookahead reads as '\0', which matches no operator.
  char next = i + 1 < code.size() ? code[i + 1] : '\0';
  char third = i + 2 < code.size() ? code[i + 2] : '\0';
  kind = TokenKind::Other;
  switch (c) {
    case ',': kind = TokenKind::Comma; return 1;
    case ';': kind = TokenKind::Semicolon; return 1;
    case '?': kind = TokenKind::Question; return 1;
    case '(': kind = TokenKind::LeftParen; return 1;
    case ')': kind = TokenKind::RightParen; return 1;
    case '[': kind = TokenKind::LeftBracket; return 1;
    case ']': kind = TokenKind::RightBracket; return 1;
    case '{': kind = TokenKind::LeftBrace; return 1;
    case '}': kind = TokenKind::RightBrace; return 1;
    case ':':
      if (next == ':') {
        kind = TokenKind::ColonColon;
        return 2;
      }
      kind = TokenKind::Colon;
      return 1;
    case '=':
      if (next == '=') return 2;
      kind = TokenKind::Assign;
      return 1;
    case '<':
      if (next == '<') return third == '=' ? 3 : 2;
      // "<=>" is taken whole; split into "<=" and '>', its tail could pass for the end of a
      // template list.
      if (next == '=') return third == '>' ? 3 : 2;
      kind = TokenKind::Less;
      return 1;
    case '>':
      // ">>" stays two tokens: it may close two template lists.
      if (next == '=') return 2;
      kind = TokenKind::Greater;
      return 1;
    case '-':
      return next == '>' || next == '-' || next == '=' ? 2 : 1;
    case '+':
    case '&':
    case '|':
      return next == c || next == '=' ? 2 : 1;
    case '*':
    // scanTokens recognises comments before it gets here, so this '/' is an operator.
    case '/':
    case '%':
    case '^':
    case '!':
      return next == '=' ? 2 : 1;
    case '.':
      return next == '.' && third == '.' ? 3 : 1;
    default:
      return 1;
  }
}

}  // namespace

size_t skipLineComment(std::string_view code, size_t i) {
  // from marks where the current physical line starts; comparing last with it keeps the backslash
  // test from reading bytes before that line or in the opening "//".
  for (size_t from = i + 2;;) {
    size_t newline = code.find('\n', from);
    if (newline == kNone) return code.size();
    size_t last = newline;
    if (last > from && code[last - 1] == '\r') --last;
    if (last > from && code[last - 1] == '\\') {
      from = newline + 1;
      continue;
    }
    return newline;
  }
}

size_t skipBlockComment(std::string_view code, size_t i) {
  size_t close = code.find("*/", i + 2);
  return close == kNone ? code.size() : close + 2;
}

std::vector<Token> scanTokens(std::string_view code) {
  std::vector<Token> tokens;
  // An estimate that saves reallocations; the vector still grows when there are more tokens.
  tokens.reserve(code.size() / 4 + 1);
  // Set by a newline and cleared by push. Spaces and comments leave it alone, so a '#' after a
  // leading comment still starts a directive.
  bool lineStart = true;
  auto push = [&](size_t begin, size_t end, TokenKind kind,
                  Keyword word = Keyword::None) {
    Token token;
    // Offsets are 32 bits wide, so the code has to be shorter than 4 GiB.
    token.Begin = static_cast<uint32_t>(begin);
    token.End = static_cast<uint32_t>(end);
    token.Kind = kind;
    token.Word = word;
    tokens.push_back(token);
    lineStart = false;
  };
  size_t i = 0;
  while (i < code.size()) {
    char c = code[i];
    uint8_t kind = classOf(c);
    // The common bytes first: spaces, identifiers and line ends.
    if (kind & kHorizontalSpace) {
      ++i;
      continue;
    }
    if (kind & kIdentifierStart) {
      size_t end = i + 1;
      while (end < code.size() && isIdentifierChar(code[end])) ++end;
      std::string_view word = code.substr(i, end - i);
      char after = end < code.size() ? code[end] : '\0';
      size_t literalEnd = kNone;
      // A prefix and its literal make one token that starts at i. When skipRawString refuses, the
      // prefix becomes an identifier and the quote is scanned as an ordinary literal on the next
      // turn.
      if (after == '"' && isRawStringPrefix(word))
        literalEnd = skipRawString(code, end);
      if (literalEnd == kNone && (after == '"' || after == '\'') &&
          isStringPrefix(word))
        literalEnd = skipQuoted(code, end);
      if (literalEnd != kNone) {
        push(i, literalEnd, TokenKind::Other);
        i = literalEnd;
      } else {
        push(i, end, TokenKind::Identifier, keywordOf(word));
        i = end;
      }
      continue;
    }
    char next = i + 1 < code.size() ? code[i + 1] : '\0';
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (c == '/' && next == '/') {
      i = skipLineComment(code, i);
    } else if (c == '/' && next == '*') {
      i = skipBlockComment(code, i);
    } else if (c == '#' && lineStart) {
      size_t end = skipDirective(code, i);
      push(i, end, TokenKind::Directive);
      // Leaves i on the newline, if there is one; the next turn sets lineStart again, so
      // directives on consecutive lines are each recognised.
      i = end;
    } else if ((kind & kDigit) || (c == '.' && isDigit(next))) {
      size_t end = skipNumber(code, i);
      push(i, end, TokenKind::Other);
      i = end;
    } else if (c == '"' || c == '\'') {
      size_t end = skipQuoted(code, i);
      push(i, end, TokenKind::Other);
      i = end;
    } else {
      TokenKind kind;
      size_t length = scanPunctuation(code, i, kind);
      push(i, i + length, kind);
      i += length;
    }
  }
  return tokens;
}

}  // namespace quarn::tooling::cleanup
