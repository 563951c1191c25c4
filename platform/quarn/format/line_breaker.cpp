#include "platform/quarn/format/line_breaker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/quarn/format/structure.h"
#include "platform/voln/hashing.h"

namespace quarn::format {

namespace {

constexpr uint32_t kBreakCost = 10;
constexpr uint32_t kExcessCost = 1000;
constexpr size_t kSearchBudget = 50000;
// Past kSearchBudget the search goes on with states told apart by token and
// column alone, as far as this.
constexpr size_t kCoarseBudget = 4 * kSearchBudget;
// What each break costs more once the line broke at an assignment: the
// right-hand side is then expected to fit on the next line.
constexpr uint32_t kBreakAfterAssignmentCost = 40;
// Likewise once a list broke right after an unaligned '(': that break is
// worth taking for a list that then fits on the next line, and costs more
// than one at a comma otherwise.
constexpr uint32_t kBreakAfterOpenerCost = 20;
// How many enclosing scopes a break inside a one-per-line list is checked
// against, so that a break costs no more than that however deep it lies.
constexpr int kListDepth = 16;

// A bracket scope on the way through the line. Frames are immutable, shared
// between search states, and interned: equal frames have one id, so states
// compare their scope stacks by id.
struct Frame {
  uint32_t Parent = 0;
  uint32_t Indent = 0;  // where a break inside the scope continues
  uint32_t CloseIndent = 0;  // where its closer goes on a line of its own
  // Where the scope's current expression started (0: not known), for
  // breaks inside a binary expression.
  uint32_t Operand = 0;
  uint32_t Shift = 0;  // where the scope's first stream '<<' went (0: none)
  // Where the scope's last conditional '?' went (0: none), which its ':'
  // lines up under.
  uint32_t Question = 0;
  // Where the scope's current argument or operand started, if not at the
  // start of its line (0: it did, or none did): a scope opened inside it
  // continues a step right of there, so that the lines it breaks into read
  // as that argument's rather than as the enclosing call's.
  uint32_t LastSpace = 0;
  // The scope's current operand may not break inside before this layout
  // index (0: it may), nor may the scopes opened inside it.
  uint32_t SealEnd = 0;
  // How tightly the loosest binary operator of the current expression that
  // stayed on its line binds (0: none did). A break at a tighter one would
  // split that operator's operand while the operator holds it on the line.
  uint8_t KeptLevel = 0;
  // The loosest binary operator of the current expression so far, kept or
  // broken at, and where its current operand starts: a break at a tighter
  // operator goes a step right of there, so that the nested expression
  // reads as one operand.
  uint8_t SeenLevel = 0;
  uint32_t LevelStart = 0;
  // One bit each, so that frames compare and hash cheaply.
  bool First : 1 = false;   // the token after the opener is still to come
  bool NoBreak : 1 = false;
  bool AfterAssignmentBreak : 1 = false;  // the line broke at an assignment
  bool AfterOpenerBreak : 1 = false;  // and after an unaligned '(' around it
  // A braced list laid out in aligned columns, as its first element started
  // on the line of its '{' (1) or on the next (2): each later element starts
  // a row or lines up with its column, and nothing else inside it breaks.
  unsigned ColumnMode : 2 = 0;
  // A list kept on one line or broken at every comma: whether a comma was
  // passed without a break, and whether the list broke anywhere but right
  // after its opener (or, strict, there too).
  bool OnePerLine : 1 = false;
  bool PassedComma : 1 = false;
  bool Broken : 1 = false;
  bool Strict : 1 = false;  // a strict one-per-line list broken after its opener
  // Adjacent string literals whose first did not start a line: they must
  // stay on it.
  bool StringsOnOneLine : 1 = false;
  // A call chain of the current expression: a link kept on its line, or
  // one broken before.
  bool PassedLink : 1 = false;
  bool BrokeLink : 1 = false;
  // A binary operator of the current expression kept on its line, and a
  // break inside one of its operands: once an operand spans lines, the
  // operators around it break too.
  bool PassedOperator : 1 = false;
  bool OperandBroken : 1 = false;
  // Some enclosing scope kept a comma, a link or an operator on its line,
  // so a break here must ask them; most breaks need not.
  bool Guarded : 1 = false;
  bool BrokeAtOpener : 1 = false;  // the first token started a line
  // The current expression follows a comma: its operands continue a
  // ContinuationIndentWidth right of its start, as an argument's do.
  bool OperandAfterComma : 1 = false;
  // An element broken at one of its operators: the next comma breaks.
  bool ElementBroken : 1 = false;
  bool QuestionBroke : 1 = false;  // that '?' started a line
  // The current expression follows 'return': its chain's links continue
  // from the statement, not from the expression.
  bool ReturnChain : 1 = false;
  // An OpenerBreaksFirst list whose first element stayed on the opener's
  // line: it breaks at none of its commas.
  bool KeptOpener : 1 = false;
  // A line broke somewhere inside the scope.
  bool BrokeInside : 1 = false;
  // The current expression is an assignment's right-hand side.
  bool AssignedOperand : 1 = false;

