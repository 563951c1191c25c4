#include "platform/quarn/replacement.h"

#include <algorithm>
#include <iterator>

namespace quarn::tooling {

bool operator<(const Replacement& a, const Replacement& b) {
  if (a.Offset != b.Offset) return a.Offset < b.Offset;
  if (a.Length != b.Length) return a.Length < b.Length;
  if (int c = a.ReplacementText.compare(b.ReplacementText)) return c < 0;
  return a.FilePath < b.FilePath;
}

std::string quoteForMessage(std::string_view text) {
  constexpr size_t kMaxShown = 60;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t shown = 0;
  for (unsigned char c : text) {
    if (shown == kMaxShown) {
      out += "...";
      break;
    }
    ++shown;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describeReplacement(const Replacement& r) {
  return "(offset " + std::to_string(r.Offset) + ", length " +
         std::to_string(r.Length) + "): " + quoteForMessage(r.ReplacementText);
}

namespace {

// Whether `later` (not before `earlier` in set order) conflicts with it.
bool conflict(const Replacement& earlier, const Replacement& later) {
  if (earlier.Length == 0 && later.Length == 0)
    return earlier.Offset == later.Offset;
  if (earlier.Length == 0) return false;  // insertion at the start of `later`
  if (later.Length == 0)
    return later.Offset > earlier.Offset && later.Offset < earlier.end();
  return later.Offset < earlier.end();
}

voln::Error refusal(const Replacement& r, const Replacement& existing) {
  return voln::createStringError(
      "conflicting replacement in " + r.FilePath + " " +
      describeReplacement(r) + "\n  overlaps the replacement " +
      describeReplacement(existing));
}

}  // namespace

// Past this size an addition out of order moves the set into a tree rather
// than shift the array.
constexpr size_t kLargestShiftedArray = 64;

Replacements::Replacements(const Replacements& other)
    : sorted_(other.sorted_),
      tree_(other.tree_ ? std::make_unique<Tree>(*other.tree_) : nullptr) {}

Replacements& Replacements::operator=(const Replacements& other) {
  if (this != &other) *this = Replacements(other);
  return *this;
}

template <typename R>
voln::Error Replacements::insert(R&& r) {
  if (tree_) return insertIntoTree(std::forward<R>(r));
  if (sorted_.empty() || sorted_.back() < r) {
    if (!sorted_.empty() && conflict(sorted_.back(), r))
      return refusal(r, sorted_.back());
    sorted_.push_back(std::forward<R>(r));
    return voln::Error::success();
  }
  auto next = std::lower_bound(sorted_.begin(), sorted_.end(), r);
  if (!(r < *next)) return voln::Error::success();
  // In a conflict-free set only the neighbours in order can collide with r.
  if (next != sorted_.begin() && conflict(*std::prev(next), r))
    return refusal(r, *std::prev(next));
  if (conflict(r, *next)) return refusal(r, *next);
  if (sorted_.size() < kLargestShiftedArray) {
    sorted_.insert(next, std::forward<R>(r));
    return voln::Error::success();
  }
  tree_ = std::make_unique<Tree>();
  for (Replacement& e : sorted_) tree_->emplace_hint(tree_->end(), std::move(e));
  std::vector<Replacement>().swap(sorted_);
  tree_->insert(std::forward<R>(r));
  return voln::Error::success();
}

template <typename R>
voln::Error Replacements::insertIntoTree(R&& r) {
  auto next = tree_->lower_bound(r);
  if (next != tree_->end() && !(r < *next)) return voln::Error::success();
  if (next != tree_->begin()) {
    const Replacement& before = *std::prev(next);
    if (conflict(before, r)) return refusal(r, before);
  }
  if (next != tree_->end() && conflict(r, *next)) return refusal(r, *next);
  tree_->insert(next, std::forward<R>(r));
  return voln::Error::success();
}

voln::Error Replacements::add(const Replacement& r) { return insert(r); }
voln::Error Replacements::add(Replacement&& r) { return insert(std::move(r)); }

}  // namespace quarn::tooling
