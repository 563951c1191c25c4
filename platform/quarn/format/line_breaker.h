// Chooses where one logical line breaks and renders it.
//
// A best-first search over break decisions: each break costs its token's
// penalty plus a fixed amount, each column past ColumnLimit costs far more,
// and states that reach the same token with the same columns and bracket
// stack are explored once. Past a fixed budget states are told apart by
// token and column alone, and a line whose search outgrows that too is broken
// greedily instead, so the cost stays linear in the line's length.
// Lines broken inside brackets start at most 120 columns past the column
// limit (or past the line's continuation indentation, if further right), so
// the output too stays linear however deep the brackets nest.
#ifndef QUARN_FORMAT_LINE_BREAKER_H
#define QUARN_FORMAT_LINE_BREAKER_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/layout.h"
#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

// A line comment placed after code: where the blanks before it start in
// the output, and the column the code before it ends at.
struct TrailingComment {
  uint32_t Offset = 0;
  uint32_t CodeEnd = 0;
};

// The bracket scopes still open where a line ends inside a block (the body
// of a lambda passed to a call): the line that goes on after the block goes
// on in them, so that a chain broken before one of its links breaks before
// those after the block too, under the others. The line breaker's own
// state, opaque to callers.
struct OpenScopes {
  std::vector<unsigned char> State;
};

// Appends the line, starting at column `indent` with its indentation and
// without a final newline, to `out`. `newline` separates the lines it breaks
// into. Trailing comments are reported to `comments` when given, and the
// column each token's output line starts at to `lineStarts` (past the
// operator, for a line that an operator leads). With `resume`, the line
// goes on in the scopes another line left open (outermost first); the
// scopes still open at its end are reported to `open`.
void breakLine(std::string_view code, const std::vector<Token>& tokens,
               const std::vector<LayoutToken>& layout, unsigned indent,
               const FormatStyle& style, std::string_view newline,
               std::string* out,
               std::vector<TrailingComment>* comments = nullptr,
               std::vector<uint32_t>* lineStarts = nullptr,
               const OpenScopes* resume = nullptr,
               OpenScopes* open = nullptr);

// Where breakLine would put each token of the line: whether a line break
// comes before it, and the column it ends at (for a multi-line token, the
// end of its last line).
struct Placement {
  std::vector<bool> BreakBefore;
  std::vector<uint32_t> End;
};
Placement placeLine(const std::vector<LayoutToken>& layout, unsigned indent,
                    const FormatStyle& style);

// Whitespace that reaches `column`, with tabs as UseTab allows; `blockIndent`
// is the part that is indentation rather than alignment.
void appendIndent(unsigned column, unsigned blockIndent,
                  const FormatStyle& style, std::string* out);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_LINE_BREAKER_H
