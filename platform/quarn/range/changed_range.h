// A byte range of a file's new content that a change produced or touched:
// what the cleanup reads and returns and what the formatter reformats. It
// has a library of its own below both, so that the formatter does not reach
// up into the library that calls it.
#ifndef QUARN_RANGE_CHANGED_RANGE_H
#define QUARN_RANGE_CHANGED_RANGE_H

namespace quarn::tooling {

struct ChangedRange {
  unsigned Offset = 0;
  unsigned Length = 0;
  bool operator==(const ChangedRange&) const = default;
};

}  // namespace quarn::tooling

#endif  // QUARN_RANGE_CHANGED_RANGE_H
