// The support library's containers.
#ifndef VOLN_CONTAINERS_H
#define VOLN_CONTAINERS_H

#include <algorithm>
#include <concepts>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/voln/hashing.h"

namespace voln {

// A map from strings to T, held in one array: a decoded message's fix names
// one to three files, and a hash map's bucket array, node and key copy for
// each cost more than the replacements themselves. The first entry is held
// in the map itself, so that the usual fix (one file) takes no block of its
// own; more are held in a block. Up to kLinearLimit entries a lookup scans
// the array; past it an open-addressing index finds them, so any size stays
// O(1) a lookup.
//
// Iteration visits the entries in the order they were inserted. A fix's
// files therefore come in the order its document first names them, and so
// do the reports of missing target files ("Described file ... doesn't
// exist") and the order in which insertions at one offset, reached through
// two spellings of one file's path, are supplied.
//
// Inserting, moving or copying the map invalidates references and iterators
// into it.
//
// Key holds a key: any type built explicitly from a std::string_view that
// converts back to one (std::string, or voln::RunString for records that
// keep their strings in the run's arenas).
template <typename T, typename Key = std::string>
class StringMap {
 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<Key, T>;
  using const_iterator = const value_type*;

  StringMap() = default;
  StringMap(const StringMap& other) {
    if (other.indexed()) {
      block_ = new Index(*other.index());
      capacity_ = kIndexed;
    } else if (other.size_ == 1) {
      new (one_) value_type(*other.array());
      capacity_ = 1;
    } else if (other.size_) {
      block_ = allocate(other.size_);
      capacity_ = other.size_;
      std::uninitialized_copy(other.array(), other.array() + other.size_, array());
    }
    size_ = other.size_;
  }
  // The moved-from map is empty.
  StringMap(StringMap&& other) noexcept
      : size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {
    if (capacity_ == 1) {
      new (one_) value_type(std::move(*other.inlineEntry()));
      other.inlineEntry()->~value_type();
    } else {
      block_ = std::exchange(other.block_, nullptr);
    }
  }
  StringMap& operator=(const StringMap& other) {
    if (this != &other) *this = StringMap(other);
    return *this;
  }
  StringMap& operator=(StringMap&& other) noexcept {
    if (this != &other) {
      this->~StringMap();
      new (this) StringMap(std::move(other));
    }
    return *this;
  }
  ~StringMap() {
    if (capacity_ == 0) return;  // empty, as every moved-from map is
    if (indexed()) {
      delete index();
      return;
    }
    std::destroy(array(), array() + size_);
    if (capacity_ > 1) release(array());
  }

  // The value of `key`, a default-constructed one inserted when absent.
  T& operator[](std::string_view key) {
    uint32_t at = indexOf(key);
    if (at != kNone) return entries()[at].second;
    return insert(Key(key));
  }
  // The same, the key copied as it is when inserted.
  template <typename K>
    requires std::same_as<K, Key>
  T& operator[](const K& key) {
    uint32_t at = indexOf(key);
    if (at != kNone) return entries()[at].second;
    return insert(key);
  }