  bool operator==(const Frame&) const = default;
};
// OpenScopes carries frames to another line as their bytes.
static_assert(std::is_trivially_copyable_v<Frame>);

struct State {
  uint32_t Next = 0;  // layout index of the next token to place
  uint32_t Column = 0;
  uint32_t LineStart = 0;
  uint32_t FrameId = 0;
  uint32_t Penalty = 0;
  // The scope the last token closed had a line break inside: a call chain
  // goes on with a break before its next link.
  bool CallBroke = false;
  // The ':' before a class's bases started a line: every base does.
  bool BasesBroke = false;
  // The only break so far came before a typedef's type.
  bool OnlyTypedefBroke = false;
};

struct Node {
  State S;
  uint32_t Parent = UINT32_MAX;
  uint32_t Start = 0;  // column the placed token starts at
  bool Broke = false;
  uint16_t Lines = 0;  // the breaks so far (as many as fit)
};

// A queue entry's order: the penalty, then, among equal penalties, fewer
// lines, then the order of arrival.
uint64_t orderOf(const Node& node, uint32_t seq) {
  constexpr uint32_t kMaxLines = (1u << 12) - 1;
  constexpr uint32_t kMaxSeq = (1u << 20) - 1;
  return (static_cast<uint64_t>(node.S.Penalty) << 32) |
         (static_cast<uint64_t>(std::min<uint32_t>(node.Lines, kMaxLines)) << 20) |
         std::min(seq, kMaxSeq);
}

struct FrameHash {
  size_t operator()(const Frame& f) const {
    uint64_t a = (static_cast<uint64_t>(f.Parent) << 32) |
                 (f.Indent ^ (static_cast<uint64_t>(f.Shift) << 16));
    uint64_t b = (static_cast<uint64_t>(f.Operand) << 34) |
                 (static_cast<uint64_t>(f.CloseIndent) << 2) |
                 (f.First ? 2u : 0u) | (f.NoBreak ? 1u : 0u) |
                 (f.AfterAssignmentBreak ? 1ull << 33 : 0u) |
                 (f.OnePerLine ? 1ull << 32 : 0u) |
                 (f.PassedComma ? 1ull << 31 : 0u) |
                 (f.Broken ? 1ull << 30 : 0u) | (f.Strict ? 1ull << 29 : 0u) |
                 (f.StringsOnOneLine ? 1ull << 28 : 0u) |
                 (f.PassedLink ? 1ull << 27 : 0u) | (f.BrokeLink ? 1ull << 26 : 0u) |
                 (f.PassedOperator ? 1ull << 25 : 0u) |
                 (f.OperandBroken ? 1ull << 24 : 0u) |
                 (f.Guarded ? 1ull << 23 : 0u) |
                 (f.BrokeAtOpener ? 1ull << 22 : 0u) |
                 (f.OperandAfterComma ? 1ull << 21 : 0u) |
                 (f.QuestionBroke ? 1ull << 20 : 0u) |
                 (f.AfterOpenerBreak ? 1ull << 19 : 0u) |
                 (f.ReturnChain ? 1ull << 18 : 0u) |
                 (f.KeptOpener ? 1ull << 17 : 0u) |
                 (f.BrokeInside ? 1ull << 16 : 0u) |
                 (f.AssignedOperand ? 1ull << 15 : 0u) |
                 (f.ElementBroken ? 1ull << 12 : 0u) |
                 (static_cast<uint64_t>(f.ColumnMode) << 13) |
                 (static_cast<uint64_t>(f.Question) << 48);
    a ^= static_cast<uint64_t>(f.LastSpace) << 8;
    a ^= static_cast<uint64_t>(f.SealEnd) << 40;
    a ^= static_cast<uint64_t>(f.KeptLevel) << 56;
    a ^= (static_cast<uint64_t>(f.SeenLevel) << 48) ^
         (static_cast<uint64_t>(f.LevelStart) << 20);
    return static_cast<size_t>(voln::hashCombine(a, b));
  }
};

// What decides a search state's future: the next token, the columns, and
// the scope stack. Compared exactly, so distinct states never merge.
struct StateKey {
  uint64_t Position = 0;  // Next << 32 | Column
  uint64_t Scope = 0;     // LineStart << 32 | FrameId
  bool operator==(const StateKey&) const = default;
};

uint64_t hashOf(const StateKey& k) {
  return voln::hashCombine(k.Position, k.Scope);
}

// Open addressing with linear probing: the search inserts a key per state
// it expands, and a node allocation each time would dominate.
class SeenStates {
 public:
  // Over `slots`, whose storage it keeps until handed back with release.
  // Sized as the last table was, within bounds, since lines of a file search
  // alike and growing costs a rehash each time.
  explicit SeenStates(std::vector<StateKey>&& slots) : slots_(std::move(slots)) {
    slots_.assign(std::clamp(slots_.size(), kInitial, kKeptSize), kEmpty);
  }
  SeenStates() : SeenStates(std::vector<StateKey>{}) {}
  std::vector<StateKey> release() { return std::move(slots_); }
  // False when `key` was there already.
  bool insert(const StateKey& key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    if (!place(key, &slots_)) return false;
    ++count_;
    return true;
  }

 private:
  static constexpr size_t kInitial = 64;
  static constexpr size_t kKeptSize = 2048;
  static constexpr StateKey kEmpty{UINT64_MAX, UINT64_MAX};
  static bool place(const StateKey& key, std::vector<StateKey>* slots) {
    size_t mask = slots->size() - 1;
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
      StateKey& slot = (*slots)[i];
      if (slot == key) return false;
      if (slot == kEmpty) {
        slot = key;
        return true;
      }
    }
  }
  void grow() {
    std::vector<StateKey> bigger(slots_.size() * 2, kEmpty);
    for (const StateKey& k : slots_) {
      if (!(k == kEmpty)) place(k, &bigger);
    }
    slots_.swap(bigger);
  }
  std::vector<StateKey> slots_;
  size_t count_ = 0;
};

using Entry = std::pair<uint64_t, uint32_t>;  // a queue entry: (orderOf, node)

// What a search allocates, kept per thread so that each line does not
// allocate it afresh.
constexpr size_t kKeptScratch = 1 << 14;  // nodes
struct SearchScratch {
  std::vector<Node> Nodes;
  std::vector<Entry> Queue;
  std::vector<StateKey> Seen;
  // A breaker's interned frames and their table, lent to one at a time.
  std::vector<Frame> Frames;
  std::vector<uint32_t> FrameSlots;
  bool FramesLent = false;
};

SearchScratch& searchScratch() {
  thread_local SearchScratch scratch;
  return scratch;
}

class Breaker {
 public:
  Breaker(const std::vector<LayoutToken>& layout, unsigned indent,
          const FormatStyle& style,
          const OpenScopes* resume = nullptr)
      : layout_(layout), indent_(indent), style_(style),
        limit_(style.ColumnLimit == 0 ? UINT32_MAX / 4 : style.ColumnLimit),
        continuation_(indent + style.ContinuationIndentWidth),
        maxIndent_(std::max(continuation_ + kIndentReachPastLimit,
                            deepestIndent(style))),
        packing_(!style.BinPackParameters || !style.BinPackArguments ||
                 style.PackConstructorInitializers !=
                     FormatStyle::PackConstructorInitializersStyle::BinPack),
        limited_(style.ColumnLimit != 0),
        operandsLead_(style.BreakBeforeBinaryOperators ==
                      FormatStyle::BinaryOperatorBreakingStyle::All) {
    // PenaltyExcessCharacter weighs a column against breaks as style files
    // do (a break there costing about five fourths of one here), up to
    // this breaker's own weight, which no break outweighs.
    excessCost_ = static_cast<uint32_t>(
        std::min<uint64_t>(kExcessCost, uint64_t{style.PenaltyExcessCharacter} * 4 / 5));
    measureOpenerScopes();
    // Only a constructor's initialiser colon asks how wide the rest is.
    bool initialisers = false;
    for (const LayoutToken& t : layout) initialisers |= t.CtorInitColon;
    if (initialisers) restWidth_.assign(layout.size(), 0);
    for (size_t k = initialisers ? layout.size() : 0; k-- > 0;) {
      uint64_t w = layout[k].FirstWidth;
      if (k + 1 < layout.size() && !layout[k + 1].MustBreak &&
          !layout[k + 1].TrailingComment && !layout[k].MultiLine)
        w += layout[k + 1].Spaces + uint64_t{restWidth_[k + 1]};
      restWidth_[k] = static_cast<uint32_t>(std::min<uint64_t>(w, UINT32_MAX / 4));
    }
    Frame root;
    root.Indent = continuation_;
    SearchScratch& scratch = searchScratch();
    if (!scratch.FramesLent) {
      scratch.FramesLent = true;
      borrowed_ = true;
      frames_ = std::move(scratch.Frames);
      frames_.clear();
      frameSlots_ = std::move(scratch.FrameSlots);
    }
    frameSlots_.assign(std::clamp<size_t>(frameSlots_.size(), 64, 1024),
                       UINT32_MAX);
    if (resume && !resume->State.empty() &&
        resume->State.size() % sizeof(Frame) == 0) {
      // The outermost scope stands in for the root, the others nest in it.
      for (size_t at = 0; at < resume->State.size(); at += sizeof(Frame)) {
        Frame f;
        std::memcpy(&f, resume->State.data() + at, sizeof(Frame));
        f.Parent = startFrame_;
        startFrame_ = newFrame(f);
      }
    } else {
      newFrame(root);
    }
  }

