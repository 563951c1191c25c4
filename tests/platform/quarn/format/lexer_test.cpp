/*
 * Runs lexCpp on small pieces of C++ and checks how the source is cut into tokens. The table test
 * turns the lexer's result into short strings through describe, so that a failing row can be read
 * at a glance. The other tests look at the result itself: whether the lex succeeded, the line
 * numbers and gaps kept with the tokens, and their offsets into the source. The last one checks
 * firstTokenLength, which measures just the token at the start of a text.
 */
#include "platform/quarn/format/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::format {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. The labels are part of the expected strings below; renaming one means
// changing the tables too.
const char* kindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::Identifier: return "id";
    case TokenKind::Number: return "num";
    case TokenKind::String: return "str";
    case TokenKind::Char: return "chr";
    case TokenKind::RawString: return "raw";
    case TokenKind::LineComment: return "lc";
    case TokenKind::BlockComment: return "bc";
    case TokenKind::Punctuator: return "p";
    case TokenKind::Unknown: return "unk";
  }
  // Reached only by a value that none of the cases names.
  return "?";
}

// "kind:text" per token, with a '#' mark on preprocessor tokens.
std::vector<std::string> describe(std::string_view code) {
  // Tokens hold an offset and a length, not text, so their spelling is cut out of code again
  // below.
  LexResult lexed = lexCpp(code);
  std::vector<std::string> out;
  // Real items contain a colon, so this marker can't be mistaken for a token, and a failed lex
  // shows up as a plain mismatch.
  if (!lexed.Ok) return {"<fail>"};
  for (const Token& t : lexed.Tokens) {
    std::string item = kindName(t.Kind);
    // The mark sits between kind and colon: "p#:#" is the hash that opens a directive, while "p:#"
    // is a hash in the middle of ordinary code.
    if (t.InDirective) item += "#";
    item += ":";
    item += code.substr(t.Offset, t.Length);
    out.push_back(item);
  }
  return out;
}

// Name is printed only when the row fails. Expected lists the tokens in source order; whitespace
// between tokens has no entry.
struct LexCase {
  const char* Name;
  const char* Code;
  std::vector<std::string> Expected;
};