  const_iterator find(std::string_view key) const {
    uint32_t at = indexOf(key);
    return at == kNone ? end() : entries() + at;
  }
  size_t count(std::string_view key) const { return indexOf(key) != kNone; }
  // `key` must be present.
  const T& at(std::string_view key) const {
    uint32_t i = indexOf(key);
    if (i == kNone) std::abort();
    return entries()[i].second;
  }
  T& at(std::string_view key) {
    return const_cast<T&>(std::as_const(*this).at(key));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return entries(); }
  const_iterator end() const { return entries() + size_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The capacity of an indexed map, whose entries the index holds.
  static constexpr uint32_t kIndexed = UINT32_MAX;
  static constexpr uint32_t kLinearLimit = 8;

  // Past kLinearLimit entries. A slot holds an entry's position and the
  // high half of its hash, so that a probe compares strings only on a
  // likely match.
  struct Slot {
    uint32_t entry = kNone;
    uint32_t hashHigh = 0;
  };
  struct Index {
    std::vector<value_type> entries;  // in insertion order
    std::vector<Slot> slots;          // a power of two, at most half full
  };

  static uint64_t hashOf(std::string_view key) {
    return mix64(std::hash<std::string_view>()(key));
  }
  static value_type* allocate(uint32_t capacity) {
    return static_cast<value_type*>(
        ::operator new(capacity * sizeof(value_type)));
  }
  static void release(value_type* entries) { ::operator delete(entries); }

  bool indexed() const { return capacity_ == kIndexed; }
  value_type* inlineEntry() const {
    return std::launder(reinterpret_cast<value_type*>(const_cast<unsigned char*>(one_)));
  }
  value_type* array() const {
    return capacity_ == 1 ? inlineEntry() : static_cast<value_type*>(block_);
  }
  Index* index() const { return static_cast<Index*>(block_); }
  value_type* entries() const {
    return indexed() ? index()->entries.data() : array();
  }

  uint32_t indexOf(std::string_view key) const {
    if (!indexed()) {
      for (uint32_t i = 0; i < size_; ++i)
        if (array()[i].first == key) return i;
      return kNone;
    }
    uint64_t hash = hashOf(key);
    const std::vector<Slot>& slots = index()->slots;
    size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.entry == kNone) return kNone;
      if (slot.hashHigh == static_cast<uint32_t>(hash >> 32) &&
          index()->entries[slot.entry].first == key)
        return slot.entry;
    }
  }

  T& insert(const Key& key) {
    if (!indexed()) {
      if (size_ < kLinearLimit) return append(key);
      buildIndex();
    }
    Index& ix = *index();
    if ((ix.entries.size() + 1) * 2 > ix.slots.size())
      rehash(ix.slots.size() * 2);
    uint32_t at = static_cast<uint32_t>(ix.entries.size());
    ix.entries.emplace_back(std::piecewise_construct,
                            std::forward_as_tuple(key), std::tuple<>());
    place(hashOf(key), at);
    ++size_;
    return ix.entries[at].second;
  }

  // The first entry goes into the map itself; the second moves both to a
  // block.
  T& append(const Key& key) {
    if (size_ == capacity_) {
      if (capacity_ == 0) {
        new (one_) value_type(std::piecewise_construct, std::forward_as_tuple(key),
                              std::tuple<>());
        capacity_ = 1;
        size_ = 1;
        return inlineEntry()->second;
      }
      uint32_t capacity = capacity_ * 2;
      value_type* grown = allocate(capacity);
      moveEntriesTo(grown);
      block_ = grown;
      capacity_ = capacity;
    }
    new (array() + size_) value_type(std::piecewise_construct,
                                     std::forward_as_tuple(key), std::tuple<>());
    return array()[size_++].second;
  }

  // Moves the entries to `to`, releasing where they were.
  void moveEntriesTo(value_type* to) {
    value_type* from = array();
    std::uninitialized_move(from, from + size_, to);
    std::destroy(from, from + size_);
    if (capacity_ > 1) release(from);
  }

  void buildIndex() {
    auto* ix = new Index;
    ix->entries.reserve(size_ * 2);
    std::move(array(), array() + size_, std::back_inserter(ix->entries));
    std::destroy(array(), array() + size_);
    if (capacity_ > 1) release(array());
    block_ = ix;
    capacity_ = kIndexed;
    rehash(kLinearLimit * 4);
  }

  void rehash(size_t slotCount) {
    Index& ix = *index();
    ix.slots.assign(slotCount, Slot());
    for (uint32_t i = 0; i < ix.entries.size(); ++i)
      place(hashOf(ix.entries[i].first), i);
  }