  ~Breaker() {
    if (!borrowed_) return;
    SearchScratch& scratch = searchScratch();
    scratch.FramesLent = false;
    if (frames_.capacity() > kKeptScratch) return;
    scratch.Frames = std::move(frames_);
    scratch.FrameSlots = std::move(frameSlots_);
  }
  Breaker(const Breaker&) = delete;
  Breaker& operator=(const Breaker&) = delete;

  // Per token: whether it starts a new line, and its column.
  void solve(std::vector<bool>* broke, std::vector<uint32_t>* start);
  // The scopes open after the line that solve placed, outermost first.
  OpenScopes openScopes() const {
    std::vector<uint32_t> ids;
    for (uint32_t id = endFrame_;; id = frames_[id].Parent) {
      ids.push_back(id);
      if (id == 0) break;
    }
    OpenScopes open;
    open.State.resize(ids.size() * sizeof(Frame));
    unsigned char* to = open.State.data();
    for (size_t k = ids.size(); k-- > 0; to += sizeof(Frame))
      std::memcpy(to, &frames_[ids[k]], sizeof(Frame));
    return open;
  }

 private:
  // The id of the frame equal to `f`, added if there is none.
  uint32_t newFrame(const Frame& f) {
    if (frames_.size() * 2 >= frameSlots_.size()) growFrameSlots();
    size_t mask = frameSlots_.size() - 1;
    for (size_t i = FrameHash()(f) & mask;; i = (i + 1) & mask) {
      uint32_t id = frameSlots_[i];
      if (id == UINT32_MAX) {
        frameSlots_[i] = static_cast<uint32_t>(frames_.size());
        frames_.push_back(f);
        return frameSlots_[i];
      }
      if (frames_[id] == f) return id;
    }
  }
  void growFrameSlots() {
    std::vector<uint32_t> bigger(frameSlots_.size() * 2, UINT32_MAX);
    size_t mask = bigger.size() - 1;
    for (uint32_t id = 0; id < frames_.size(); ++id) {
      size_t i = FrameHash()(frames_[id]) & mask;
      while (bigger[i] != UINT32_MAX) i = (i + 1) & mask;
      bigger[i] = id;
    }
    frameSlots_.swap(bigger);
  }
  // Each level of brackets moves the lines broken inside it right, by the
  // continuation indentation or to where its first token was aligned, so
  // without a bound the output would grow with the square of the nesting.
  // A scope that would continue past the bound continues at the line's
  // continuation indentation instead; only layouts that already run far
  // past the column limit get there.
  // scopeWidth_ for each BreakAfterOpener '(': its contents up to and with
  // its ')', and what follows that cannot be broken before (",", ";").
  void measureOpenerScopes() {
    bool any = false;
    for (const LayoutToken& t : layout_) any |= t.BreakAfterOpener;
    if (!any) return;
    const size_t n = layout_.size();
    constexpr uint64_t kFar = UINT32_MAX / 4;
    auto widthOf = [&](size_t k) -> uint64_t {
      const LayoutToken& t = layout_[k];
      return t.MustBreak || t.MultiLine ? kFar : uint64_t{t.Spaces} + t.FirstWidth;
    };
    std::vector<uint64_t> tail(n + 1, 0);  // unbreakable run from k on
    for (size_t k = n; k-- > 0;) {
      const LayoutToken& t = layout_[k];
      tail[k] = t.CanBreak || t.MustBreak
                    ? 0
                    : std::min(kFar, widthOf(k) + tail[k + 1]);
    }
    scopeWidth_.assign(n + 1, 0);
    std::vector<size_t> open;  // the openers still open, innermost last
    std::vector<uint64_t> width(n, 0);
    for (size_t k = 0; k < n; ++k) {
      const LayoutToken& t = layout_[k];
      if (!open.empty()) {
        size_t inner = open.back();
        uint64_t w = widthOf(k);
        // The first token's spaces are the caller's to add.
        if (k == inner + 1 && w != kFar) w -= t.Spaces;
        width[inner] = std::min(kFar, width[inner] + w);
      }
      if (t.Scope < 0) {
        for (int c = t.Scope; c < 0 && !open.empty(); ++c) {
          size_t done = open.back();
          open.pop_back();
          if (layout_[done].BreakAfterOpener)
            scopeWidth_[done + 1] = static_cast<uint32_t>(
                std::min(kFar, width[done] + tail[k + 1]));
          if (!open.empty())
            width[open.back()] = std::min(kFar, width[open.back()] + width[done]);
        }
      } else if (t.Scope > 0) {
        open.push_back(k);
      }
    }
  }
  uint32_t bounded(uint32_t column) const {
    return column <= maxIndent_ ? column : continuation_;
  }
  bool mayBreak(const State& s) const {
    const LayoutToken& t = layout_[s.Next];
    return t.MustBreak || (t.CanBreak && !frames_[s.FrameId].NoBreak);
  }
  // Whether the lists around token s.Next allow the choice: a list broken
  // inside an element breaks at every later comma, as does a one-per-line
  // list broken anywhere, and a one-per-line list that kept a comma on its
  // line breaks nowhere inside.
  bool listAllows(const State& s, bool brk) const {
    const LayoutToken& t = layout_[s.Next];
    if (t.MustBreak) {
      // A forced break at a comma of a one-per-line list (a comment that
      // starts a line there) needs every comma before it broken too.
      const Frame& f = frames_[s.FrameId];
      return !(t.AfterComma && f.OnePerLine && f.PassedComma && !f.Broken);
    }
    // The initialisers start a line of their own with their colon unless
    // the rest of the line fits.
    // After the colon (AfterColon), likewise.
    if (t.CtorInitStart && !brk && mayBreak(s) && limited_ &&
        s.Column + t.Spaces + restWidth_[s.Next] > limit_)
      return false;
    if (t.CtorInitColon && !brk && mayBreak(s) &&
        (s.Column + t.Spaces + restWidth_[s.Next] > limit_ ||
         style_.PackConstructorInitializers ==
             FormatStyle::PackConstructorInitializersStyle::Never))
      return false;
    const Frame& f = frames_[s.FrameId];
    if (f.ColumnMode != 0 && !f.First) {
      if (!t.AfterComma) return !brk;
      return brk == (f.ColumnMode == 1 ? t.RowStart : t.RowStartNext);
    }
    // A '(' whose contents do not fit on the rest of its line breaks after
    // itself; its ')' then starts a line (BlockIndent), else never does.
    if (!brk && f.First && s.Next > 0 && layout_[s.Next - 1].BreakAfterOpener &&
        limited_ && mayBreak(s) &&
        s.Column + t.Spaces + scopeWidth_[s.Next] > limit_)
      return false;
    if (!brk && t.StatementName && s.LineStart != indent_ &&
        !s.OnlyTypedefBroke && limited_ && mayBreak(s))
      return false;
    // Adjacent literals broken once go one per line; kept once, they stay
    // together (breaks that a literal's newline forces aside).
    if (t.StringContinuation && layout_[s.Next - 1].StringContinuation &&
        !layout_[s.Next - 1].MustBreak && !layout_[s.Next - 1].MultiLine &&
        limited_ && mayBreak(s)) {
      bool before = s.Column == s.LineStart + layout_[s.Next - 1].FirstWidth;
      if (brk != before) return false;
    }
    if (t.BlockIndentCloser) {
      if (brk) return f.BrokeAtOpener;
      if (f.BrokeAtOpener && mayBreak(s)) return false;
    }
    if (t.BaseAfterComma && !brk && s.BasesBroke && mayBreak(s)) return false;
    // A for clause broken at its assignment leaves the next clause a line
    // of its own.
    if (t.ClauseStart && !brk && f.AfterAssignmentBreak && limited_ &&
        mayBreak(s))
      return false;
    if (t.ChainLink && (brk ? f.PassedLink : f.BrokeLink)) return false;
    // After a call broken inside, the chain breaks before its next link.
    if (t.ChainLink && !brk && s.CallBroke && limited_ && mayBreak(s))
      return false;
    if (brk && s.Next < f.SealEnd && !t.CloseOnOwnLine) return false;
    if (t.TernaryColon && !brk && f.QuestionBroke && limited_ && mayBreak(s))
      return false;
    if (!brk) {
      if (((t.AtOperand && !t.AtComparison) || t.ChainLink ||
           t.StreamShift) &&
          f.OperandBroken && limited_ && mayBreak(s))
        return false;
      // (A token that cannot break, as after a comma that broke before
      // itself, is no dead end.)
      return !(t.AfterComma && (f.Broken || f.Strict || f.ElementBroken) &&
               mayBreak(s));
    }
    if (t.AtOperand && t.OperatorLevel > f.KeptLevel && f.KeptLevel > 0)
      return false;
    if (t.StringContinuation && f.StringsOnOneLine) return false;
    if (t.NameContinuation && f.PassedOperator) return false;
    if (t.AfterComma && f.KeptOpener) return false;
    // A break inside an operand or a chain's call once an operator or a
    // link of the enclosing expression stayed on its line would leave the
    // rest hanging.
    if (f.OnePerLine && f.PassedComma && !f.Broken) return false;
    if (!f.Guarded || (f.Broken && f.OperandBroken)) return true;
    uint32_t id = f.Parent;
    for (int depth = 1; id != 0 && depth < kListDepth; ++depth) {
      const Frame& g = frames_[id];
      if (g.Broken && g.OperandBroken) break;
      if (g.OnePerLine && g.PassedComma && !g.Broken) return false;
      if (!g.OperandBroken && (g.PassedLink || g.PassedOperator)) return false;
      id = g.Parent;
    }
    return true;
  }
  // Frame `id` after a break inside it (`self`, which only a one-per-line
  // list takes note of) or inside a scope it encloses: it and the scopes
  // around it marked broken, up to the first that already is (whose own
  // enclosing scopes then are).
  uint32_t markBroken(uint32_t id, bool self, int depth = 0) {
    if (id == 0 || depth >= kListDepth) return id;
    Frame copy = frames_[id];
    if (copy.Broken && copy.OperandBroken) return id;
    bool broken = copy.Broken || !self || copy.OnePerLine;
    bool operand = copy.OperandBroken || !self;
    uint32_t parent = markBroken(copy.Parent, false, depth + 1);
    if (parent == copy.Parent && broken == copy.Broken &&
        operand == copy.OperandBroken)
      return id;
    copy.Parent = parent;
    copy.Broken = broken;
    copy.OperandBroken = operand;
    return newFrame(copy);
  }
  // Places token s.Next, broken or not; returns the new state.
  State place(const State& s, bool brk, uint32_t* startCol);
  // The steps of place.
  uint32_t startColumn(const State& s, bool brk) const;
  State advance(const State& s, bool brk, uint32_t col) const;
  Frame scopeAfter(const State& s, bool brk, uint32_t col);
  void enterScope(Frame& cur, const State& s, bool brk, uint32_t col);
  // Reports to closedBroken whether the last scope it closed broke inside.
  uint32_t enterOrLeave(uint32_t f, const LayoutToken& t, uint32_t lineStart,
                        uint32_t position, bool* closedBroken);
  void greedy(std::vector<bool>* broke, std::vector<uint32_t>* start);
  // Places the line with no break when that costs nothing; false if not.
  bool unbroken(const State& first, std::vector<bool>* broke,
                std::vector<uint32_t>* start);

