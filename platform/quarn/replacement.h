// Text replacements and the per-file set of them.
#ifndef QUARN_REPLACEMENT_H
#define QUARN_REPLACEMENT_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/voln/error.h"
#include "platform/voln/run_string.h"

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
  Replacement(voln::RunString filePath, uint32_t offset, uint32_t length,
              voln::RunString replacementText)
      : FilePath(filePath),
        Offset(offset),
        Length(length),
        ReplacementText(replacementText) {}

  voln::RunString FilePath;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  voln::RunString ReplacementText;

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
//
// Most sets hold one replacement, which is kept inline. More are held as a
// sorted array: replacements usually arrive in ascending order and are
// appended. A set that has grown large goes over to a tree at its first
// addition out of order, so that adversarial orders stay O(log n) an add.
class Replacements {
  using Tree = std::set<Replacement>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Replacement;
    using difference_type = std::ptrdiff_t;
    using pointer = const Replacement*;
    using reference = const Replacement&;

    const_iterator() = default;
    reference operator*() const { return inTree_ ? *node_ : *element_; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (inTree_) ++node_; else ++element_;
      return *this;
    }
    const_iterator operator++(int) { const_iterator was = *this; ++*this; return was; }
    const_iterator& operator--() {
      if (inTree_) --node_; else --element_;
      return *this;
    }
    const_iterator operator--(int) { const_iterator was = *this; --*this; return was; }
    bool operator==(const const_iterator& o) const {
      return inTree_ ? node_ == o.node_ : element_ == o.element_;
    }

   private:
    friend class Replacements;
    explicit const_iterator(const Replacement* element) : element_(element) {}
    explicit const_iterator(Tree::const_iterator node)
        : node_(node), inTree_(true) {}

    const Replacement* element_ = nullptr;
    Tree::const_iterator node_;
    bool inTree_ = false;
  };

  // Adds `r`. A replacement equal to one in the set is accepted without
  // effect. Refused with an error naming the file and both replacements: a
  // range overlapping another (both lengths non-zero), an insertion strictly
  // inside another's range, a different insertion at the offset of an
  // insertion already in the set. Everything else (disjoint, adjacent, an
  // insertion at either end of a range) is added.
  voln::Error add(const Replacement& r);
  // The same, taking `r` over when it is added.
  voln::Error add(Replacement&& r);

  const_iterator begin() const;
  const_iterator end() const;
  size_t size() const;
  bool empty() const { return held_.index() == 0; }

 private:
  // A tree that copies as a value.
  struct TreeHolder {
    TreeHolder() = default;
    explicit TreeHolder(std::unique_ptr<Tree> t) : tree(std::move(t)) {}
    TreeHolder(const TreeHolder& o) : tree(std::make_unique<Tree>(*o.tree)) {}
    TreeHolder& operator=(const TreeHolder& o) {
      tree = std::make_unique<Tree>(*o.tree);
      return *this;
    }
    TreeHolder(TreeHolder&&) noexcept = default;
    TreeHolder& operator=(TreeHolder&&) noexcept = default;
    std::unique_ptr<Tree> tree;
  };

  template <typename R>
  voln::Error insert(R&& r);
  template <typename R>
  voln::Error insertBeside(Replacement& one, R&& r);
  template <typename R>
  voln::Error insertIntoArray(std::vector<Replacement>& sorted, R&& r);
  template <typename R>
  voln::Error insertIntoTree(Tree& tree, R&& r);

  std::variant<std::monostate, Replacement, std::vector<Replacement>,
               TreeHolder>
      held_;
};

}  // namespace quarn::tooling

#endif  // QUARN_REPLACEMENT_H
