// Token-level layout decisions for one logical line: the spaces between
// neighbouring tokens when they share a line, where the line may or must be
// broken and at what cost, and which tokens open or close a bracket scope.
// Every decision is a function of the tokens and the style, so formatting the
// output again decides the same.
#ifndef QUARN_FORMAT_LAYOUT_H
#define QUARN_FORMAT_LAYOUT_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quarn/format/lexer.h"
#include "platform/quarn/format/structure.h"
#include "platform/quarn/format/style.h"

namespace quarn::format {

struct LayoutToken {
  uint32_t Index = 0;          // into the file's tokens
  uint32_t FirstWidth = 0;     // bytes up to the token's first line end
  uint32_t LastWidth = 0;      // bytes of its last line (multi-line tokens)
  bool MultiLine = false;
  uint16_t Spaces = 0;         // before the token, when not broken
  bool MustBreak = false;      // before the token
  // A break every layout of the line has, whatever else breaks (after a
  // line comment): no reason to weigh the other breaks differently.
  bool FixedBreak = false;
  bool CanBreak = false;
  bool BreakToIndent = false;  // a break puts it at the line's own indent
  uint16_t Penalty = 0;        // of a break before the token
  int8_t Scope = 0;            // +1 opens a bracket scope, -n closes n
  bool NoBreakInside = false;  // for openers: keep the scope on one line
  // For openers: a list that is broken at one of its commas is broken at
  // every one; Strict: also when broken after the opener.
  bool OnePerLine = false;
  bool OnePerLineStrict = false;
  // For a one-per-line call's '(' with a lambda among its middle arguments:
  // once the list breaks, it breaks right after the '(' first.
  bool OpenerBreaksFirst = false;
  bool AfterComma = false;  // the token after a comma of its scope
  // The first token of an 'if' or 'for' head, and one after a binary or
  // conditional operator that breaks after itself: kept on the line, it
  // starts an operand that brackets inside it continue from, as an
  // argument after a comma does.
  bool ConditionStart = false;
  bool AfterOperator = false;
  // Kept on its line, the token starts an operand that may not break inside
  // before this layout index (0: no such operand): an element of a list of
  // three or more after the comma before it, an operand after a binary
  // operator of three or more operands, or one after an operator that the
  // style breaks before but that stayed on its line. Breaks then come at
  // the list's commas and the expression's operators instead.
  uint32_t SealEnd = 0;
  // A break before it continues a further ContinuationIndentWidth right of
  // where its scope continues (a parameter's name after a long type).
  bool IndentFurther = false;
  // A string literal after another: broken before, its list breaks at every
  // later comma.
  bool StringContinuation = false;
  // The first of adjacent string literals, after '(', '=' or 'return': the
  // sequence may only span lines if it starts one.
  bool MultilineStringStart = false;
  // '.' or '->' after a call: a chain breaks before every link or none.
  bool ChainLink = false;
  // '.' or '->' after a subscript: broken before, it goes where a chain's
  // link would, though it does not make a chain.
  bool SubscriptLink = false;
  // The chain's last link: a break inside its call may follow it.
  bool LastLink = false;
  bool CtorInitColon = false;
  // The first base after a class's ':', on the colon's line: the bases
  // after it continue under it.
  bool FirstBase = false;
  // After an initialiser colon that ends its line (AfterColon): a break
  // before it indents the initialisers.
  bool CtorInitStart = false;
  // A comma between initialisers that starts a line under the colon
  // (BeforeComma).
  bool CtorInitComma = false;
  // The first operand of an expression after 'return', an assignment or a
  // comma: a break at one of its binary operators continues under it.
  bool OperandStart = false;
  // That operand follows 'return': a call chain it starts breaks a
  // continuation indent right of the statement, as a builder chain reads.
  bool AfterReturn = false;
  // The first token of a for statement's clause after its ';': an
  // assignment broken in the clause before no longer holds.
  bool ClauseStart = false;
  // Or an assignment: literals continuing it line up under it.
  bool AfterAssignment = false;
  // ... after a comma: the breaks continue further right, so that the
  // operands stand apart from the list's other elements.
  bool OperandAfterComma = false;
  // For openers: the scope holds several elements (a comma directly
  // inside), so that its first element's operands continue further right
  // as well.
  bool SeveralElements = false;
  // A break before it continues under the operand that its binary
  // expression starts with (when the style aligns operands).
  bool AtOperand = false;
  // That operator compares: an operand spanning lines before it does not
  // make it break.
  bool AtComparison = false;
  // How tightly that operator binds (binaryPenalty: higher is tighter).
  uint8_t OperatorLevel = 0;
  // A break before it is a break at an assignment: worth taking only when
  // the rest then fits, so later breaks of the line cost more.
  bool AtAssignment = false;
  // The '?' of a conditional operator and its ':'. Broken before (where
  // the style breaks there), the '?' goes a step right of the condition and
  // the ':' under the '?'; a broken '?' breaks its ':' too.
  bool TernaryQuestion = false;
  bool TernaryColon = false;
  // An operator that starts its line when broken before (a binary or an
  // assignment operator, or a conditional's '?' or ':'): the blocks of
  // that line are indented from the operand after it.
  bool LeadsOperand = false;
  // The name after a qualified name's '::': broken before only where the
  // operand it belongs to starts a line, not after an operator kept on its
  // line.
  bool NameContinuation = false;
  // The name a statement declares after its type: once the type spans
  // lines, the name starts a line of its own.
  bool StatementName = false;
  // With the bases broken before their ':' (BeforeColon), that ':', and
  // each base after a comma, which then starts a line too.
  // The type after a leading typedef: broken before, it starts a line
  // without spanning lines, so the name may stay after it.
  bool TypedefType = false;
  bool BaseColon = false;
  bool BaseAfterComma = false;
  // A stream's '<<': broken, it goes under the first '<<' of its scope.
  bool StreamShift = false;
  // A closing brace that stands on its own line, under its list's line.
  bool CloseOnOwnLine = false;
  // A '(' whose contents, unless they fit on the rest of its line, start
  // the next line; and a ')' that then starts a line of its own, under the
  // line of its '('.
  bool BreakAfterOpener = false;
  bool BlockIndentCloser = false;
  // An unaligned '(' of a call or declaration: a break right after it is
  // cheap, and every later break inside it dear, so that its list moves to
  // the next line only when it then fits there.
  bool FitsAfterOpener = false;
  // For a braced list's '{' that would read as a table (six elements or
  // more, outermost on its line): the narrowest layout of its elements in
  // two or more aligned columns, or UINT16_MAX when there is none. When the
  // first element starts where even that does not fit, the elements go one
  // per line. 0: not such a list.
  uint16_t ColumnsWidth = 0;
  // Where such a list's first element would start on the line of its '{'
  // (ColumnsAt) and at the start of the next line (ColumnsNextAt), and how
  // many columns its elements then take (0: none of two or more fits).
  uint16_t ColumnsAt = 0;
  uint16_t ColumnsNextAt = 0;
  uint8_t Columns = 0;
  uint8_t ColumnsNext = 0;
  // For the first token of each later element of such a list, per start:
  // whether it starts a row, and the spaces added before it so that it
  // lines up with its column.
  bool RowStart = false;
  bool RowStartNext = false;
  uint8_t ColumnPad = 0;
  uint8_t ColumnPadNext = 0;
  // A line comment after code, which may be aligned with its neighbours.
  bool TrailingComment = false;
  // A line comment that continues the trailing comment before it: it
  // starts a line under that comment.
  bool ContinuesComment = false;
  // A lambda's '[' that the lines of its body are indented from: each
  // column its output line starts right of the line's indent costs, since
  // the body moves right with it. Set by the caller.
  bool BodyAnchor = false;
};

std::vector<LayoutToken> layoutLine(std::string_view code,
                                    const std::vector<Token>& tokens,
                                    const Structure& structure,
                                    const LogicalLine& line,
                                    const FormatStyle& style);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_LAYOUT_H