  const std::vector<LayoutToken>& layout_;
  unsigned indent_;
  const FormatStyle& style_;
  uint32_t limit_;
  uint32_t excessCost_ = kExcessCost;  // of each column past the limit
  uint32_t continuation_;  // where the root scope continues
  uint32_t maxIndent_;

  bool packing_;  // some lists (or initialisers) are one per line
  // There is a column limit: without one the line keeps its own breaks and
  // none is added for the sake of others.
  bool limited_;
  // By token: the width from it to the line's end (or its next forced
  // break, or trailing comment) when nothing breaks.
  std::vector<uint32_t> restWidth_;
  // By token after a BreakAfterOpener '(': the width from it to the ')'
  // when nothing breaks (far past any limit when something must).
  std::vector<uint32_t> scopeWidth_;
  std::vector<Frame> frames_;
  std::vector<uint32_t> frameSlots_;  // open addressing over frames_ ids
  bool borrowed_ = false;  // frames_ and frameSlots_ are the thread's scratch
  // The style breaks before assignments as before other binary operators.
  bool operandsLead_ = false;
  uint32_t startFrame_ = 0;  // the scope the line starts in
  uint32_t endFrame_ = 0;    // and the one solve left it in
};

// The column token s.Next starts at: after the one before, or where a
// break puts it.
uint32_t Breaker::startColumn(const State& s, bool brk) const {
  const LayoutToken& t = layout_[s.Next];
  uint32_t col;
  if (!brk) {
    col = s.Column + t.Spaces;
    const Frame& fr = frames_[s.FrameId];
    if (fr.ColumnMode != 0 && t.AfterComma && !fr.First)
      col += fr.ColumnMode == 1 ? t.ColumnPad : t.ColumnPadNext;
  } else if (t.BreakToIndent) {
    col = indent_;
  } else if (t.ContinuesComment && s.Next > 0 &&
             !layout_[s.Next - 1].MultiLine &&
             s.Column >= layout_[s.Next - 1].FirstWidth) {
    col = s.Column - layout_[s.Next - 1].FirstWidth;
  } else if (t.CloseOnOwnLine || t.BlockIndentCloser) {
    col = frames_[s.FrameId].CloseIndent;
  } else if (t.CtorInitColon || t.CtorInitStart) {
    col = bounded(indent_ + style_.ConstructorInitializerIndentWidth);
  } else if (t.CtorInitComma) {
    col = frames_[s.FrameId].Indent >= 2 ? frames_[s.FrameId].Indent - 2 : 0;
  } else if (t.ChainLink || t.SubscriptLink) {
    // Under the expression the chain belongs to, one level in.
    const Frame& fr = frames_[s.FrameId];
    col = fr.Operand != 0 && !fr.ReturnChain
              ? bounded(fr.Operand + style_.ContinuationIndentWidth)
              : fr.Indent;
  } else if (t.StringContinuation && frames_[s.FrameId].AssignedOperand &&
             frames_[s.FrameId].Operand != 0 &&
             style_.AlignOperands !=
                 FormatStyle::OperandAlignmentStyle::DontAlign) {
    // The literals of a right-hand side line up at its start.
    col = frames_[s.FrameId].Operand;
  } else if (t.StringContinuation && !layout_[s.Next - 1].MultiLine &&
             s.Column >= layout_[s.Next - 1].FirstWidth) {
    // Under the literal before, and so under the sequence's first.
    col = bounded(s.Column - layout_[s.Next - 1].FirstWidth);
  } else if (t.StreamShift && frames_[s.FrameId].Shift != 0) {
    col = frames_[s.FrameId].Shift;
  } else if (t.TernaryColon && frames_[s.FrameId].Question != 0) {
    col = frames_[s.FrameId].Question;
  } else if (t.TernaryQuestion && frames_[s.FrameId].Operand != 0 &&
             style_.AlignOperands !=
                 FormatStyle::OperandAlignmentStyle::DontAlign) {
    // A step right of the condition, which it then reads as belonging to.
    col = bounded(frames_[s.FrameId].Operand + style_.ContinuationIndentWidth);
  } else if (t.AtOperand && frames_[s.FrameId].Operand != 0 &&
             style_.AlignOperands !=
                 FormatStyle::OperandAlignmentStyle::DontAlign) {
    const Frame& fr = frames_[s.FrameId];
    col = fr.OperandAfterComma
              ? bounded(fr.Operand + style_.ContinuationIndentWidth)
              : fr.Operand;
    // Inside an operand of a looser operator: a step right of it.
    if (t.OperatorLevel > fr.SeenLevel && fr.SeenLevel > 0 &&
        fr.LevelStart != 0)
      col = bounded(std::max(col, fr.LevelStart) +
                    style_.ContinuationIndentWidth);
    // A line that starts with the operator puts it left of the operands,
    // which then line up after it.
    if (style_.AlignOperands ==
            FormatStyle::OperandAlignmentStyle::AlignAfterOperator &&
        style_.BreakBeforeBinaryOperators !=
            FormatStyle::BinaryOperatorBreakingStyle::None &&
        col >= indent_ + t.FirstWidth + 1)
      col -= t.FirstWidth + 1;
  } else if (t.AtAssignment) {
    // A step right of the line the assignment's left side stands on, or
    // inside brackets of where its element (a default argument, a
    // designated initialiser) started, which it then reads as belonging to.
    col = bounded(std::max(s.LineStart, frames_[s.FrameId].Operand) +
                  style_.ContinuationIndentWidth);
  } else if (t.StatementName && s.OnlyTypedefBroke) {
    // A step right of the typedef's type, which it continues.
    col = bounded(s.LineStart + style_.ContinuationIndentWidth);
  } else {
    col = frames_[s.FrameId].Indent;
    if (t.IndentFurther) col = bounded(col + style_.ContinuationIndentWidth);
  }
  return col;
}

// The state after the token: its line and column, and what placing it
// there costs.
State Breaker::advance(const State& s, bool brk, uint32_t col) const {
  const LayoutToken& t = layout_[s.Next];
  State n = s;
  n.Next = s.Next + 1;
  if (brk) {
    n.LineStart = col;
    // A chain broken before one link breaks before the rest at no extra
    // cost beyond the lines.
    bool forced = t.ChainLink && frames_[s.FrameId].BrokeLink;
    n.Penalty += kBreakCost + (forced ? 0 : t.Penalty);
    // The elements of a one-per-line list break alike wherever the list
    // starts, and breaks after line comments anywhere: only breaks by
    // choice make a right-hand side not fit.
    const Frame& f = frames_[s.FrameId];
    // Where assignments break like other operators, the right-hand side's
    // own operators may start lines too, at a smaller cost.
    if (f.AfterAssignmentBreak && !t.FixedBreak && !t.ClauseStart &&
        !(t.AfterComma && f.OnePerLine))
      n.Penalty += t.AtOperand && operandsLead_ ? kBreakAfterAssignmentCost / 4
                                                : kBreakAfterAssignmentCost;
    if (frames_[s.FrameId].AfterOpenerBreak) n.Penalty += kBreakAfterOpenerCost;
  }
  if (t.BodyAnchor && n.LineStart > indent_) n.Penalty += n.LineStart - indent_;
  uint32_t firstEnd = col + t.FirstWidth;
  // A trailing comment past the limit is no reason to break the code before
  // it, which would not shorten the comment.
  if (firstEnd > limit_ && !t.TrailingComment) {
    uint32_t from = col > limit_ ? col : limit_;
    n.Penalty += (firstEnd - from) * excessCost_;
  }
  n.Column = t.MultiLine ? t.LastWidth : firstEnd;
  return n;
}

// The scope's first token, right after its opener, in `cur`: where the
// scope's lines go and how its list is laid out.
void Breaker::enterScope(Frame& cur, const State& s, bool brk, uint32_t col) {
  cur.First = false;
  if (!brk && style_.AlignAfterOpenBracket && col <= maxIndent_)
    cur.Indent = col;
  cur.Operand = col <= maxIndent_ ? col : 0;
  cur.OperandAfterComma = s.Next > 0 && layout_[s.Next - 1].SeveralElements;
  // A strict list broken after its opener has one element per line.
  if (!brk) cur.Strict = false;
  if (brk) cur.Parent = markBroken(cur.Parent, false);
  // Only where BlockIndent asks, so that other frames stay shared.
  cur.BrokeAtOpener =
      brk && s.Next > 0 && layout_[s.Next - 1].BreakAfterOpener;
  if (brk && s.Next > 0 && layout_[s.Next - 1].FitsAfterOpener)
    cur.AfterOpenerBreak = true;
  cur.KeptOpener = !brk && s.Next > 0 && layout_[s.Next - 1].OpenerBreaksFirst;
  // A table-like braced list that no column layout fits from here.
  if (s.Next > 0 && layout_[s.Next - 1].ColumnsWidth != 0 && limited_ &&
      (col >= limit_ || limit_ - col < layout_[s.Next - 1].ColumnsWidth))
    cur.OnePerLine = true;
  if (s.Next > 0 && limited_) {
    const LayoutToken& opener = layout_[s.Next - 1];
    if (!brk && opener.Columns != 0 && col == opener.ColumnsAt)
      cur.ColumnMode = 1;
    else if (brk && opener.ColumnsNext != 0 && col == opener.ColumnsNextAt)
      cur.ColumnMode = 2;
    if (cur.ColumnMode != 0) cur.OnePerLine = false;
  }
}

// The scope the token leaves s in, as one changed copy of its frame.
Frame Breaker::scopeAfter(const State& s, bool brk, uint32_t col) {
  const LayoutToken& t = layout_[s.Next];
  // Every change to the scope goes into one copy, interned once.
  Frame cur = frames_[s.FrameId];
  const bool first = cur.First;
  if (first) {
    enterScope(cur, s, brk, col);
  } else if (t.OperandStart) {
    cur.Operand = col <= maxIndent_ ? col : 0;
    cur.ReturnChain = t.AfterReturn;
    cur.AssignedOperand = t.AfterAssignment;
    cur.OperandAfterComma = t.OperandAfterComma;
    cur.PassedLink = cur.BrokeLink = false;
    cur.PassedOperator = cur.OperandBroken = false;
    cur.KeptLevel = cur.SeenLevel = 0;
    cur.Question = 0;
    cur.QuestionBroke = false;
  }
  // Kept on its line, an operator ties the operands around it together;
  // broken at, it starts the next operand afresh.
  if (t.AtOperand && limited_ && (brk || mayBreak(s))) {
    cur.PassedOperator = !brk;
    cur.OperandBroken = false;
    if (brk) {
      cur.KeptLevel = 0;
    } else if (t.OperatorLevel > 0 &&
               (cur.KeptLevel == 0 || t.OperatorLevel < cur.KeptLevel)) {
      cur.KeptLevel = t.OperatorLevel;
    }
    if (t.OperatorLevel > 0 &&
        (cur.SeenLevel == 0 || t.OperatorLevel <= cur.SeenLevel)) {
      cur.SeenLevel = t.OperatorLevel;
      // Breaking before operators, the operand follows the operator.
      bool before = style_.BreakBeforeBinaryOperators !=
                    FormatStyle::BinaryOperatorBreakingStyle::None;
      uint32_t start = before ? col + t.FirstWidth + 1 : col;
      cur.LevelStart = start <= maxIndent_ ? start : 0;
    }
  }
  if (t.ChainLink && brk) cur.BrokeLink = true;
  if (t.ChainLink && !brk && !t.LastLink) cur.PassedLink = true;
  if (brk && !(cur == frames_[0])) cur.BrokeInside = true;
  if (brk && !first && !(cur == frames_[0])) {
    // A break inside the scope, which a one-per-line list takes note of,
    // and inside every scope around it.
    if (!(cur.Broken && cur.OperandBroken)) {
      bool self = !t.StringContinuation;
      cur.Broken = cur.Broken || !self || cur.OnePerLine;
      cur.OperandBroken = cur.OperandBroken || !self;
      cur.Parent = markBroken(cur.Parent, false);
    }
  }
  // A token that spans lines (a raw string) breaks its list as a break
  // would: the elements after it start lines of their own.
  if (t.MultiLine && !(cur == frames_[0]) && !cur.Broken) {
    cur.Broken = true;
    cur.Parent = markBroken(cur.Parent, false);
  }
  if (t.MultilineStringStart || !t.StringContinuation)
    cur.StringsOnOneLine = t.MultilineStringStart && !brk && s.Next > 0;
  if (t.AfterComma && !brk && cur.OnePerLine) cur.PassedComma = true;
  if (t.AfterComma) cur.ElementBroken = false;
  if (brk && t.AtOperand && !first && !(cur == frames_[0]))
    cur.ElementBroken = true;
  if (t.StreamShift && cur.Shift == 0 && col <= maxIndent_) cur.Shift = col;
  if (t.TernaryQuestion) {
    cur.Question = col <= maxIndent_ ? col : 0;
    cur.QuestionBroke = brk;
  }
  if (cur.SealEnd != 0 && s.Next + 1 >= cur.SealEnd) cur.SealEnd = 0;
  if (!brk && t.SealEnd > s.Next + 1 && limited_) cur.SealEnd = t.SealEnd;
  if (brk) {
    cur.LastSpace = 0;
  } else if ((t.AfterComma || t.ConditionStart || t.AfterOperator ||
              (s.Next > 0 && (layout_[s.Next - 1].CtorInitColon ||
                             layout_[s.Next - 1].BaseColon))) &&
             col <= maxIndent_) {
    // (Also the first initialiser on its colon's line.)
    cur.LastSpace = col;
  }
  if (t.ClauseStart) cur.AfterAssignmentBreak = false;
  if (brk && t.AtAssignment) cur.AfterAssignmentBreak = true;
  if (t.CtorInitColon) {
    // The initialisers are a list of their own, whatever broke before.
    using Pack = FormatStyle::PackConstructorInitializersStyle;
    cur.OnePerLine = style_.PackConstructorInitializers != Pack::BinPack;
    cur.Strict = style_.PackConstructorInitializers == Pack::Never;
    cur.PassedComma = false;
    cur.Broken = false;
    cur.Indent = bounded(col + 2);
  }
  if (t.FirstBase && !brk && col <= maxIndent_) cur.Indent = col;
  // Broken after the colon, the initialisers line up at their indent.
  if (t.CtorInitStart && brk) cur.Indent = col;
  return cur;
}

// The frame after the token: one it opens (from line start lineStart), or
// the ones it closes left.
uint32_t Breaker::enterOrLeave(uint32_t f, const LayoutToken& t,
                               uint32_t lineStart, uint32_t position,
                               bool* closedBroken) {
  if (t.Scope > 0) {
    Frame inner;
    inner.Parent = f;
    inner.LastSpace = frames_[f].LastSpace;
    inner.Indent = bounded(std::max(lineStart, inner.LastSpace) +
                           style_.ContinuationIndentWidth);
    inner.CloseIndent = lineStart;
    inner.First = true;
    inner.NoBreak = t.NoBreakInside || frames_[f].NoBreak ||
                    frames_[f].SealEnd > position || frames_[f].ColumnMode != 0;
    inner.AfterAssignmentBreak = frames_[f].AfterAssignmentBreak;
    inner.AfterOpenerBreak = frames_[f].AfterOpenerBreak;
    inner.OnePerLine = t.OnePerLine;
    // Strict: taken back when the first element stays on the opener's line.
    inner.Strict = t.OnePerLineStrict;
    const Frame& outer = frames_[f];
    inner.Guarded = outer.Guarded || (outer.OnePerLine && outer.PassedComma) ||
                    outer.PassedLink || outer.PassedOperator;
    f = newFrame(inner);
  } else {
    for (int k = t.Scope; k < 0 && f != 0; ++k) {
      bool broke = frames_[f].BrokeInside;
      uint32_t parent = frames_[f].Parent;
      if (broke && parent != 0 && !frames_[parent].BrokeInside) {
        Frame outer = frames_[parent];
        outer.BrokeInside = true;
        parent = newFrame(outer);
      }
      if (closedBroken) *closedBroken = broke;
      f = parent;
    }
  }
  return f;
}

State Breaker::place(const State& s, bool brk, uint32_t* startCol) {
  const LayoutToken& t = layout_[s.Next];
  uint32_t col = startColumn(s, brk);
  State n = advance(s, brk, col);
  Frame cur = scopeAfter(s, brk, col);
  uint32_t f = cur == frames_[s.FrameId] ? s.FrameId : newFrame(cur);
  bool closedBroken = false;
  n.FrameId = enterOrLeave(f, t, n.LineStart, s.Next, &closedBroken);
  n.CallBroke = t.Scope < 0 ? closedBroken
                : t.Scope > 0 || t.ChainLink ? false
                                             : s.CallBroke;
  if (t.BaseColon) n.BasesBroke = brk;
  if (brk) n.OnlyTypedefBroke = t.TypedefType;
  *startCol = col;
  return n;
}

void Breaker::greedy(std::vector<bool>* broke, std::vector<uint32_t>* start) {
  State s;
  s.Column = indent_;
  s.LineStart = indent_;
  s.FrameId = startFrame_;
  for (size_t k = 0; k < layout_.size(); ++k) {
    s.Next = static_cast<uint32_t>(k);
    uint32_t col = 0;
    bool brk = false;
    if (k == 0) {
      // The first token starts the line in place.
    } else if (layout_[k].MustBreak) {
      brk = true;
    } else if (mayBreak(s)) {
      uint32_t probe = 0;
      State tryIt = place(s, false, &probe);
      // Whether staying on the line costs anything; by inequality, since
      // the running total may wrap on a very long line.
      brk = tryIt.Penalty != s.Penalty;
    }
    s = place(s, brk, &col);
    (*broke)[k] = brk;
    (*start)[k] = col;
  }
  endFrame_ = s.FrameId;
}

// A line placed with no break at no cost is the one the search would
// choose: every other placement breaks somewhere, so it ranks after it
// (more lines at no less cost). Most lines fit, and skip the search.
bool Breaker::unbroken(const State& first, std::vector<bool>* broke,
                       std::vector<uint32_t>* start) {
  const size_t n = layout_.size();
  // (Within the budget, so that the search would have got that far.)
  if (n >= kSearchBudget || first.Penalty != 0) return false;
  if (excessCost_ != 0) {
    // Without padding the columns are least: past the limit even so, the
    // line costs something.
    uint64_t column = first.Column;
    for (size_t k = 1; k < n; ++k) {
      const LayoutToken& t = layout_[k];
      if (t.MustBreak) return false;
      uint64_t end = column + t.Spaces + t.FirstWidth;
      if (end > limit_ && !t.TrailingComment) return false;
      column = t.MultiLine ? t.LastWidth : end;
    }
  }
  State s = first;
  for (size_t k = 1; k < n; ++k) {
    if (layout_[k].MustBreak || !listAllows(s, false)) return false;
    uint32_t col = 0;
    s = place(s, false, &col);
    if (s.Penalty != 0) return false;
    (*start)[k] = col;
  }
  broke->assign(n, false);
  (*start)[0] = indent_;
  endFrame_ = s.FrameId;
  return true;
}

void Breaker::solve(std::vector<bool>* broke, std::vector<uint32_t>* start) {
  size_t n = layout_.size();
  broke->assign(n, false);
  start->assign(n, 0);
  if (n == 0) return;

  Node root;
  root.S.Column = indent_;
  root.S.LineStart = indent_;
  root.S.Next = 0;
  root.S.FrameId = startFrame_;
  endFrame_ = startFrame_;
  // The first token sits at the indent; the search starts after it.
  uint32_t col = 0;
  State first = place(root.S, false, &col);
  root.S = first;
  root.Start = indent_;
  if (unbroken(first, broke, start)) return;
  // The search's storage stays with the thread from line to line.
  SearchScratch& scratch = searchScratch();
  std::vector<Node>& nodes = scratch.Nodes;
  nodes.clear();
  nodes.push_back(root);
  std::vector<Entry>& queue = scratch.Queue;  // a heap, least first
  queue.clear();
  auto push = [&queue](Entry e) {
    queue.push_back(e);
    std::push_heap(queue.begin(), queue.end(), std::greater<Entry>());
  };
  SeenStates seen(std::move(scratch.Seen));
  // Past the budget, states that reach the same token at the same column
  // count as one whatever their scopes: a long braced table still gets its
  // breaks chosen, not greedily placed.
  // (Made only then: most lines never get there.)
  std::optional<SeenStates> seenColumns;
  uint32_t seq = 0;
  push({orderOf(root, seq++), 0});
  uint32_t done = UINT32_MAX;
  size_t expanded = 0;
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), std::greater<Entry>());
    uint32_t id = queue.back().second;
    queue.pop_back();
    State s = nodes[id].S;
    if (s.Next >= n) {
      done = id;
      break;
    }
    StateKey key{(static_cast<uint64_t>(s.Next) << 32) | s.Column,
                 (static_cast<uint64_t>(s.LineStart) << 32) | s.FrameId |
                     (s.CallBroke ? 1ull << 31 : 0) |
                     (s.BasesBroke ? 1ull << 30 : 0) |
                     (s.OnlyTypedefBroke ? 1ull << 29 : 0)};
    if (expanded < kSearchBudget ? !seen.insert(key)
                                 : !(seenColumns ? *seenColumns
                                                 : seenColumns.emplace())
                                        .insert({key.Position, 0}))
      continue;
    if (++expanded > kCoarseBudget) break;
    const LayoutToken& t = layout_[s.Next];
    for (int option = 0; option < 2; ++option) {
      bool brk = option == 1;
      if (!brk && t.MustBreak) continue;
      if (brk && !mayBreak(s)) continue;
      if (!listAllows(s, brk)) continue;
      Node child;
      child.S = place(s, brk, &child.Start);
      child.Parent = id;
      child.Broke = brk;
      child.Lines = static_cast<uint16_t>(
          std::min<uint32_t>(nodes[id].Lines + (brk ? 1 : 0), UINT16_MAX));
      nodes.push_back(child);
      uint32_t childId = static_cast<uint32_t>(nodes.size() - 1);
      push({orderOf(child, seq++), childId});
    }
  }
  scratch.Seen = seen.release();
  // What a rare long search grew is not kept for the lines after it.
  if (nodes.capacity() > kKeptScratch ||
      scratch.Seen.capacity() > 4 * kKeptScratch) {
    scratch.Seen = {};
    scratch.Queue = {};
    // (The path below still reads the nodes.)
  }
  if (done == UINT32_MAX) {
    if (nodes.capacity() > kKeptScratch) scratch.Nodes = {};
    greedy(broke, start);
    return;
  }
  endFrame_ = nodes[done].S.FrameId;
  for (uint32_t id = done; id != 0; id = nodes[id].Parent) {
    size_t k = nodes[id].S.Next - 1;
    (*broke)[k] = nodes[id].Broke;
    (*start)[k] = nodes[id].Start;
  }
  (*start)[0] = indent_;
  if (nodes.capacity() > kKeptScratch) scratch.Nodes = {};
}

}  // namespace

