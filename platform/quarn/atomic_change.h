// The change of one file, and its application with cleanup and formatting.
#ifndef QUARN_ATOMIC_CHANGE_H
#define QUARN_ATOMIC_CHANGE_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quarn/format/style.h"
#include "platform/quarn/replacement.h"
#include "platform/quarn/source_manager.h"

namespace quarn::tooling {

class AtomicChange {
 public:
  // `key` is unused: a change is known by its file path alone.
  AtomicChange(std::string_view filePath, std::string_view /*key*/)
      : filePath_(filePath), heldPath_(filePath) {}

  // Adds the replacement of `length` bytes at `loc` by `text`. Rules:
  // - equal to one already in the change (same offset, length and text,
  //   length non-zero): accepted without effect;
  // - an insertion at the offset of an insertion already in the change:
  //   accepted and placed after it; insertions at either end of a replaced
  //   range: accepted and placed before or after it;
  // - overlapping ranges, or an insertion strictly inside a replaced range:
  //   refused with an error naming the file and both replacements, with
  //   line:column taken from the file's content.
  voln::Error replace(SourceManager& sm, SourceLocation loc, unsigned length,
                      std::string_view text);
  // The same with a text already held for the run, which is shared rather
  // than stored again (merging adds every replacement of a run this way).
  voln::Error replace(SourceManager& sm, SourceLocation loc, unsigned length,
                      const voln::RunString& text);

  // The replacement of the change that `replace` would refuse `r` for, or
  // null when it would accept it. Valid until the change is next modified.
  const Replacement* findConflict(const Replacement& r) const;

  const std::string& getFilePath() const { return filePath_; }
  // In application order: by offset; at one offset, insertions in the order
  // they were accepted, then the replaced range.
  const std::vector<Replacement>& getReplacements() const { return replacements_; }
  // Room for `count` replacements, for a caller that knows how many come.
  void reserve(size_t count) { replacements_.reserve(count); }

 private:
  // The refusal of `r` at `loc` for `clash`.
  voln::Error refuse(SourceManager& sm, SourceLocation loc, const Replacement& r,
                     const Replacement& clash) const;

  std::string filePath_;
  voln::RunString heldPath_;  // the same, as the replacements hold it
  std::vector<Replacement> replacements_;
};

// Whether `a` and `b` cannot both be in one change: their ranges overlap
// (unless they are the same replacement), or one is an insertion strictly
// inside the other's range. The relation is symmetric.
bool replacementsConflict(const Replacement& a, const Replacement& b);

struct ApplyChangesSpec {
  enum FormatOption { kAll = 0, kNone = 1 };
  bool Cleanup = true;
  format::FormatStyle Style;
  FormatOption Format = kNone;
};

// The new content of `filePath` (whose current content is `code`) after every
// replacement of `changes`, cleaned up and, with Format == kAll, the changed
// lines reformatted in Style. Fails, naming the file, when a replacement
// reaches past the end of `code` or two changes collide.
voln::Expected<std::string> applyAtomicChanges(
    std::string_view filePath, std::string_view code,
    std::span<const AtomicChange> changes, const ApplyChangesSpec& spec);

}  // namespace quarn::tooling

#endif  // QUARN_ATOMIC_CHANGE_H
