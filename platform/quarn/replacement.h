// Text replacements and the per-file set of them.
#ifndef QUARN_REPLACEMENT_H
#define QUARN_REPLACEMENT_H

#include <concepts>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/voln/error.h"

namespace quarn::tooling {

// Replaces `Length` bytes at byte `Offset` of `FilePath` by `ReplacementText`.
struct Replacement {
  Replacement() = default;
  Replacement(std::string_view filePath, uint32_t offset, uint32_t length,
              std::string_view replacementText)
      : FilePath(filePath),
        Offset(offset),
        Length(length),
        ReplacementText(replacementText) {}
  // Takes over the strings of a decoder's staging record.
  template <typename S>
    requires std::same_as<S, std::string>
  Replacement(S&& filePath, uint32_t offset, uint32_t length,
              S&& replacementText)
      : FilePath(std::move(filePath)),
        Offset(offset),
        Length(length),
        ReplacementText(std::move(replacementText)) {}

  std::string FilePath;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  std::string ReplacementText;

  uint64_t end() const { return uint64_t(Offset) + Length; }
  bool operator==(const Replacement&) const = default;
};

// Orders by Offset, then Length, then ReplacementText, then FilePath
// (bytewise), so one file's replacements sort in file order whatever path
// spelling they carry.
bool operator<(const Replacement& a, const Replacement& b);

// A replacement for messages: `(offset O, length L): "text"`, the text
// escaped and cut to about 60 bytes.
std::string describeReplacement(const Replacement& r);
// `text` escaped for messages (quotes, backslashes, control and non-ASCII
// bytes), cut to about 60 bytes with "..." when longer.
std::string quoteForMessage(std::string_view text);

// The replacements of one file, in ascending order, free of conflicts.
class Replacements {
 public:
  using const_iterator = std::set<Replacement>::const_iterator;

  // Adds `r`. A replacement equal to one in the set is accepted without
  // effect. Refused with an error naming the file and both replacements: a
  // range overlapping another (both lengths non-zero), an insertion strictly
  // inside another's range, a different insertion at the offset of an
  // insertion already in the set. Everything else (disjoint, adjacent, an
  // insertion at either end of a range) is added.
  voln::Error add(const Replacement& r);
  // The same, taking `r` over when it is added.
  voln::Error add(Replacement&& r);

  const_iterator begin() const { return set_.begin(); }
  const_iterator end() const { return set_.end(); }
  size_t size() const { return set_.size(); }
  bool empty() const { return set_.empty(); }

 private:
  template <typename R>
  voln::Error insert(R&& r);

  std::set<Replacement> set_;
};

}  // namespace quarn::tooling

#endif  // QUARN_REPLACEMENT_H
