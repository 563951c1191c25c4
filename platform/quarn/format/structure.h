// The structure pass: one walk over a whole file's tokens that cuts them into
// logical lines (a statement, a declaration head, a label, a brace, a
// preprocessor line or a standalone comment, as each would stand on its own
// line) and gives each the indentation its nesting demands.
//
// The walk tolerates unbalanced input (braces split by #if branches, stray
// closers): depths never go below zero and nothing fails.
#ifndef QUARN_FORMAT_STRUCTURE_H
#define QUARN_FORMAT_STRUCTURE_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

enum class BlockKind : uint8_t {
  None, Namespace, Class, Enum, Function, Control, Lambda, Switch, Extern,
  Plain,
};

// What the structure pass learnt about one token.
enum class Role : uint8_t {
  None,
  BlockOpen,        // '{' that opens statements or members
  BlockClose,
  ListOpen,         // '{' of a braced initialiser
  ListClose,
  BodyOpen,         // '{' of a function or lambda body kept on one line
  BodyClose,
  LabelColon,       // after case, default or an access specifier
  CtorInitColon,
  ControlParenOpen,   // the '(' after if, for, while, switch, catch
  ControlParenClose,
  TemplateOpen,
  TemplateClose,
};

struct TokenInfo {
  Role R = Role::None;
  BlockKind Block = BlockKind::None;  // for BlockOpen: the block's kind
  bool MustBreakBefore = false;
  bool NoBreakBefore = false;
  // The last token of a control head (')' of if/for/while, else, do) whose
  // unbraced body follows on the same line.
  bool BodyOnHeadLine = false;
};

struct LogicalLine {
  uint32_t First = 0;  // tokens [First, Last)
  uint32_t Last = 0;
  unsigned Indent = 0;  // column of the first token
  bool Directive = false;
  // The innermost enclosing block (Class: members are declarations).
  BlockKind Context = BlockKind::None;
  // The innermost block around where the line starts (None at file level;
  // for a line that opens a block at file level Context names that block).
  BlockKind Around = BlockKind::None;
  // Holds a token the formatter cannot place safely (Unknown).
  bool Frozen = false;
  // Inside a lambda body: the lambda's '[' (else -1). The line's indent is
  // then the indent of the output line holding that '[' plus IndentDelta.
  int32_t Anchor = -1;
  int IndentDelta = 0;
  // A line comment alone on its line that continues the line comment
  // ending the line before (written right of that line's start): it goes
  // under that comment instead of at Indent.
  bool ContinuesComment = false;
};

struct Structure {
  std::vector<LogicalLine> Lines;
  std::vector<TokenInfo> Info;     // one per token
  std::vector<int32_t> Match;      // matching bracket index, or -1
};

// `expand` marks, by token index, one-line bodies to lay out as blocks
// instead: a BodyOpen '{' whose body is not empty, or a BodyOnHeadLine
// token, whose body then starts a line of its own. Indexes past its end
// are not marked.
Structure analyzeStructure(std::string_view code,
                           const std::vector<Token>& tokens,
                           const FormatStyle& style,
                           const std::vector<bool>& expand = {});

// The column token `t` starts at in `code`, tabs expanded.
unsigned writtenColumn(std::string_view code, const Token& t,
                       unsigned tabWidth);

// Whether line comment `i`, which starts a line, continues the line comment
// that ends the line before: it was written right of where that line starts
// (after a '{', right of it and of the block's indentation, `indentWidth`
// in), or, when that comment continues one itself (`previousContinues`), no
// left of it.
bool continuesLineComment(std::string_view code,
                          const std::vector<Token>& tokens, uint32_t i,
                          bool previousContinues, unsigned tabWidth,
                          unsigned indentWidth);

// How far past the column limit indentation reaches at most: the lines of
// blocks nested deeper are indented no further, and continuation lines
// start no further past the limit or past their line's own continuation
// indentation, so that the output stays linear in the input however deep
// blocks and brackets nest.
constexpr unsigned kIndentReachPastLimit = 120;
// The deepest indentation a logical line is given.
unsigned deepestIndent(const FormatStyle& style);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STRUCTURE_H
