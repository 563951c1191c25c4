/*
 * Splits C++ source into a flat list of tokens that refer to the text by offset and length. lexCpp
 * walks the gaps between tokens, gathering newlines, blanks and directive state, and stamps them
 * on the next token, whose extent and kind come from scanToken. That function picks a scanner by
 * the first byte, and each scanner reports an end offset and a status. An unterminated quote or
 * unknown byte becomes an Unknown token and lexing goes on, while an unclosed block comment or
 * malformed raw string stops it. firstTokenLength runs the same scanner on a short text, which
 * lets the spacing code test whether two tokens would fuse.
 */
#include "platform/quarn/format/lexer.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::format {

namespace {

struct Spelling {
  const char* Text;
  Sym S;
};

// A word missing here comes out as an identifier with Sym::None. The lengths run from 2 ("do") to
// 13 ("static_assert"), and KeywordTable::find rejects words outside that range, so a longer entry
// needs its bound raised.
constexpr Spelling kKeywords[] = {
    {"alignas", Sym::KwAlignas},     {"alignof", Sym::KwAlignof},
    {"auto", Sym::KwAuto},           {"bool", Sym::KwBool},
    {"break", Sym::KwBreak},         {"case", Sym::KwCase},
    {"catch", Sym::KwCatch},         {"char", Sym::KwChar},
    {"class", Sym::KwClass},         {"const", Sym::KwConst},
    {"constexpr", Sym::KwConstexpr}, {"consteval", Sym::KwConsteval},
    {"constinit", Sym::KwConstinit}, {"continue", Sym::KwContinue},
    {"co_await", Sym::KwCoAwait},    {"co_return", Sym::KwCoReturn},
    {"co_yield", Sym::KwCoYield},    {"decltype", Sym::KwDecltype},
    {"default", Sym::KwDefault},     {"delete", Sym::KwDelete},
    {"do", Sym::KwDo},               {"double", Sym::KwDouble},
    {"else", Sym::KwElse},           {"enum", Sym::KwEnum},
    {"explicit", Sym::KwExplicit},   {"export", Sym::KwExport},
    {"extern", Sym::KwExtern},       {"final", Sym::KwFinal},
    {"float", Sym::KwFloat},         {"for", Sym::KwFor},
    {"friend", Sym::KwFriend},       {"goto", Sym::KwGoto},
    {"if", Sym::KwIf},               {"inline", Sym::KwInline},
    {"int", Sym::KwInt},             {"long", Sym::KwLong},
    {"mutable", Sym::KwMutable},     {"namespace", Sym::KwNamespace},
    {"new", Sym::KwNew},             {"noexcept", Sym::KwNoexcept},
    {"operator", Sym::KwOperator},   {"override", Sym::KwOverride},
    {"private", Sym::KwPrivate},     {"protected", Sym::KwProtected},
    {"public", Sym::KwPublic},       {"register", Sym::KwRegister},
    {"requires", Sym::KwRequires},   {"return", Sym::KwReturn},
    {"short", Sym::KwShort},         {"signed", Sym::KwSigned},
    {"sizeof", Sym::KwSizeof},       {"static", Sym::KwStatic},
    {"static_assert", Sym::KwStaticAssert}, {"struct", Sym::KwStruct},
    {"switch", Sym::KwSwitch},       {"template", Sym::KwTemplate},
    {"throw", Sym::KwThrow},         {"try", Sym::KwTry},
    {"typedef", Sym::KwTypedef},     {"typeid", Sym::KwTypeid},
    {"typename", Sym::KwTypename},   {"union", Sym::KwUnion},
    {"unsigned", Sym::KwUnsigned},   {"using", Sym::KwUsing},
    {"virtual", Sym::KwVirtual},     {"void", Sym::KwVoid},
    {"volatile", Sym::KwVolatile},   {"while", Sym::KwWhile},
    {"char8_t", Sym::KwChar8},       {"char16_t", Sym::KwChar16},
    {"char32_t", Sym::KwChar32},     {"wchar_t", Sym::KwWcharT},
    {"size_t", Sym::KwSizeT},
};

// An open-addressing table of the keywords under a hash of their length and
// their first and last bytes: the lookup runs for every identifier, and a
// hash of every byte costs more than the rest of lexing the identifier.
class KeywordTable {
 public:
  KeywordTable() {
    for (const Spelling& k : kKeywords) {
      // Colliding keywords move on to the next free slot, wrapping at the end. There are far fewer
      // keywords than slots, so this search and the one in find reach an empty slot and stop.
      size_t slot = hash(k.Text);
      while (Slots[slot]) slot = (slot + 1) & kMask;
      Slots[slot] = &k;
      Lengths[slot] = static_cast<uint8_t>(std::strlen(k.Text));
    }
  }

