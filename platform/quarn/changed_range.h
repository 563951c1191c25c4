// A byte range of a file's new content that a change produced or touched.
#ifndef QUARN_CHANGED_RANGE_H
#define QUARN_CHANGED_RANGE_H

namespace quarn::tooling {

struct ChangedRange {
  unsigned Offset = 0;
  unsigned Length = 0;
  bool operator==(const ChangedRange&) const = default;
};

}  // namespace quarn::tooling

#endif  // QUARN_CHANGED_RANGE_H
