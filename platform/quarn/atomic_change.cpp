/*
 * Collects the replacements of one file in a sorted list without conflicts, and applies such lists
 * to the file's content. Because the list stays sorted and free of conflicts after each accepted
 * replacement, a new one needs comparing only with its neighbours. Applying merges the lists of
 * several changes, checks them all before copying a byte, then splices the texts in and records
 * where each landed. Those positions steer cleanup first and formatting after it.
 */
#include "platform/quarn/atomic_change.h"

#include <algorithm>

#include "platform/quarn/cleanup.h"
#include "platform/quarn/format/formatter.h"

namespace quarn::tooling {

namespace {

// Application order: by offset, insertions before the range replaced there.
bool appliesBefore(const Replacement& a, const Replacement& b) {
  // Two insertions at one offset compare equal, so upper_bound and stable_sort leave them in order
  // of arrival.
  if (a.Offset != b.Offset) return a.Offset < b.Offset;
  return a.Length == 0 && b.Length != 0;
}

std::string placeOf(SourceManager& sm, const FileEntry* file, bool haveContent,
                    const Replacement& r) {
  std::string text;
  if (haveContent) {
    LineColumn position = sm.getLineColumn(file, r.Offset);
    text = "at " + std::to_string(position.Line) + ":" +
           std::to_string(position.Column) + " ";
  }
  return text + describeReplacement(r);
}

}  // namespace

bool replacementsConflict(const Replacement& a, const Replacement& b) {
  if (a.Length != 0 && b.Length != 0) {
    if (a.Offset == b.Offset && a.Length == b.Length &&
        a.ReplacementText == b.ReplacementText)
      return false;
    // Ranges are half-open: [4,8) and [8,10) only touch and both fit, while [4,8) and [7,9)
    // overlap.
    return a.Offset < b.end() && b.Offset < a.end();
  }
  // Both comparisons are strict, so insertions at 4 and at 8 fit beside the range [4,8), while one
  // at 5 conflicts.
  if (a.Length != 0) return a.Offset < b.Offset && b.Offset < a.end();
  if (b.Length != 0) return b.Offset < a.Offset && a.Offset < b.end();
  return false;
}

const Replacement* AtomicChange::findConflict(const Replacement& r) const {
  // The change holds no conflicting pair, so only the neighbours of the
  // place `r` would take can conflict with it.
  auto pos = std::upper_bound(replacements_.begin(), replacements_.end(), r,
                              appliesBefore);
  if (pos != replacements_.begin() && replacementsConflict(*std::prev(pos), r))
    return &*std::prev(pos);
  if (pos != replacements_.end() && replacementsConflict(*pos, r)) return &*pos;
  return nullptr;
}

voln::Error AtomicChange::refuse(SourceManager& sm, SourceLocation loc,
                                 const Replacement& r, const Replacement& clash) const {
  const FileEntry* file = sm.getFileEntryForLocation(loc);
  // Without a file entry or a buffer the message leaves out line:column, which can only be worked
  // out from content.
  const voln::MemoryBuffer* buffer = file ? sm.getBuffer(file) : nullptr;
  return voln::createStringError("conflicting replacement in " + filePath_ + " " +
                                 placeOf(sm, file, buffer, r) +
                                 "\n  overlaps the replacement " +
                                 placeOf(sm, file, buffer, clash));
}

voln::Error AtomicChange::replace(SourceManager& sm, SourceLocation loc,
                                  unsigned length, std::string_view text) {
  return replace(sm, loc, length, voln::RunString(text));
}

voln::Error AtomicChange::replace(SourceManager& sm, SourceLocation loc,
                                  unsigned length, const voln::RunString& text) {
  Replacement r(heldPath_, sm.getFileOffset(loc), length, text);
  // Merging adds a file's replacements in order: one that goes last needs
  // no search, and only the last one can refuse it.
  if (replacements_.empty() || !appliesBefore(r, replacements_.back())) {
    if (!replacements_.empty()) {
      const Replacement& last = replacements_.back();
      // Only equal ranges collapse into one; a repeated insertion is added again, and its text
      // then appears twice.
      if (r.Length != 0 && last.Offset == r.Offset && last.Length == r.Length &&
          last.ReplacementText == r.ReplacementText)
        return voln::Error::success();
      if (replacementsConflict(last, r)) return refuse(sm, loc, r, last);
    }
    replacements_.push_back(std::move(r));
    return voln::Error::success();
  }
  auto pos = std::upper_bound(replacements_.begin(), replacements_.end(), r,
                              appliesBefore);
  if (pos != replacements_.begin()) {
    const Replacement& before = *std::prev(pos);
    // upper_bound places an equal range directly before pos, so one look back is enough to find a
    // duplicate.
    if (r.Length != 0 && before.Offset == r.Offset &&
        before.Length == r.Length && before.ReplacementText == r.ReplacementText)
      return voln::Error::success();
  }
  if (const Replacement* clash = findConflict(r)) return refuse(sm, loc, r, *clash);
  replacements_.insert(pos, std::move(r));
  return voln::Error::success();
}

voln::Expected<std::string> applyAtomicChanges(
    std::string_view filePath, std::string_view code,
    std::span<const AtomicChange> changes, const ApplyChangesSpec& spec) {
  std::vector<Replacement> merged;
  const std::vector<Replacement>* all = nullptr;
  if (changes.size() == 1) {
    all = &changes.front().getReplacements();
  } else {
    for (const AtomicChange& change : changes)
      merged.insert(merged.end(), change.getReplacements().begin(),
                    change.getReplacements().end());
    // The sort must be stable: insertions at one offset from different changes then follow the
    // order of `changes`.
    std::stable_sort(merged.begin(), merged.end(), appliesBefore);
    all = &merged;
  }

  std::string result;
  std::vector<ChangedRange> ranges;
  ranges.reserve(all->size());
  // The same, with the original bytes each replaced, for the cleanup.
  std::vector<AppliedReplacement> applied;
  applied.reserve(all->size());
  size_t totalInserted = 0;
  uint64_t consumedUpTo = 0;
  for (const Replacement& r : *all) {
    if (r.end() > code.size())
      return voln::createStringError(
          "replacement past the end of " + std::string(filePath) + " (" +
          std::to_string(code.size()) + " bytes) " + describeReplacement(r));
    // After the range [4,8) consumedUpTo is 8, so an insertion at 8 passes and one at 6 is
    // refused. Equal ranges from two different changes are refused here as well, since duplicates
    // collapse only within one change.
    if (r.Offset < consumedUpTo)
      return voln::createStringError(
          "overlapping replacements in " + std::string(filePath) + " " +
          describeReplacement(r));
    consumedUpTo = r.end();
    totalInserted += r.ReplacementText.size();
  }
  result.reserve(code.size() + totalInserted);
  size_t copied = 0;
  for (const Replacement& r : *all) {
    result.append(code.substr(copied, r.Offset - copied));
    // Taken before the text is appended, so the size of the result is the text's offset in the new
    // content. Replacing 2 bytes at 1 of "abcdef" by "XYZ" copies "a", records offset 1 and length
    // 3, and goes on from byte 3, giving "aXYZdef".
    ChangedRange range{static_cast<unsigned>(result.size()),
                       static_cast<unsigned>(r.ReplacementText.size())};
    ranges.push_back(range);
    applied.push_back({range, r.Offset, r.Length});
    result.append(r.ReplacementText);
    copied = r.end();
  }
  // The bounds check above keeps copied within code.size(); beyond it substr would throw.
  result.append(code.substr(copied));

  // Cleanup and formatting understand C and C++ only.
  bool isCode = format::isCOrCppFile(filePath);
  if (spec.Cleanup && isCode && !ranges.empty()) {
    CleanupResult cleaned = cleanupAroundChanges(code, std::move(result), applied);
    result = std::move(cleaned.Code);
    // The old ranges index the content before cleanup, so formatting has to use the ones mapped
    // into the cleaned text.
    ranges = std::move(cleaned.Ranges);
  }
  if (spec.Format == ApplyChangesSpec::kAll && isCode &&
      !spec.Style.DisableFormat && !ranges.empty())
    result = format::reformatChangedLines(result, ranges, spec.Style, filePath);
  return result;
}

}  // namespace quarn::tooling