void appendIndent(unsigned column, unsigned blockIndent,
                  const FormatStyle& style, std::string* out) {
  unsigned tab = style.TabWidth == 0 ? 8 : style.TabWidth;
  unsigned tabs = 0;
  switch (style.UseTab) {
    case FormatStyle::UseTabStyle::Never:
      break;
    case FormatStyle::UseTabStyle::ForIndentation:
      tabs = (blockIndent < column ? blockIndent : column) / tab;
      break;
    // The formatter writes whitespace only at line starts, where these two
    // agree.
    case FormatStyle::UseTabStyle::Always:
    case FormatStyle::UseTabStyle::ForContinuationAndIndentation:
      tabs = column / tab;
      break;
  }
  out->append(tabs, '\t');
  out->append(column - tabs * tab, ' ');
}

Placement placeLine(const std::vector<LayoutToken>& layout, unsigned indent,
                    const FormatStyle& style) {
  Breaker breaker(layout, indent, style);
  Placement placed;
  std::vector<uint32_t> start;
  breaker.solve(&placed.BreakBefore, &start);
  placed.End.resize(layout.size());
  for (size_t k = 0; k < layout.size(); ++k) {
    placed.End[k] = layout[k].MultiLine ? layout[k].LastWidth
                                        : start[k] + layout[k].FirstWidth;
  }
  return placed;
}