  Sym find(std::string_view word) const {
    // Besides turning away one-letter names early, this keeps an empty word from hash, which reads
    // the first and last bytes.
    if (word.size() < 2 || word.size() > 13) return Sym::None;
    for (size_t slot = hash(word); Slots[slot]; slot = (slot + 1) & kMask) {
      // Comparing lengths first keeps memcmp from reading past the end of a shorter keyword.
      if (Lengths[slot] == word.size() &&
          std::memcmp(word.data(), Slots[slot]->Text, word.size()) == 0)
        return Slots[slot]->S;
    }
    return Sym::None;
  }

 private:
  // Must stay one less than a power of two, since '&' stands in for the remainder when slots wrap.
  static constexpr size_t kMask = 255;
  static size_t hash(std::string_view word) {
    auto first = static_cast<unsigned char>(word.front());
    auto last = static_cast<unsigned char>(word.back());
    // For "if" this is 2 * 31 + 105 * 7 + 102 * 3 = 1103, and 1103 & 255 is slot 79.
    return (word.size() * 31 + first * 7 + last * 3) & kMask;
  }
  const Spelling* Slots[kMask + 1] = {};
  uint8_t Lengths[kMask + 1] = {};
};

const KeywordTable& keywordTable() {
  // Built on the first call and shared from then on; C++11 makes that initialization thread-safe.
  static const KeywordTable table;
  return table;
}

constexpr bool isIdentStart(unsigned char c) {
  // Bytes from 0x80 up count as letters, so a UTF-8 name stays one identifier without being
  // decoded.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '$' || c >= 0x80;
}
// By byte: whether it may continue an identifier (a table: this runs for
// every byte of every identifier and number).
constexpr struct IdentChars {
  bool Is[256] = {};
  constexpr IdentChars() {
    for (unsigned c = 0; c < 256; ++c)
      Is[c] = isIdentStart(static_cast<unsigned char>(c)) ||
              (c >= '0' && c <= '9');
  }
} kIdentChars;
inline bool isIdentChar(unsigned char c) { return kIdentChars.Is[c]; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// '\n' is left out because lexCpp must count it. '\r' is in, so the ending "\r\n" reads as a blank
// followed by a newline.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the longest punctuator at the start of `text` (0: none), and
// its symbol.
uint32_t matchPunctuator(std::string_view text, Sym* sym) {
  // The text must not be empty. A missing second or third byte reads as '\0', which matches no
  // punctuator below.
  char next = text.size() > 1 ? text[1] : '\0';
  char third = text.size() > 2 ? text[2] : '\0';
  auto is = [sym](Sym s, uint32_t length) {
    *sym = s;
    return length;
  };
  // One of c, c '=' or, with `twice`, c c.
  auto withEqual = [&](Sym alone, Sym equal, Sym twice = Sym::None) {
    if (next == '=') return is(equal, 2);
    if (twice != Sym::None && next == text[0]) return is(twice, 2);
    return is(alone, 1);
  };
  switch (text[0]) {
    case '{': return is(Sym::LBrace, 1);
    case '}': return is(Sym::RBrace, 1);
    case '[': return is(Sym::LSquare, 1);
    case ']': return is(Sym::RSquare, 1);
    case '(': return is(Sym::LParen, 1);
    case ')': return is(Sym::RParen, 1);
    case ';': return is(Sym::Semi, 1);
    case ',': return is(Sym::Comma, 1);
    case '?': return is(Sym::Question, 1);
    case '~': return is(Sym::Tilde, 1);
    case ':': return next == ':' ? is(Sym::ColonColon, 2) : is(Sym::Colon, 1);
    case '#': return next == '#' ? is(Sym::HashHash, 2) : is(Sym::Hash, 1);
    case '.':
      // Two dots alone are not a punctuator, so ".." yields a Period of length 1 and the second
      // dot is scanned afresh.
      if (next == '.' && third == '.') return is(Sym::Ellipsis, 3);
      return next == '*' ? is(Sym::PeriodStar, 2) : is(Sym::Period, 1);
    case '-':
      if (next == '>') return third == '*' ? is(Sym::ArrowStar, 3)
                                           : is(Sym::Arrow, 2);
      return withEqual(Sym::Minus, Sym::MinusEqual, Sym::MinusMinus);
    case '+': return withEqual(Sym::Plus, Sym::PlusEqual, Sym::PlusPlus);
    case '&': return withEqual(Sym::Amp, Sym::AmpEqual, Sym::AmpAmp);
    case '|': return withEqual(Sym::Pipe, Sym::PipeEqual, Sym::PipePipe);
    case '=': return withEqual(Sym::Equal, Sym::EqualEqual);
    case '!': return withEqual(Sym::Exclaim, Sym::ExclaimEqual);
    case '*': return withEqual(Sym::Star, Sym::StarEqual);
    case '/': return withEqual(Sym::Slash, Sym::SlashEqual);
    case '%': return withEqual(Sym::Percent, Sym::PercentEqual);
    case '^': return withEqual(Sym::Caret, Sym::CaretEqual);
    case '<':
      if (next == '<') return third == '=' ? is(Sym::LessLessEqual, 3)
                                           : is(Sym::LessLess, 2);
      if (next == '=') return third == '>' ? is(Sym::Spaceship, 3)
                                           : is(Sym::LessEqual, 2);
      return is(Sym::Less, 1);
    case '>':
      // No context is known here, so the ">>" closing two template lists also comes out as one
      // GreaterGreater.
      if (next == '>') return third == '=' ? is(Sym::GreaterGreaterEqual, 3)
                                           : is(Sym::GreaterGreater, 2);
      return next == '=' ? is(Sym::GreaterEqual, 2) : is(Sym::Greater, 1);
    default:
      return 0;
  }
}

// If a backslash at `pos` is followed by blanks and a newline, the offset
// just past that newline; otherwise 0.
size_t spliceEnd(std::string_view code, size_t pos) {
  size_t i = pos + 1;
  while (i < code.size() && isBlank(code[i])) ++i;
  // Zero is free to mean "no splice", because an offset past a backslash and a newline is at least
  // 2.
  if (i < code.size() && code[i] == '\n') return i + 1;
  return 0;
}

// Unterminated still carries a usable End, so lexing can continue behind it; Fatal carries none
// and ends the run.
enum class Scan { Ok, Unterminated, Fatal };

// The result of scanning one token: where it ends and what it is.
struct Scanned {
  // End is an offset into the scanned text, one past the token's last byte. S stays None for
  // comments, numbers and literals.
  Scan Status = Scan::Ok;
  size_t End = 0;
  TokenKind Kind = TokenKind::Unknown;
  Sym S = Sym::None;
};

// A "//" comment at pos.
Scanned scanLineComment(std::string_view code, size_t pos) {
  const size_t n = code.size();
  size_t i = pos + 2;
  size_t lastLine = i;  // where the comment's last physical line starts
  while (i < n && code[i] != '\n') {
    if (code[i] == '\\') {
      size_t after = spliceEnd(code, i);
      // The comment runs on into the next physical line. If the file ends right here, lastLine
      // equals n and the trimming below gives the newline back to the gap, leaving the backslash
      // as the comment's last byte.
      if (after) {
        i = after;
        lastLine = i;
        continue;
      }
    }
    ++i;
  }
  // Trailing blanks belong to the gap, but continuation lines are the
  // comment's text and stay verbatim up to their line ending: trimming a
  // blank one would leave the splice ending the token, and the token would
  // then change with whatever the gap after it becomes.
  if (lastLine == pos + 2) {
    while (i > pos + 2 && isBlank(code[i - 1])) --i;
  } else if (lastLine == n) {
    // A splice that ends the file: its newline and blanks are the gap.
    --i;
    while (isBlank(code[i - 1])) --i;
  } else if (i < n && code[i - 1] == '\r') {
    // Takes off just the '\r' of a "\r\n" ending; blanks before it stay, as this is a continuation
    // line.
    --i;
  }
  return {Scan::Ok, i, TokenKind::LineComment};
}

// A preprocessing number at pos: digits, letters, '.', digit separators and
// signed exponents.
Scanned scanNumber(std::string_view code, size_t pos) {
  const size_t n = code.size();
  size_t i = pos + 1;
  while (i < n) {
    unsigned char d = static_cast<unsigned char>(code[i]);
    // A sign belongs to the number only after an exponent letter: "1e+5" is one token, while "1+2"
    // stops after the 1. By the same rule "0xE+1" is a single token, as in the standard's
    // preprocessing numbers.
    if ((d == '+' || d == '-') &&
        (code[i - 1] == 'e' || code[i - 1] == 'E' || code[i - 1] == 'p' ||
         code[i - 1] == 'P')) {
      ++i;
    } else if (d == '\'' && i + 1 < n &&
               isIdentChar(static_cast<unsigned char>(code[i + 1]))) {
      // Steps over the separator and the character after it, as in 1'000. A quote with no such
      // character behind it ends the number.
      i += 2;
    } else if (isIdentChar(d) || d == '.') {
      ++i;
    } else {
      break;
    }
  }
  return {Scan::Ok, i, TokenKind::Number};
}

// R"delim( ... )delim" whose opening quote is at `quote`: the end of the
// closing quote.
Scanned scanRawString(std::string_view code, size_t quote) {
  const size_t n = code.size();
  size_t open = quote + 1;
  size_t delimEnd = open;
  while (delimEnd < n && delimEnd - open <= 16 && code[delimEnd] != '(') {
    char d = code[delimEnd];
    if (d == ' ' || d == ')' || d == '\\' || d == '\t' || d == '\n' ||
        d == '\v' || d == '\f' || d == '"')
      return {Scan::Fatal};
    ++delimEnd;
  }
  // A delimiter may have up to 16 characters; the loop lets a 17th through only to be rejected
  // here.
  if (delimEnd >= n || code[delimEnd] != '(' || delimEnd - open > 16)
    return {Scan::Fatal};
  // The delimiter is part of what closes the literal: in R"x(a)b)x" the first ')' is followed by
  // b, so the search goes on to the second.
  std::string closing = ")";
  closing.append(code.substr(open, delimEnd - open));
  closing.push_back('"');
  size_t close = code.find(closing, delimEnd + 1);
  if (close == std::string_view::npos) return {Scan::Fatal};
  return {Scan::Ok, close + closing.size(), TokenKind::RawString};
}

// A string or character literal whose quote is at `quote`; an unterminated
// one ends with its line and is Unknown.
Scanned scanQuoted(std::string_view code, size_t quote) {
  const size_t n = code.size();
  char q = code[quote];
  size_t i = quote + 1;
  while (i < n) {
    char d = code[i];
    // A backslash takes the next byte with it, so an escaped quote does not close the literal and
    // an escaped newline carries it onto the next line.
    if (d == '\\' && i + 1 < n) {
      i += 2;
      continue;
    }
    if (d == '\n') break;
    ++i;
    if (d == q)
      return {Scan::Ok, i, q == '"' ? TokenKind::String : TokenKind::Char};
  }
  // The newline itself is left out of the token, so lexCpp still sees and counts it.
  return {Scan::Unterminated, i, TokenKind::Unknown};
}

// One token starting at `pos`.
Scanned scanToken(std::string_view code, size_t pos) {
  const size_t n = code.size();
  unsigned char c = static_cast<unsigned char>(code[pos]);

  // Comments must be tested before punctuators, or the '/' would be taken as Slash.
  if (c == '/' && pos + 1 < n && code[pos + 1] == '/')
    return scanLineComment(code, pos);
  if (c == '/' && pos + 1 < n && code[pos + 1] == '*') {
    size_t close = code.find("*/", pos + 2);
    if (close == std::string_view::npos) return {Scan::Fatal};
    return {Scan::Ok, close + 2, TokenKind::BlockComment};
  }

  size_t quote = pos;
  bool raw = false;
  if (isIdentStart(c)) {
    size_t i = pos;
    while (i < n && isIdentChar(static_cast<unsigned char>(code[i]))) ++i;
    std::string_view word = code.substr(pos, i - pos);
    if (i < n && (code[i] == '"' || code[i] == '\'') &&
        (word == "L" || word == "u" || word == "U" || word == "u8")) {
      // The token still starts at pos, so the encoding prefix is part of the literal; only the
      // scan for its end starts at the quote.
      quote = i;
    } else if (i < n && code[i] == '"' &&
               (word == "R" || word == "LR" || word == "uR" ||
                word == "UR" || word == "u8R")) {
      quote = i;
      raw = true;
    } else {
      Scanned identifier{Scan::Ok, i, TokenKind::Identifier};
      identifier.S = keywordTable().find(word);
      return identifier;
    }
  } else if (isDigit(c) ||
             (c == '.' && pos + 1 < n &&
              isDigit(static_cast<unsigned char>(code[pos + 1])))) {
    return scanNumber(code, pos);
  } else if (c != '"' && c != '\'') {
    Scanned punctuator{Scan::Ok, pos, TokenKind::Punctuator};
    uint32_t len = matchPunctuator(code.substr(pos), &punctuator.S);
    // Consumes one byte, such as a stray backslash or '@', so that lexCpp moves forward.
    if (len == 0) return {Scan::Unterminated, pos + 1, TokenKind::Unknown};
    punctuator.End = pos + len;
    return punctuator;
  }

  Scanned literal = raw ? scanRawString(code, quote) : scanQuoted(code, quote);
  if (literal.Status != Scan::Ok) return literal;
  // A user-defined literal suffix ("abc"_s, "x"sv) is part of the literal.
  size_t i = literal.End;
  while (i < n && isIdentChar(static_cast<unsigned char>(code[i]))) ++i;
  // Any identifier characters touching the closing quote are taken in, a macro name as much as a
  // real suffix.
  literal.End = i;
  return literal;
}

}  // namespace

// Includes const, volatile and auto, which callers exclude themselves where they need an actual
// type name.
bool isTypeKeyword(Sym s) {
  switch (s) {
    case Sym::KwAuto: case Sym::KwBool: case Sym::KwChar: case Sym::KwConst:
    case Sym::KwDouble: case Sym::KwFloat: case Sym::KwInt: case Sym::KwLong:
    case Sym::KwShort: case Sym::KwSigned: case Sym::KwUnsigned:
    case Sym::KwVoid: case Sym::KwVolatile: case Sym::KwChar8:
    case Sym::KwChar16: case Sym::KwChar32: case Sym::KwWcharT:
    case Sym::KwSizeT:
      return true;
    default:
      return false;
  }
}

uint32_t firstTokenLength(std::string_view text) {
  if (text.empty() || isBlank(text[0]) || text[0] == '\n') return 0;
  Scanned scanned = scanToken(text, 0);
  // The size of the whole text differs from the left token's length, so joining "/" and "*" is
  // seen to change meaning: 2 against 1, and placeSpaces keeps a space.
  if (scanned.Status == Scan::Fatal) return static_cast<uint32_t>(text.size());
  return static_cast<uint32_t>(scanned.End);
}

LexResult lexCpp(std::string_view code) {
  LexResult result;
  std::vector<Token>& tokens = result.Tokens;
  // A guess of one token per four bytes; it affects reallocations, not the result.
  tokens.reserve(code.size() / 4 + 16);
  const size_t n = code.size();
  size_t pos = 0;
  uint32_t line = 0;
  uint32_t newlines = 0;
  bool space = false;
  bool atLineStart = true;
  bool inDirective = false;

  while (pos < n) {
    char c = code[pos];
    if (c == '\n') {
      ++line;
      ++newlines;
      // Blanks before a newline are forgotten, so SpaceBefore speaks of the token's own line: its
      // indentation or the gap after its neighbour.
      space = false;
      atLineStart = true;
      inDirective = false;
      ++pos;
      continue;
    }
    if (isBlank(c)) {
      space = true;
      ++pos;
      continue;
    }
    // In a directive a splice counts as a newline but leaves inDirective set, so the tokens of a
    // continued macro body still belong to it. Outside directives the backslash goes to scanToken.
    if (c == '\\' && inDirective) {
      size_t after = spliceEnd(code, pos);
      if (after) {
        ++line;
        ++newlines;
        space = false;
        pos = after;
        continue;
      }
    }
    Token token;
    // Offsets, lengths and line numbers are 32-bit, so the source has to be smaller than 4 GiB.
    // Lines count from zero.
    token.Offset = static_cast<uint32_t>(pos);
    token.Line = line;
    token.NewlinesBefore = newlines;
    token.SpaceBefore = space;
    // Blanks leave atLineStart set, so an indented '#' starts a directive too, while one after
    // another token on its line does not.
    if (c == '#' && atLineStart) {
      inDirective = true;
      token.DirectiveStart = true;
    }
    token.InDirective = inDirective;
    Scanned scanned = scanToken(code, pos);
    // Returns with Ok not set here, though the tokens found so far are in the result; callers must
    // check Ok before relying on them.
    if (scanned.Status == Scan::Fatal) return result;
    size_t end = scanned.End;
    token.Kind = scanned.Kind;
    token.S = scanned.S;
    token.Length = static_cast<uint32_t>(end - pos);
    // Only comments and literals can span lines (a spliced line comment, an
    // escaped newline in a quoted literal).
    if (token.Kind != TokenKind::Identifier &&
        token.Kind != TokenKind::Number &&
        token.Kind != TokenKind::Punctuator) {
      for (size_t i = pos; i < end; ++i) {
        if (code[i] == '\n') ++line;
      }
    }
    token.EndLine = line;
    tokens.push_back(token);
    pos = end;
    // The gap facts now belong to the token just stored and start over for the next one.
    // inDirective is kept, since only a newline in the gap ends a directive.
    newlines = 0;
    space = false;
    atLineStart = false;
  }
  result.Ok = true;
  return result;
}

}  // namespace quarn::format