// Most rows pin down where one token stops and the next starts. In "1e+5" the sign belongs to the
// number, but in "a-1-b" it is a token of its own. In the raw string with delimiter xy, the inner
// )x" closes nothing because the delimiter differs. In Rx"s" the R is no prefix, so an identifier
// and a plain string come out.
TEST(LexerTest, TokenKindsAndBoundaries) {
  const LexCase cases[] = {
      {"digit separators", "1'000'000 0x1'FF 0b1010'0001u",
       {"num:1'000'000", "num:0x1'FF", "num:0b1010'0001u"}},
      {"exponents and suffixes", "1e+5 0x1p-3f 1.5e-3L .5 3.f 10ull",
       {"num:1e+5", "num:0x1p-3f", "num:1.5e-3L", "num:.5", "num:3.f",
        "num:10ull"}},
      {"minus after number is not an exponent", "a-1-b",
       {"id:a", "p:-", "num:1", "p:-", "id:b"}},
      {"string prefixes", "u8\"a\" u\"b\" U\"c\" L\"d\" \"e\"",
       {"str:u8\"a\"", "str:u\"b\"", "str:U\"c\"", "str:L\"d\"", "str:\"e\""}},
      {"character prefixes and escapes", "'a' u8'b' L'\\'' '\\\\' U'\\n'",
       {"chr:'a'", "chr:u8'b'", "chr:L'\\''", "chr:'\\\\'", "chr:U'\\n'"}},
      {"escaped quote inside string", "\"say \\\"hi\\\"\" x",
       {"str:\"say \\\"hi\\\"\"", "id:x"}},
      {"user-defined literal suffixes", "\"abc\"sv \"x\"_q 12_km 'c'_ch",
       {"str:\"abc\"sv", "str:\"x\"_q", "num:12_km", "chr:'c'_ch"}},
      {"raw string with delimiter holding quotes and parens",
       "R\"xy(a)\" )x\" \n)xy\" z",
       {"raw:R\"xy(a)\" )x\" \n)xy\"", "id:z"}},
      {"raw string prefixes", "u8R\"(a)\" LR\"(b)\" uR\"(c)\" UR\"(d)\"",
       {"raw:u8R\"(a)\"", "raw:LR\"(b)\"", "raw:uR\"(c)\"", "raw:UR\"(d)\""}},
      {"identifier that only looks like a prefix", "u8x R2 Rx\"s\"",
       {"id:u8x", "id:R2", "id:Rx", "str:\"s\""}},
      {"comments", "a // one \\\n still\nb /* two\n lines */ c",
       {"id:a", "lc:// one \\\n still", "id:b", "bc:/* two\n lines */",
        "id:c"}},
      {"comment markers inside strings", "\"// no\" '/*' x",
       {"str:\"// no\"", "chr:'/*'", "id:x"}},
      {"longest punctuators", "a<=>b->*c::d...e<<=f>>=g",
       {"id:a", "p:<=>", "id:b", "p:->*", "id:c", "p:::", "id:d", "p:...",
        "id:e", "p:<<=", "id:f", "p:>>=", "id:g"}},
      {"digraphs stay as written", "<: :>",
       {"p:<", "p::", "p::", "p:>"}},
      {"preprocessor lines with continuation",
       "#define F(x) \\\n  ((x) + 1)\nint y;",
       {"p#:#", "id#:define", "id#:F", "p#:(", "id#:x", "p#:)", "p#:(",
        "p#:(", "id#:x", "p#:)", "p#:+", "num#:1", "p#:)", "id:int", "id:y",
        "p:;"}},
      {"hash not at line start is no directive", "a # b\n  #if X\n",
       {"id:a", "p:#", "id:b", "p#:#", "id#:if", "id#:X"}},
      {"block comment inside a directive keeps the directive going",
       "#if A /* x\n y */ && B\nz", {"p#:#", "id#:if", "id#:A",
        "bc#:/* x\n y */", "p#:&&", "id#:B", "id:z"}},
      {"unterminated quote is an unknown token, not a failure",
       "#error don't\nx", {"p#:#", "id#:error", "id#:don", "unk#:'t", "id:x"}},
      {"a splice that ends the file stays outside the comment",
       "a // x \\\n", {"id:a", "lc:// x \\"}},
      {"an empty comment that ends the file", "a //", {"id:a", "lc://"}},
      {"a blank continuation line is the comment's",
       "// x \\\n  \ny", {"lc:// x \\\n  ", "id:y"}},
      {"a continuation line keeps its blanks but not its line ending",
       "// x \\\r\n y \r\nz", {"lc:// x \\\r\n y ", "id:z"}},
      {"stray byte", "a @ b", {"id:a", "unk:@", "id:b"}},
      {"utf-8 identifiers", "int \xc3\xa9t\xc3\xa9 = 1;",
       {"id:int", "id:\xc3\xa9t\xc3\xa9", "p:=", "num:1", "p:;"}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const LexCase& c : cases) {
    EXPECT_EQ(describe(c.Code), c.Expected) << c.Name;
  }
}

// An unclosed block comment or a malformed raw string clears Ok for the whole input, unlike the
// stray quote in the table above, which costs one Unknown token. The second input fails because it
// opens with delimiter x but ends with y; the third because a delimiter can't hold a space.
TEST(LexerTest, FatalInputFailsTheWholeLex) {
  EXPECT_FALSE(lexCpp("int a; /* never closed").Ok);
  EXPECT_FALSE(lexCpp("auto s = R\"x(never closed)y\";").Ok);
  EXPECT_FALSE(lexCpp("auto s = R\"has space(x) has space\";").Ok);
  EXPECT_FALSE(lexCpp("auto s = R\"aaaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaaa\";").Ok)
      << "delimiters are at most 16 characters";
  // Sixteen characters is exactly on the limit and must still lex.
  EXPECT_TRUE(lexCpp("auto s = R\"aaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaa\";").Ok);
}

TEST(LexerTest, PositionsAndGaps) {
  std::string_view code = "a  b\n\n\tc\\\nd";
  LexResult lexed = lexCpp(code);
  ASSERT_TRUE(lexed.Ok);
  // An ASSERT, since the checks below index up to token 4.
  ASSERT_EQ(lexed.Tokens.size(), 5u);
  const Token& b = lexed.Tokens[1];
  EXPECT_TRUE(b.SpaceBefore);
  EXPECT_EQ(b.NewlinesBefore, 0u);
  const Token& c = lexed.Tokens[2];
  EXPECT_EQ(c.Line, 2u);
  // This counts line breaks, not blank lines: two breaks leave one blank line between b and c.
  EXPECT_EQ(c.NewlinesBefore, 2u);
  // A line splice outside a directive is left to the caller as Unknown.
  EXPECT_EQ(lexed.Tokens[3].Kind, TokenKind::Unknown);
  EXPECT_EQ(lexed.Tokens[4].Line, 3u);

  LexResult comment = lexCpp("/* a\nb\nc */ x");
  ASSERT_TRUE(comment.Ok);
  // A token that spans lines has both a first and a last line; x comes after the comment's two
  // line breaks and so shares its last line.
  EXPECT_EQ(comment.Tokens[0].Line, 0u);
  EXPECT_EQ(comment.Tokens[0].EndLine, 2u);
  EXPECT_EQ(comment.Tokens[1].Line, 2u);
}

TEST(LexerTest, EveryByteIsTokenOrWhitespace) {
  std::string_view code =
      "int main() {\r\n  auto s = u8R\"(x)\"; // c\r\n  return 1'0;\r\n}\r\n";
  LexResult lexed = lexCpp(code);
  ASSERT_TRUE(lexed.Ok);
  // The first byte not yet covered by a token.
  size_t pos = 0;
  for (const Token& t : lexed.Tokens) {
    // Tokens must come in source order without overlapping. The bytes skipped before each one may
    // only be blanks or line ending characters.
    ASSERT_GE(t.Offset, pos);
    for (size_t i = pos; i < t.Offset; ++i) {
      EXPECT_NE(std::string_view(" \t\r\n").find(code[i]),
                std::string_view::npos);
    }
    pos = t.Offset + t.Length;
  }
  // Keywords are of kind Identifier, as "id:int" above shows; the symbol in S is what tells them
  // apart.
  EXPECT_EQ(lexed.Tokens[0].S, Sym::KwInt);
}

// A result longer than the first piece means that two pieces written side by side would merge: "-"
// followed by "-" gives 2, a single "--". A text that starts with a blank has no token at its
// start and gives 0.
TEST(LexerTest, FirstTokenLengthDetectsGluedTokens) {
  EXPECT_EQ(firstTokenLength("ab"), 2u);
  EXPECT_EQ(firstTokenLength("--"), 2u);
  EXPECT_EQ(firstTokenLength("u8\"x\""), 5u);
  EXPECT_EQ(firstTokenLength("> >"), 1u);
  EXPECT_EQ(firstTokenLength(" x"), 0u);
}

}  // namespace
}  // namespace quarn::format