void breakLine(std::string_view code, const std::vector<Token>& tokens,
               const std::vector<LayoutToken>& layout, unsigned indent,
               const FormatStyle& style, std::string_view newline,
               std::string* out, std::vector<TrailingComment>* comments,
               std::vector<uint32_t>* lineStarts,
               const OpenScopes* resume, OpenScopes* open) {
  if (layout.empty()) return;
  Breaker breaker(layout, indent, style, resume);
  std::vector<bool> broke;
  std::vector<uint32_t> start;
  breaker.solve(&broke, &start);
  if (open) *open = breaker.openScopes();
  uint32_t column = 0;
  uint32_t lineStart = indent;
  if (lineStarts) lineStarts->assign(layout.size(), indent);
  for (size_t k = 0; k < layout.size(); ++k) {
    const LayoutToken& lt = layout[k];
    const Token& t = tokens[lt.Index];
    if (k == 0) {
      appendIndent(indent, indent, style, out);
    } else if (broke[k]) {
      out->append(newline);
      // Blank lines the statement held where it breaks anyway stay, as
      // between a chain's groups of links.
      uint32_t blank = std::min<uint32_t>(
          t.NewlinesBefore > 0 ? t.NewlinesBefore - 1 : 0,
          style.MaxEmptyLinesToKeep);
      for (uint32_t b = 0; b < blank; ++b) out->append(newline);
      // A comment continuing a trailing one lines up with it later too, as
      // a comment after no code.
      if (lt.ContinuesComment && comments && style.AlignTrailingComments &&
          layout[k - 1].TrailingComment && !broke[k - 1]) {
        comments->push_back({static_cast<uint32_t>(out->size()), 0});
        out->append(start[k], ' ');
      } else {
        appendIndent(start[k], indent, style, out);
      }
      lineStart = start[k];
      // A line led by an operator holds its blocks from the operand on.
      if (lt.LeadsOperand && k + 1 < layout.size() && !broke[k + 1])
        lineStart = start[k + 1];
    } else {
      if (lt.TrailingComment && comments)
        comments->push_back({static_cast<uint32_t>(out->size()), column});
      out->append(start[k] > column ? start[k] - column : lt.Spaces, ' ');
    }
    if (lineStarts) (*lineStarts)[k] = lineStart;
    out->append(code.substr(t.Offset, t.Length));
    column = lt.MultiLine ? lt.LastWidth : start[k] + lt.FirstWidth;
  }
}

}  // namespace quarn::format