  void place(uint64_t hash, uint32_t entry) {
    std::vector<Slot>& slots = index()->slots;
    size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i].entry != kNone) i = (i + 1) & mask;
    slots[i] = {entry, static_cast<uint32_t>(hash >> 32)};
  }

  // By capacity_: 0, nothing; 1, the one entry, in `one_`; kIndexed, the
  // Index in `block_`, which holds the entries; else room for capacity_
  // entries in `block_`, in insertion order.
  union {
    void* block_ = nullptr;
    alignas(value_type) unsigned char one_[sizeof(value_type)];
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// A vector one pointer wide: its size and capacity head its block, and an
// empty one holds no block. Records carry lists that are nearly always
// empty (a diagnostic's notes, a message's ranges), hundreds of thousands of
// times over. The inline capacity is a hint only.
//
// Wide corpus, vs std::vector: 369 -> 350 MB peak, 1.57 -> 1.50 s.
template <typename T, unsigned InlineCapacity = 0>
class SmallVector {
 public:
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() = default;
  SmallVector(std::initializer_list<T> values) { append(values.begin(), values.end()); }
  SmallVector(const SmallVector& other) { append(other.begin(), other.end()); }
  SmallVector(SmallVector&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)) {}
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      SmallVector copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    SmallVector moved(std::move(other));
    std::swap(block_, moved.block_);
    return *this;
  }
  ~SmallVector() {
    if (!block_) return;  // empty, as nearly every one is
    clear();
    ::operator delete(block_);
  }

  size_t size() const { return block_ ? block_->size : 0; }
  size_t capacity() const { return block_ ? block_->capacity : 0; }
  bool empty() const { return size() == 0; }

  T* data() { return block_ ? elements() : nullptr; }
  const T* data() const { return block_ ? elements() : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](size_t i) { return elements()[i]; }
  const T& operator[](size_t i) const { return elements()[i]; }
  T& front() { return elements()[0]; }
  const T& front() const { return elements()[0]; }
  T& back() { return elements()[size() - 1]; }
  const T& back() const { return elements()[size() - 1]; }

  void reserve(size_t wanted) {
    if (wanted > capacity()) moveInto(allocate(wanted));
  }
  // Default-constructed elements are added, or the last ones destroyed.
  void resize(size_t wanted) {
    reserve(wanted);
    while (size() > wanted) pop_back();
    while (size() < wanted) emplace_back();
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    size_t n = size();
    if (n == capacity()) {
      // Built before the elements move: `args` may name one of them.
      Block* grown = allocate(n ? n * 2 : 1);
      T* added = new (grown->elements() + n) T(std::forward<Args>(args)...);
      moveInto(grown);
      ++block_->size;
      return *added;
    }
    T* added = new (elements() + n) T(std::forward<Args>(args)...);
    ++block_->size;
    return *added;
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() {
    elements()[size() - 1].~T();
    --block_->size;
  }
  void clear() {
    while (!empty()) pop_back();
  }

 private:
  static_assert(alignof(T) <= 16, "elements follow a 16-byte block head");

  struct alignas(16) Block {
    size_t size;
    size_t capacity;
    T* elements() { return reinterpret_cast<T*>(this + 1); }
  };

  T* elements() const { return block_->elements(); }

  static Block* allocate(size_t capacity) {
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(T));
    return new (raw) Block{0, capacity};
  }
  // Moves the elements into `grown`, which takes the old block's place.
  void moveInto(Block* grown) {
    size_t n = size();
    for (size_t i = 0; i < n; ++i) {
      new (grown->elements() + i) T(std::move(elements()[i]));
      elements()[i].~T();
    }
    grown->size = n;
    ::operator delete(block_);
    block_ = grown;
  }
  template <typename It>
  void append(It first, It last) {
    reserve(static_cast<size_t>(last - first));
    for (; first != last; ++first) emplace_back(*first);
  }

  Block* block_ = nullptr;
};

}  // namespace voln

#endif  // VOLN_CONTAINERS_H
