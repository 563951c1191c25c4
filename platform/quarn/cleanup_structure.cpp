/*
 * Matches brackets in one pass over the tokens, with a stack of frames whose bottom entry stands
 * for the file. Ambiguous tokens are settled by guess and retraction: a '<' after a name is
 * retagged as a template opener and a ':' after a parameter list as an initialiser colon, and
 * later tokens confirm the guess or restore the old kind. A comma stores the list that was current
 * when it was read, so after a retraction that index can point at a plain '<' or ':'. resolveList
 * follows the links from there and needs linkStructure to have run first.
 */
#include "platform/quarn/cleanup_structure.h"

#include <cstddef>

namespace quarn::tooling::cleanup {

namespace {

enum class FrameKind : uint8_t {
  File,
  Paren,
  Bracket,
  Attribute,
  Brace,
  Angle,
};
// Sizes OpenCount, which is indexed by FrameKind, so it has to grow with the enum.
constexpr size_t kFrameKinds = 6;

// One open bracket (or the file itself) and the state of the statement
// being read directly inside it.
struct Frame {
  int32_t Opener = -1;
  FrameKind Kind = FrameKind::File;
  // Index of the ':' currently taken for the start of an initialiser list, or -1. While it is set,
  // list() gives commas that colon instead of the bracket around them.
  int32_t InitColon = -1;
  // The statement so far holds a '?', "case" or a class key, so a ':' in
  // it cannot open an initialiser list.
  bool NotAConstructor = false;
  int32_t list() const { return InitColon >= 0 ? InitColon : Opener; }
};

// The pass behind linkStructure: one frame per open bracket.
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
    // push can move the frames and discardTop pops them, so a case that calls either must not use
    // this reference afterwards.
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
        // In "A() : x(1), y{2} {}" the '{' after y initialises a member, while the one after '}'
        // ends the list. That brace has two links: List to the colon and, once matched, Match to
        // its own '}'.
        if (frame.InitColon >= 0 && !namesMember(before)) {
          token.Kind = TokenKind::BodyBrace;
          token.List = frame.InitColon;
          Tokens[frame.InitColon].Match = i;
          frame.InitColon = -1;
        }
        push(FrameKind::Brace, i);
        break;
      case TokenKind::RightParen:
        // A stray closer becomes Other, so closesList does not accept it.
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
        // In "MACRO(): x = 1;" the ':' after ')' is first taken for an initialiser colon, and the
        // '=' takes that back.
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
        // Only a guess: "a < b;" opens a frame too, which the ';' discards.
        if (before && before->Kind == TokenKind::Identifier &&
            before->Word != Keyword::Operator) {
          token.Kind = TokenKind::AngleOpen;
          push(FrameKind::Angle, i);
        }
        break;
      case TokenKind::Greater:
        // A '>' has to stand directly inside the angle frame to close it: in "f<(a > b)>" the
        // first one meets the paren frame and stays Greater.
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
    // Commas already linked to this colon are not rewritten; the link left here leads them on to
    // the enclosing bracket.
    Tokens[frame.InitColon].List = frame.Opener;
    frame.InitColon = -1;
  }

  void closeTop(int32_t closer) {
    Frame& frame = Frames.back();
    abandonInitList(frame);
    Tokens[closer].List = frame.Opener;
    Tokens[frame.Opener].Match = closer;
    // Copied because pop_back destroys the frame before the last test.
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
      // The list below may be a guess taken back later; it then gets a link of its own, so chains
      // can form.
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
      // The count spares a walk down the stack for a stray closer, and a non-zero count guarantees
      // that the loop below meets a fitting frame before the file's.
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
  // Open frames per kind; the file's frame is not counted, as run pushes it directly.
  size_t OpenCount[kFrameKinds] = {};
};

}  // namespace

void linkStructure(std::vector<Token>& tokens) { StructurePass(tokens).run(); }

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
    // AttributeBracket lands here too, so commas in "[[a, b]]" are tied to an opener that counts
    // as no list.
    default:
      return ListKind::None;
  }
}

bool opensList(TokenKind kind) {
  return listKindOf(kind) != ListKind::None;
}

bool closesList(TokenKind kind) {
  // BodyBrace closes the initialiser list and opens the body, so opensList accepts it as well.
  return kind == TokenKind::RightParen || kind == TokenKind::RightBracket ||
         kind == TokenKind::RightBrace || kind == TokenKind::BodyBrace ||
         kind == TokenKind::AngleClose;
}

int32_t resolveList(std::vector<Token>& tokens, int32_t list) {
  // In "f(a < b, c)" the comma holds 3, the '<', whose List became 1, the '(', so 3 resolves to 1.
  // Links lead to earlier tokens, so the walk ends; -1 means no enclosing bracket.
  int32_t root = list;
  while (root >= 0 && (tokens[root].Kind == TokenKind::Less ||
                       tokens[root].Kind == TokenKind::Colon))
    root = tokens[root].List;
  // Points each link passed straight at the root, which shortens later lookups through them.
  while (list != root) {
    int32_t next = tokens[list].List;
    tokens[list].List = root;
    list = next;
  }
  return root;
}

}  // namespace quarn::tooling::cleanup
