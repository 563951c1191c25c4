// The content is scanned once into coarse tokens: whitespace and comments
// are dropped, literals and preprocessor lines stay whole, so nothing inside
// them can ever look like punctuation. A structure pass then links brackets
// and recognises initialiser lists and template lists. The gap between two
// consecutive tokens is where a list element stood: a gap between two
// separators of one list is an empty element, and only empty elements that a
// changed range lies in are mended.

#include "platform/quarn/cleanup.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace quarn::tooling {
namespace {

constexpr size_t kNone = std::string_view::npos;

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

struct Span {
  uint32_t Begin;
  uint32_t End;
};

// --- Scanning -------------------------------------------------------------

bool isHorizontalSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool isSpace(char c) { return c == '\n' || isHorizontalSpace(c); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierStart(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' ||
         c == '$' || u >= 0x80;
}

bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }

Keyword keywordOf(std::string_view word) {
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

// Returns the position of the newline that ends the comment starting at i
// (a backslash at the end of a line continues it), or the end of the code.
size_t skipLineComment(std::string_view code, size_t i) {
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

// A string or character literal whose quote is at i. An unterminated one
// ends with its line, which keeps a stray apostrophe in prose harmless.
size_t skipQuoted(std::string_view code, size_t i) {
  char quote = code[i];
  for (size_t j = i + 1; j < code.size(); ++j) {
    char c = code[j];
    if (c == '\\') {
      ++j;
      if (j + 1 < code.size() && code[j] == '\r' && code[j + 1] == '\n') ++j;
      continue;
    }
    if (c == quote) return j + 1;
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
    if (c == ')' || c == '\\' || c == '"' || isSpace(c) || open - i > 16)
      return kNone;
    ++open;
  }
  if (open >= code.size()) return kNone;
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
      j = skipBlockComment(code, j);
    } else if (c == '/' && next == '/') {
      return skipLineComment(code, j);
    } else if (c == '"' || c == '\'') {
      j = skipQuoted(code, j);
    } else {
      ++j;
    }
  }
  return code.size();
}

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

std::vector<Token> scanTokens(std::string_view code) {
  std::vector<Token> tokens;
  tokens.reserve(code.size() / 4 + 1);
  bool lineStart = true;
  auto push = [&](size_t begin, size_t end, TokenKind kind,
                  Keyword word = Keyword::None) {
    Token token;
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
    char next = i + 1 < code.size() ? code[i + 1] : '\0';
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (isHorizontalSpace(c)) {
      ++i;
    } else if (c == '/' && next == '/') {
      i = skipLineComment(code, i);
    } else if (c == '/' && next == '*') {
      i = skipBlockComment(code, i);
    } else if (c == '#' && lineStart) {
      size_t end = skipDirective(code, i);
      push(i, end, TokenKind::Directive);
      i = end;
    } else if (isIdentifierStart(c)) {
      size_t end = i + 1;
      while (end < code.size() && isIdentifierChar(code[end])) ++end;
      std::string_view word = code.substr(i, end - i);
      char after = end < code.size() ? code[end] : '\0';
      size_t literalEnd = kNone;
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
    } else if (isDigit(c) || (c == '.' && isDigit(next))) {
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

// --- Structure ------------------------------------------------------------

enum class FrameKind : uint8_t {
  File,
  Paren,
  Bracket,
  Attribute,
  Brace,
  Angle,
};
constexpr size_t kFrameKinds = 6;

// One open bracket (or the file itself) and the state of the statement
// being read directly inside it.
struct Frame {
  int32_t Opener = -1;
  FrameKind Kind = FrameKind::File;
  int32_t InitColon = -1;
  // The statement so far holds a '?', "case" or a class key, so a ':' in
  // it cannot open an initialiser list.
  bool NotAConstructor = false;
  int32_t list() const { return InitColon >= 0 ? InitColon : Opener; }
};

// Links openers and closers, gives commas their list and marks initialiser
// lists and template lists. Guesses that do not hold up (a '<' that never
// closes, a ':' followed by a ';') are taken back.
class StructurePass {
 public:
  explicit StructurePass(std::vector<Token>& tokens) : Tokens(tokens) {}

  void run() {
    Frames.push_back(Frame{});
    int32_t prev = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(Tokens.size()); ++i) {
      visit(i, prev);
      prev = i;
    }
    while (Frames.size() > 1) discardTop();
    abandonInitList(Frames.back());
  }

 private:
  void visit(int32_t i, int32_t prev) {
    Token& token = Tokens[i];
    const Token* before = prev >= 0 ? &Tokens[prev] : nullptr;
    Frame& frame = Frames.back();
    switch (token.Kind) {
      case TokenKind::LeftParen:
        push(FrameKind::Paren, i);
        break;
      case TokenKind::LeftBracket:
        if (before && before->Kind == TokenKind::LeftBracket) {
          token.Kind = TokenKind::AttributeBracket;
          push(FrameKind::Attribute, i);
        } else {
          push(FrameKind::Bracket, i);
        }
        break;
      case TokenKind::LeftBrace:
        if (frame.InitColon >= 0 && !namesMember(before)) {
          token.Kind = TokenKind::BodyBrace;
          token.List = frame.InitColon;
          Tokens[frame.InitColon].Match = i;
          frame.InitColon = -1;
        }
        push(FrameKind::Brace, i);
        break;
      case TokenKind::RightParen:
        if (!close(FrameKind::Paren, i)) token.Kind = TokenKind::Other;
        break;
      case TokenKind::RightBracket:
        if (!close(FrameKind::Bracket, i)) token.Kind = TokenKind::Other;
        break;
      case TokenKind::RightBrace:
        if (!close(FrameKind::Brace, i)) token.Kind = TokenKind::Other;
        break;
      case TokenKind::Comma:
        token.List = frame.list();
        break;
      case TokenKind::Semicolon:
        while (Frames.back().Kind == FrameKind::Angle) discardTop();
        abandonInitList(Frames.back());
        Frames.back().NotAConstructor = false;
        break;
      case TokenKind::Question:
        abandonInitList(frame);
        frame.NotAConstructor = true;
        break;
      case TokenKind::Assign:
        abandonInitList(frame);
        break;
      case TokenKind::Colon:
        if (frame.InitColon >= 0) {
          abandonInitList(frame);
        } else if ((frame.Kind == FrameKind::File ||
                    frame.Kind == FrameKind::Brace) &&
                   !frame.NotAConstructor && endsParameterList(before)) {
          token.Kind = TokenKind::InitColon;
          frame.InitColon = i;
        }
        break;
      case TokenKind::Identifier:
        if (token.Word == Keyword::Case || token.Word == Keyword::ClassKey ||
            token.Word == Keyword::Enum)
          frame.NotAConstructor = true;
        break;
      case TokenKind::Less:
        if (before && before->Kind == TokenKind::Identifier &&
            before->Word != Keyword::Operator) {
          token.Kind = TokenKind::AngleOpen;
          push(FrameKind::Angle, i);
        }
        break;
      case TokenKind::Greater:
        if (frame.Kind == FrameKind::Angle) {
          token.Kind = TokenKind::AngleClose;
          closeTop(i);
        }
        break;
      default:
        break;
    }
  }

  // ") :", ") noexcept :" or ") try :".
  static bool endsParameterList(const Token* token) {
    return token && (token->Kind == TokenKind::RightParen ||
                     (token->Kind == TokenKind::Identifier &&
                      (token->Word == Keyword::Noexcept ||
                       token->Word == Keyword::Try)));
  }

  // Inside an initialiser list, "x{" or "Base<T>{" initialises a member;
  // a '{' after ')', '}', ',' or ':' opens the body.
  static bool namesMember(const Token* token) {
    return token && (token->Kind == TokenKind::Identifier ||
                     token->Kind == TokenKind::AngleClose ||
                     token->Kind == TokenKind::Greater);
  }

  void push(FrameKind kind, int32_t opener) {
    Frame frame;
    frame.Opener = opener;
    frame.Kind = kind;
    Frames.push_back(frame);
    ++OpenCount[static_cast<size_t>(kind)];
  }

  void abandonInitList(Frame& frame) {
    if (frame.InitColon < 0) return;
    Tokens[frame.InitColon].Kind = TokenKind::Colon;
    Tokens[frame.InitColon].List = frame.Opener;
    frame.InitColon = -1;
  }

  void closeTop(int32_t closer) {
    Frame& frame = Frames.back();
    abandonInitList(frame);
    Tokens[closer].List = frame.Opener;
    Tokens[frame.Opener].Match = closer;
    FrameKind kind = frame.Kind;
    --OpenCount[static_cast<size_t>(kind)];
    Frames.pop_back();
    // A closed block ends the statement it stood in.
    if (kind == FrameKind::Brace) Frames.back().NotAConstructor = false;
  }

  // Drops the top frame without a closer; a '<' becomes a comparison again.
  void discardTop() {
    Frame& frame = Frames.back();
    abandonInitList(frame);
    if (frame.Kind == FrameKind::Angle) {
      Tokens[frame.Opener].Kind = TokenKind::Less;
      Tokens[frame.Opener].List = Frames[Frames.size() - 2].list();
    }
    --OpenCount[static_cast<size_t>(frame.Kind)];
    Frames.pop_back();
  }

  // Closes the innermost frame the closer fits, or returns false for a
  // stray closer (it is then left alone, not matched across the file).
  bool close(FrameKind kind, int32_t closer) {
    while (Frames.back().Kind == FrameKind::Angle) discardTop();
    auto fits = [kind](FrameKind open) {
      return open == kind ||
             (kind == FrameKind::Bracket && open == FrameKind::Attribute);
    };
    if (!fits(Frames.back().Kind)) {
      size_t open = OpenCount[static_cast<size_t>(kind)];
      if (kind == FrameKind::Bracket)
        open += OpenCount[static_cast<size_t>(FrameKind::Attribute)];
      if (open == 0) return false;
      while (!fits(Frames.back().Kind)) discardTop();
    }
    closeTop(closer);
    return true;
  }

  std::vector<Token>& Tokens;
  std::vector<Frame> Frames;
  size_t OpenCount[kFrameKinds] = {};
};

enum class ListKind : uint8_t {
  None,
  Parenthesised,  // (...) and [...]
  Angled,
  Braced,
  Initialisers,
};

ListKind listKindOf(TokenKind opener) {
  switch (opener) {
    case TokenKind::LeftParen:
    case TokenKind::LeftBracket:
      return ListKind::Parenthesised;
    case TokenKind::AngleOpen:
      return ListKind::Angled;
    case TokenKind::LeftBrace:
    case TokenKind::BodyBrace:
      return ListKind::Braced;
    case TokenKind::InitColon:
      return ListKind::Initialisers;
    default:
      return ListKind::None;
  }
}

bool opensList(TokenKind kind) {
  return listKindOf(kind) != ListKind::None;
}

bool closesList(TokenKind kind) {
  return kind == TokenKind::RightParen || kind == TokenKind::RightBracket ||
         kind == TokenKind::RightBrace || kind == TokenKind::BodyBrace ||
         kind == TokenKind::AngleClose;
}

// Follows given-up openers to the list that really holds a comma.
int32_t resolveList(std::vector<Token>& tokens, int32_t list) {
  int32_t root = list;
  while (root >= 0 && (tokens[root].Kind == TokenKind::Less ||
                       tokens[root].Kind == TokenKind::Colon))
    root = tokens[root].List;
  while (list != root) {
    int32_t next = tokens[list].List;
    tokens[list].List = root;
    list = next;
  }
  return root;
}

// --- Finding what the change broke ----------------------------------------

// touched[g] says whether a range lies in the gap before token g (g equal
// to the token count: the gap after the last token). A non-empty range
// touches every gap it overlaps, including the gaps at its two ends.
std::vector<uint8_t> touchedGaps(const std::vector<Token>& tokens,
                                 const std::vector<ChangedRange>& ranges) {
  std::vector<uint8_t> touched(tokens.size() + 1, 0);
  for (const ChangedRange& range : ranges) {
    uint32_t begin = range.Offset;
    uint32_t end = range.Offset + range.Length;
    auto first = std::partition_point(
        tokens.begin(), tokens.end(),
        [begin](const Token& t) { return t.End <= begin; });
    size_t gap = static_cast<size_t>(first - tokens.begin());
    if (range.Length == 0) {
      // A deletion inside a token leaves no gap behind.
      if (gap == tokens.size() || tokens[gap].Begin >= begin) touched[gap] = 1;
      continue;
    }
    for (; gap <= tokens.size(); ++gap) {
      touched[gap] = 1;
      if (gap == tokens.size() || tokens[gap].Begin >= end) break;
    }
  }
  return touched;
}

// The list whose empty element lies between tokens i and i + 1, or -1.
int32_t emptyElementList(std::vector<Token>& tokens, size_t i) {
  const Token& left = tokens[i];
  const Token& right = tokens[i + 1];
  int32_t list;
  if (left.Kind == TokenKind::Comma)
    list = resolveList(tokens, left.List);
  else if (opensList(left.Kind))
    list = static_cast<int32_t>(i);
  else
    return -1;
  if (list < 0 || listKindOf(tokens[list].Kind) == ListKind::None) return -1;
  int32_t rightList;
  if (right.Kind == TokenKind::Comma)
    rightList = resolveList(tokens, right.List);
  else if (closesList(right.Kind))
    rightList = right.List;
  else
    return -1;
  return rightList == list ? list : -1;
}

// Whether nothing but whitespace shares the token's line.
bool aloneOnLine(std::string_view code, const Token& token) {
  for (size_t i = token.Begin; i > 0 && code[i - 1] != '\n'; --i)
    if (!isHorizontalSpace(code[i - 1])) return false;
  for (size_t i = token.End; i < code.size() && code[i] != '\n'; ++i)
    if (!isHorizontalSpace(code[i])) return false;
  return true;
}

// Tokens First..Last (consecutive) are to be removed.
struct Removal {
  int32_t First;
  int32_t Last;
};

// Decides what to remove from a run of empty elements: tokens first..last of
// one list, every gap between them empty, `touchedCount` of them touched.
// Only an initialiser list, where no empty element is ever legal, is mended
// whole; elsewhere one comma goes for each touched empty element, so that
// an empty macro argument that was there before stays.
std::optional<Removal> repairRun(std::string_view code,
                                 const std::vector<Token>& tokens,
                                 int32_t first, int32_t last, int32_t list,
                                 int32_t touchedCount) {
  ListKind kind = listKindOf(tokens[list].Kind);
  bool leading = tokens[first].Kind != TokenKind::Comma;
  bool trailing = tokens[last].Kind != TokenKind::Comma;
  int32_t firstComma = leading ? first + 1 : first;
  int32_t lastComma = trailing ? last - 1 : last;
  int32_t commas = lastComma - firstComma + 1;
  // Between two elements one comma stays; before the first none; after the
  // last one only in a braced list.
  int32_t kept = 0;
  if (!leading && !trailing) kept = 1;
  if (!leading && trailing && kind == ListKind::Braced) kept = 1;
  int32_t excess = commas - kept;
  int32_t removed =
      kind == ListKind::Initialisers ? excess : std::min(touchedCount, excess);
  bool dropColon = kind == ListKind::Initialisers && leading && trailing;
  if (removed <= 0 && !dropColon) return std::nullopt;
  Removal removal;
  // Of the commas between two elements the first normally stays; with
  // commas leading their lines ("\n , b(2)") the last does, so that the
  // line the deleted element left is the one that goes.
  bool keepLast = kept == 1 && removed == excess && !trailing &&
                  aloneOnLine(code, tokens[firstComma]) &&
                  !aloneOnLine(code, tokens[lastComma]);
  if (keepLast)
    removal = {firstComma, lastComma - 1};
  else if (kept == 1)
    removal = {firstComma + 1, firstComma + removed};
  else if (!leading && trailing)
    removal = {lastComma - removed + 1, lastComma};
  else
    removal = {firstComma, firstComma + removed - 1};
  if (dropColon) removal.First = first;
  return removal;
}

std::vector<Removal> brokenPunctuation(std::string_view code,
                                       std::vector<Token>& tokens,
                                       const std::vector<uint8_t>& touched) {
  std::vector<Removal> removals;
  size_t count = tokens.size();
  size_t i = 0;
  while (i + 1 < count) {
    int32_t list = emptyElementList(tokens, i);
    if (list < 0) {
      ++i;
      continue;
    }
    size_t last = i + 1;
    int32_t touchedCount = touched[i + 1];
    while (tokens[last].Kind == TokenKind::Comma && last + 1 < count &&
           emptyElementList(tokens, last) == list) {
      touchedCount += touched[last + 1];
      ++last;
    }
    if (touchedCount > 0) {
      if (auto removal =
              repairRun(code, tokens, static_cast<int32_t>(i),
                        static_cast<int32_t>(last), list, touchedCount))
        removals.push_back(*removal);
    }
    // A closer may open the next list (the body brace does).
    i = last;
  }
  return removals;
}

// --- Namespaces -----------------------------------------------------------

// The first token of "[export] namespace a::b {" whose brace is at `brace`,
// or -1. Inline namespaces are never removed: an empty one may be the
// declaration that makes later ones inline.
int32_t namespaceHead(const std::vector<Token>& tokens, int32_t brace) {
  int32_t i = brace - 1;
  while (i >= 0 && ((tokens[i].Kind == TokenKind::Identifier &&
                     tokens[i].Word == Keyword::None) ||
                    tokens[i].Kind == TokenKind::ColonColon))
    --i;
  if (i < 0 || tokens[i].Kind != TokenKind::Identifier ||
      tokens[i].Word != Keyword::Namespace)
    return -1;
  if (i > 0 && tokens[i - 1].Kind == TokenKind::Identifier) {
    if (tokens[i - 1].Word == Keyword::Inline) return -1;
    if (tokens[i - 1].Word == Keyword::Export) --i;
  }
  return i;
}

// Past a comment that follows a brace ending at `pos` on the same line
// ("} // namespace x"), or `pos` when there is none.
size_t braceCommentEnd(std::string_view code, size_t pos) {
  size_t i = pos;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
  if (i + 1 >= code.size() || code[i] != '/') return pos;
  if (code[i + 1] == '/') {
    size_t end = skipLineComment(code, i);
    if (end > i && code[end - 1] == '\r') --end;
    return end;
  }
  if (code[i + 1] == '*') {
    size_t end = skipBlockComment(code, i);
    if (code.substr(i, end - i).find('\n') == kNone) return end;
  }
  return pos;
}

bool onlySpace(std::string_view code, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i)
    if (!isSpace(code[i])) return false;
  return true;
}

// Whether the namespace body between the braces `open` and `close` holds
// only whitespace and namespaces already found removable. The comments on
// the brace lines go with the braces.
bool holdsNothing(std::string_view code, const std::vector<Token>& tokens,
                  int32_t open, int32_t close) {
  size_t from = braceCommentEnd(code, tokens[open].End);
  for (int32_t i = open + 1; i < close;) {
    int32_t innerClose = tokens[i].Match;
    bool removableNamespace =
        tokens[i].Kind == TokenKind::Identifier && innerClose > i;
    if (!removableNamespace || !onlySpace(code, from, tokens[i].Begin))
      return false;
    from = braceCommentEnd(code, tokens[innerClose].End);
    i = innerClose + 1;
  }
  return onlySpace(code, from, tokens[close].Begin);
}

// Counts of the identifiers of the code, built when first asked for: only
// a file with an emptied namespace needs them.
class IdentifierCounts {
 public:
  IdentifierCounts(std::string_view code, const std::vector<Token>& tokens)
      : Code(code), Tokens(tokens) {}

  uint32_t count(const Token& token) {
    if (!Built) {
      Counts.reserve(Tokens.size() / 4);
      for (const Token& t : Tokens)
        if (t.Kind == TokenKind::Identifier) ++Counts[text(t)];
      Built = true;
    }
    return Counts[text(token)];
  }

 private:
  std::string_view text(const Token& t) const {
    return Code.substr(t.Begin, t.End - t.Begin);
  }

  std::string_view Code;
  const std::vector<Token>& Tokens;
  std::unordered_map<std::string_view, uint32_t> Counts;
  bool Built = false;
};

// Namespaces whose body holds nothing but whitespace (or namespaces removed
// for the same reason) and a changed range: each is removed from its first
// token through the comment on its closing line. Inner ones are folded into
// the outer span when both go. A namespace whose name appears anywhere else
// in the file stays: a using-directive or a qualified name may need it.
std::vector<Span> emptiedNamespaces(std::string_view code,
                                    std::vector<Token>& tokens,
                                    const std::vector<ChangedRange>& ranges) {
  std::vector<Span> spans;
  IdentifierCounts identifiers(code, tokens);
  for (int32_t close = 0; close < static_cast<int32_t>(tokens.size());
       ++close) {
    if (tokens[close].Kind != TokenKind::RightBrace) continue;
    int32_t open = tokens[close].List;
    if (open < 0 || tokens[open].Kind != TokenKind::LeftBrace) continue;
    int32_t head = namespaceHead(tokens, open);
    if (head < 0 || !holdsNothing(code, tokens, open, close)) continue;

    uint32_t bodyBegin = tokens[open].End;
    uint32_t bodyEnd = tokens[close].Begin;
    auto range = std::partition_point(
        ranges.begin(), ranges.end(), [bodyBegin](const ChangedRange& r) {
          return r.Offset + r.Length < bodyBegin;
        });
    if (range == ranges.end() || range->Offset > bodyEnd) continue;

    bool nameUsedElsewhere = false;
    for (int32_t i = head; i < open && !nameUsedElsewhere; ++i)
      nameUsedElsewhere = tokens[i].Kind == TokenKind::Identifier &&
                          tokens[i].Word == Keyword::None &&
                          identifiers.count(tokens[i]) > 1;
    if (nameUsedElsewhere) continue;

    tokens[head].Match = close;
    Span span{tokens[head].Begin,
              static_cast<uint32_t>(braceCommentEnd(code, tokens[close].End))};
    while (!spans.empty() && spans.back().Begin >= span.Begin)
      spans.pop_back();
    spans.push_back(span);
  }
  return spans;
}

// --- Turning removals into byte spans -------------------------------------

void addSpan(std::vector<Span>& spans, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  while (!spans.empty() && begin <= spans.back().End) {
    begin = std::min(begin, spans.back().Begin);
    end = std::max(end, spans.back().End);
    spans.pop_back();
  }
  spans.push_back({begin, end});
}

bool isOpenerChar(char c) {
  return c == '(' || c == '[' || c == '{' || c == '<' || c == ':';
}

bool isCloserChar(char c) {
  return c == ')' || c == ']' || c == '}' || c == '>';
}

// Removes one punctuation character at `pos` together with the spaces on
// one side of it, as seen after the earlier removals: at the start of a line
// or after an opener the spaces after it go, elsewhere the spaces before it.
// Line breaks and comments around it stay.
void removeCharacter(std::string_view code, std::vector<Span>& spans,
                     uint32_t pos) {
  uint32_t from = pos;
  bool spaceBefore = false;
  size_t span = spans.size();
  for (;;) {
    while (span > 0 && spans[span - 1].End >= from) {
      from = std::min(from, spans[span - 1].Begin);
      --span;
    }
    if (from > 0 && (code[from - 1] == ' ' || code[from - 1] == '\t')) {
      --from;
      spaceBefore = true;
      continue;
    }
    break;
  }
  uint32_t after = pos + 1;
  while (after < code.size() && (code[after] == ' ' || code[after] == '\t'))
    ++after;
  bool atLineEnd =
      after == code.size() || code[after] == '\n' || code[after] == '\r';
  char before = from == 0 ? '\n' : code[from - 1];
  if (before == '\n' || isOpenerChar(before)) {
    addSpan(spans, pos, after);
  } else if (atLineEnd || (!spaceBefore && isCloserChar(code[after]))) {
    addSpan(spans, from, after);
  } else {
    addSpan(spans, from, pos + 1);
  }
}

// Removes the tokens of `removal`. When nothing but spaces surrounds them up
// to the neighbouring tokens, those spaces shrink to what the neighbours
// call for (one after a comma, none inside "(x" or "x)", one elsewhere if
// there was any); otherwise each token goes on its own and the comments and
// line breaks around it stay.
void removeTokens(std::string_view code, const std::vector<Token>& tokens,
                  const Removal& removal, std::vector<Span>& spans) {
  int32_t before = removal.First - 1;
  int32_t after = removal.Last + 1;
  bool hasBefore = before >= 0;
  bool hasAfter = after < static_cast<int32_t>(tokens.size());
  uint32_t from = hasBefore ? tokens[before].End : 0;
  uint32_t to = hasAfter ? tokens[after].Begin
                         : static_cast<uint32_t>(code.size());
  std::string_view between = code.substr(from, to - from);
  if (between.find_first_of("\n/") != kNone) {
    for (int32_t i = removal.First; i <= removal.Last; ++i)
      removeCharacter(code, spans, tokens[i].Begin);
    return;
  }
  TokenKind left = hasBefore ? tokens[before].Kind : TokenKind::Other;
  TokenKind right = hasAfter ? tokens[after].Kind : TokenKind::Other;
  bool keepSpace;
  if (left == TokenKind::Comma)
    keepSpace = between.find_first_of(" \t") != kNone;
  else if (left == TokenKind::LeftParen || left == TokenKind::LeftBracket ||
           left == TokenKind::AngleOpen ||
           left == TokenKind::AttributeBracket ||
           right == TokenKind::RightParen ||
           right == TokenKind::RightBracket ||
           right == TokenKind::AngleClose || right == TokenKind::Comma ||
           right == TokenKind::Semicolon)
    keepSpace = false;
  else if (left == TokenKind::LeftBrace || left == TokenKind::BodyBrace)
    keepSpace = isHorizontalSpace(code[from]);
  else if (right == TokenKind::RightBrace)
    keepSpace = isHorizontalSpace(code[to - 1]);
  else
    keepSpace = between.find_first_of(" \t") != kNone;
  size_t space = keepSpace ? between.find_first_of(" \t") : kNone;
  if (space == kNone) {
    addSpan(spans, from, to);
    return;
  }
  addSpan(spans, from, from + static_cast<uint32_t>(space));
  addSpan(spans, from + static_cast<uint32_t>(space) + 1, to);
}

// Widens the spans to whole lines where the removals leave a line holding
// only whitespace. Lines that were blank before are never touched: every
// line considered here lost a token.
std::vector<Span> removeBlankedLines(std::string_view code,
                                     const std::vector<Span>& spans) {
  std::vector<Span> result;
  result.reserve(spans.size());
  size_t i = 0;
  while (i < spans.size()) {
    size_t lineBegin = spans[i].Begin;
    while (lineBegin > 0 && code[lineBegin - 1] != '\n') --lineBegin;
    auto toLineEnd = [&](size_t pos) {
      size_t newline = code.find('\n', pos);
      return newline == kNone ? code.size() : newline;
    };
    size_t lineEnd = toLineEnd(spans[i].End);
    size_t next = i + 1;
    while (next < spans.size() && spans[next].Begin <= lineEnd) {
      if (spans[next].End > lineEnd) lineEnd = toLineEnd(spans[next].End);
      ++next;
    }
    bool blank = true;
    size_t kept = lineBegin;
    for (size_t k = i; k < next && blank; ++k) {
      for (size_t c = kept; c < spans[k].Begin && blank; ++c)
        blank = isHorizontalSpace(code[c]);
      kept = spans[k].End;
    }
    for (size_t c = kept; c < lineEnd && blank; ++c)
      blank = isHorizontalSpace(code[c]);
    if (blank) {
      size_t begin = lineBegin;
      size_t end = lineEnd;
      if (end < code.size()) {
        ++end;  // its newline
      } else if (begin > 0) {
        // The last line has no newline of its own: take the one before it.
        --begin;
        if (begin > 0 && code[begin - 1] == '\r') --begin;
      }
      addSpan(result, static_cast<uint32_t>(begin),
              static_cast<uint32_t>(end));
    } else {
      for (size_t k = i; k < next; ++k)
        addSpan(result, spans[k].Begin, spans[k].End);
    }
    i = next;
  }
  return result;
}

// --- Ranges ---------------------------------------------------------------

// Clamped to the code, sorted, overlapping ones joined.
std::vector<ChangedRange> normaliseRanges(
    const std::vector<ChangedRange>& ranges, size_t size) {
  std::vector<ChangedRange> clamped;
  clamped.reserve(ranges.size());
  for (const ChangedRange& range : ranges) {
    uint64_t begin = std::min<uint64_t>(range.Offset, size);
    uint64_t end =
        std::min<uint64_t>(uint64_t{range.Offset} + range.Length, size);
    clamped.push_back({static_cast<unsigned>(begin),
                       static_cast<unsigned>(end - begin)});
  }
  auto byOffset = [](const ChangedRange& a, const ChangedRange& b) {
    return a.Offset < b.Offset;
  };
  if (!std::is_sorted(clamped.begin(), clamped.end(), byOffset))
    std::stable_sort(clamped.begin(), clamped.end(), byOffset);
  std::vector<ChangedRange> result;
  result.reserve(clamped.size());
  for (const ChangedRange& range : clamped) {
    if (!result.empty() && result.back().Length > 0 &&
        range.Offset < result.back().Offset + result.back().Length) {
      ChangedRange& last = result.back();
      last.Length = std::max(last.Offset + last.Length,
                             range.Offset + range.Length) -
                    last.Offset;
      continue;
    }
    result.push_back(range);
  }
  return result;
}

// Maps offsets of the code to offsets of the code without `spans`; an
// offset inside a removed span maps to where the span was.
class OffsetMap {
 public:
  explicit OffsetMap(const std::vector<Span>& spans) : Spans(spans) {
    RemovedBefore.reserve(spans.size());
    uint32_t total = 0;
    for (const Span& span : spans) {
      RemovedBefore.push_back(total);
      total += span.End - span.Begin;
    }
  }

  uint32_t map(uint32_t offset) const {
    auto after = std::partition_point(
        Spans.begin(), Spans.end(),
        [offset](const Span& s) { return s.Begin < offset; });
    if (after == Spans.begin()) return offset;
    size_t k = static_cast<size_t>(after - Spans.begin()) - 1;
    return offset - RemovedBefore[k] -
           (std::min(offset, Spans[k].End) - Spans[k].Begin);
  }

  // Where span k was, in the cleaned code.
  uint32_t site(size_t k) const { return Spans[k].Begin - RemovedBefore[k]; }

 private:
  const std::vector<Span>& Spans;
  std::vector<uint32_t> RemovedBefore;
};

// The input ranges carried over, and an empty range where each removal was,
// so that lines the cleanup changed count as changed; sorted, and with
// empty ranges that another range already covers (on its lines) left out.
std::vector<ChangedRange> mapRanges(std::string_view cleaned,
                                    const std::vector<ChangedRange>& ranges,
                                    const std::vector<Span>& spans) {
  OffsetMap offsets(spans);
  std::vector<ChangedRange> result;
  result.reserve(ranges.size() + spans.size());
  auto covers = [cleaned](const ChangedRange& range, uint32_t offset) {
    uint32_t end = range.Offset + range.Length;
    if (range.Length == 0) return offset == range.Offset;
    return offset < end || (offset == end && cleaned[end - 1] != '\n');
  };
  auto add = [&](ChangedRange range) {
    if (!result.empty()) {
      ChangedRange& last = result.back();
      if (range.Length == 0 && covers(last, range.Offset)) return;
      if (last.Length == 0 && range.Offset == last.Offset) {
        last = range;
        return;
      }
    }
    result.push_back(range);
  };
  size_t s = 0;
  for (const ChangedRange& range : ranges) {
    uint32_t begin = offsets.map(range.Offset);
    uint32_t end = offsets.map(range.Offset + range.Length);
    while (s < spans.size() && offsets.site(s) < begin)
      add({offsets.site(s++), 0});
    add({begin, end - begin});
  }
  while (s < spans.size()) add({offsets.site(s++), 0});
  return result;
}

}  // namespace

CleanupResult cleanupAroundChanges(std::string_view code,
                                   const std::vector<ChangedRange>& ranges) {
  std::vector<ChangedRange> sorted = normaliseRanges(ranges, code.size());
  if (sorted.empty()) return {std::string(code), {}};

  std::vector<Token> tokens = scanTokens(code);
  StructurePass(tokens).run();

  std::vector<Span> punctuation;
  for (const Removal& removal :
       brokenPunctuation(code, tokens, touchedGaps(tokens, sorted)))
    removeTokens(code, tokens, removal, punctuation);
  std::vector<Span> namespaces = emptiedNamespaces(code, tokens, sorted);
  if (punctuation.empty() && namespaces.empty())
    return {std::string(code), std::move(sorted)};

  std::vector<Span> merged;
  merged.reserve(punctuation.size() + namespaces.size());
  size_t p = 0;
  size_t n = 0;
  while (p < punctuation.size() || n < namespaces.size()) {
    bool takePunctuation =
        n == namespaces.size() ||
        (p < punctuation.size() && punctuation[p].Begin < namespaces[n].Begin);
    const Span& next = takePunctuation ? punctuation[p++] : namespaces[n++];
    addSpan(merged, next.Begin, next.End);
  }
  std::vector<Span> spans = removeBlankedLines(code, merged);

  CleanupResult result;
  size_t removed = 0;
  for (const Span& span : spans) removed += span.End - span.Begin;
  result.Code.reserve(code.size() - removed);
  size_t copied = 0;
  for (const Span& span : spans) {
    result.Code.append(code.substr(copied, span.Begin - copied));
    copied = span.End;
  }
  result.Code.append(code.substr(copied));
  result.Ranges = mapRanges(result.Code, sorted, spans);
  return result;
}

}  // namespace quarn::tooling
