/*
 * Keeps replacements sorted and free of conflicts, and words the messages for those it refuses. An
 * addition is routed by what held_ contains: nothing, one replacement, a sorted array or a tree,
 * and growth moves the contents along in that order. Whatever the storage, an exact duplicate
 * succeeds without effect, and a conflict returns an error before anything is changed. The
 * conflict test depends on the order set by operator<, so the two must be changed together.
 */
#include "platform/quarn/replacement.h"

#include <algorithm>
#include <iterator>

namespace quarn::tooling {

bool operator<(const Replacement& a, const Replacement& b) {
  if (a.Offset != b.Offset) return a.Offset < b.Offset;
  // At equal offsets the shorter comes first, which puts an insertion (length 0) ahead of a
  // replacement that starts there; conflict() relies on this.
  if (a.Length != b.Length) return a.Length < b.Length;
  if (int c = a.ReplacementText.compare(b.ReplacementText)) return c < 0;
  return a.FilePath < b.FilePath;
}

std::string quoteForMessage(std::string_view text) {
  constexpr size_t kMaxShown = 60;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t shown = 0;
  // The limit counts input bytes, not escaped output, so 60 bytes appear whole and a 61st turns
  // into "...". Reading bytes as unsigned keeps c >> 4 within kHex for values from 0x80 up.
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
  // Two insertions at one offset conflict because their relative order would be undefined. With an
  // earlier replacement spanning 10 to 15, an insertion at 12 conflicts but one at 15 does not; a
  // non-empty replacement starting at 15 merely touches it and is accepted too.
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

// Single and array storage iterate through plain pointers, the tree through its own iterator, and
// an empty set gives equal null pointers. end() must test the alternatives the same way so that
// both iterators are of one kind. An addition may move the elements, so iterators taken earlier
// must not be used after it.
Replacements::const_iterator Replacements::begin() const {
  if (const auto* one = std::get_if<Replacement>(&held_))
    return const_iterator(one);
  if (const auto* sorted = std::get_if<std::vector<Replacement>>(&held_))
    return const_iterator(sorted->data());
  if (const auto* tree = std::get_if<TreeHolder>(&held_))
    return const_iterator(tree->tree->cbegin());
  return const_iterator(static_cast<const Replacement*>(nullptr));
}

Replacements::const_iterator Replacements::end() const {
  if (const auto* one = std::get_if<Replacement>(&held_))
    return const_iterator(one + 1);
  if (const auto* sorted = std::get_if<std::vector<Replacement>>(&held_))
    return const_iterator(sorted->data() + sorted->size());
  if (const auto* tree = std::get_if<TreeHolder>(&held_))
    return const_iterator(tree->tree->cend());
  return const_iterator(static_cast<const Replacement*>(nullptr));
}

size_t Replacements::size() const {
  if (std::holds_alternative<Replacement>(held_)) return 1;
  if (const auto* sorted = std::get_if<std::vector<Replacement>>(&held_))
    return sorted->size();
  if (const auto* tree = std::get_if<TreeHolder>(&held_))
    return tree->tree->size();
  return 0;
}

template <typename R>
voln::Error Replacements::insertBeside(Replacement& one, R&& r) {
  bool after = one < r;
  // Neither is less than the other, so all four compared fields are equal and the set already
  // contains r.
  if (!after && !(r < one)) return voln::Error::success();
  if (after ? conflict(one, r) : conflict(r, one)) return refusal(r, one);
  std::vector<Replacement> two;
  two.reserve(2);
  if (after) {
    two.push_back(std::move(one));
    two.push_back(std::forward<R>(r));
  } else {
    two.push_back(std::forward<R>(r));
    two.push_back(std::move(one));
  }
  // `one` refers into held_, so this assignment ends its life; that is why the pair is built in a
  // local first.
  held_ = std::move(two);
  return voln::Error::success();
}

template <typename R>
voln::Error Replacements::insertIntoArray(std::vector<Replacement>& sorted,
                                          R&& r) {
  // Additions in ascending order take this path, appending without a search or a shift, and stay
  // in the array however large it grows. The array starts with two elements in insertBeside, so
  // back() is valid.
  if (sorted.back() < r) {
    if (conflict(sorted.back(), r)) return refusal(r, sorted.back());
    sorted.push_back(std::forward<R>(r));
    return voln::Error::success();
  }
  // The last element is not less than r, so the search always finds an element and `next` can be
  // dereferenced.
  auto next = std::lower_bound(sorted.begin(), sorted.end(), r);
  if (!(r < *next)) return voln::Error::success();
  // In a conflict-free set only the neighbours in order can collide with r.
  if (next != sorted.begin() && conflict(*std::prev(next), r))
    return refusal(r, *std::prev(next));
  if (conflict(r, *next)) return refusal(r, *next);
  if (sorted.size() < kLargestShiftedArray) {
    sorted.insert(next, std::forward<R>(r));
    return voln::Error::success();
  }
  // Reached when the array holds 64 or more elements and r belongs before the last one. Elements
  // move over in sorted order, so the end hint is right each time. Replacing held_ destroys
  // `sorted`, so it comes last.
  auto tree = std::make_unique<Tree>();
  for (Replacement& e : sorted) tree->emplace_hint(tree->end(), std::move(e));
  tree->insert(std::forward<R>(r));
  held_ = TreeHolder(std::move(tree));
  return voln::Error::success();
}

template <typename R>
voln::Error Replacements::insertIntoTree(Tree& tree, R&& r) {
  auto next = tree.lower_bound(r);
  if (next != tree.end() && !(r < *next)) return voln::Error::success();
  if (next != tree.begin()) {
    const Replacement& before = *std::prev(next);
    if (conflict(before, r)) return refusal(r, before);
  }
  // Unlike in the array, r may sort after everything here, so `next` is checked against end()
  // before each use.
  if (next != tree.end() && conflict(r, *next)) return refusal(r, *next);
  tree.insert(next, std::forward<R>(r));
  return voln::Error::success();
}

// R is deduced as a const reference or an rvalue, so one body serves both add() overloads. An
// rvalue is moved from only at the point of storing; after a refusal or a duplicate the caller's
// object is intact.
template <typename R>
voln::Error Replacements::insert(R&& r) {
  if (auto* one = std::get_if<Replacement>(&held_))
    return insertBeside(*one, std::forward<R>(r));
  if (auto* sorted = std::get_if<std::vector<Replacement>>(&held_))
    return insertIntoArray(*sorted, std::forward<R>(r));
  if (auto* tree = std::get_if<TreeHolder>(&held_))
    return insertIntoTree(*tree->tree, std::forward<R>(r));
  held_.template emplace<Replacement>(std::forward<R>(r));
  return voln::Error::success();
}

voln::Error Replacements::add(const Replacement& r) { return insert(r); }
voln::Error Replacements::add(Replacement&& r) { return insert(std::move(r)); }

}  // namespace quarn::tooling
