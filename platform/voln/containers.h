// The support library's containers.
#ifndef VOLN_CONTAINERS_H
#define VOLN_CONTAINERS_H

#include <algorithm>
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
#include <unordered_map>
#include <utility>
#include <vector>

namespace voln {

// A map from strings to T, held in one array: a decoded message's fix names
// one to three files, and a hash map's bucket array, node and key copy for
// each cost more than the replacements themselves. Up to kLinearLimit
// entries a lookup scans the array; past it a bucket index finds them, so
// any size stays O(1) a lookup. The map itself is 16 bytes.
//
// Iteration visits the entries in exactly the order a
// std::unordered_map<std::string, T> given the same insertions would: each
// new entry takes the place that map's buckets and growth rule give it.
// Messages that follow a fix's order therefore do not depend on which
// container holds it.
//
// Wide corpus, vs std::unordered_map: 478 -> 407 MB peak, 1.90 -> 1.75 s.
// The map's own size, 48 bytes down to 16, took the peak 28 MB lower again.
//
// Inserting invalidates references and iterators into the map.
template <typename T>
class StringMap {
 public:
  using key_type = std::string;
  using mapped_type = T;
  using value_type = std::pair<std::string, T>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StringMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return map_->entry(at_).kv; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      at_ = map_->entry(at_).next;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    friend class StringMap;
    const_iterator(const StringMap* map, uint32_t at) : map_(map), at_(at) {}
    const StringMap* map_ = nullptr;
    uint32_t at_ = kNone;
  };

  StringMap() = default;
  StringMap(const StringMap& other) : size_(other.size_) {
    if (other.indexed()) {
      block_ = new Index(*other.index());
      capacity_ = kIndexed;
    } else if (other.size_) {
      block_ = allocate(other.size_);
      capacity_ = other.size_;
      for (uint32_t i = 0; i < size_; ++i)
        new (array() + i) Entry(other.array()[i]);
    }
  }
  StringMap(StringMap&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  StringMap& operator=(const StringMap& other) {
    if (this != &other) *this = StringMap(other);
    return *this;
  }
  // The moved-from map is empty.
  StringMap& operator=(StringMap&& other) noexcept {
    StringMap moved(std::move(other));
    std::swap(block_, moved.block_);
    std::swap(size_, moved.size_);
    std::swap(capacity_, moved.capacity_);
    return *this;
  }
  ~StringMap() {
    if (indexed()) {
      delete index();
      return;
    }
    for (uint32_t i = 0; i < size_; ++i) array()[i].~Entry();
    release(array());
  }

  // The value of `key`, a default-constructed one inserted when absent.
  T& operator[](std::string_view key) {
    uint32_t at = indexOf(key);
    if (at != kNone) return entry(at).kv.second;
    return insert(key);
  }

  const_iterator find(std::string_view key) const {
    return {this, indexOf(key)};
  }
  size_t count(std::string_view key) const { return indexOf(key) != kNone; }
  // `key` must be present.
  const T& at(std::string_view key) const {
    uint32_t i = indexOf(key);
    if (i == kNone) std::abort();
    return entry(i).kv.second;
  }
  T& at(std::string_view key) {
    return const_cast<T&>(std::as_const(*this).at(key));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const {
    return {this, indexed() ? index()->head : size_ ? 0 : kNone};
  }
  const_iterator end() const { return {this, kNone}; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Stands for the chain's start where the node before another is wanted.
  static constexpr uint32_t kBeforeFirst = UINT32_MAX - 1;
  // The capacity of an indexed map, whose entries the index holds.
  static constexpr uint32_t kIndexed = UINT32_MAX;
  static constexpr uint32_t kLinearLimit = 8;

  struct Entry {
    value_type kv;
    uint32_t next;    // in iteration order; kNone after the last
    uint32_t bucket;  // for the current bucket count
  };

  // The hash map's bucket count and growth-rule state.
  struct Growth {
    size_t bucketCount = 1;
    size_t nextResize = 0;

    // Whether adding one to `size` entries changes the bucket count.
    bool grow(size_t size) {
      std::__detail::_Prime_rehash_policy rule;
      rule._M_reset(nextResize);
      auto [grows, count] = rule._M_need_rehash(bucketCount, size, 1);
      nextResize = rule._M_state();
      if (grows) bucketCount = count;
      return grows;
    }
  };

  // Past kLinearLimit entries.
  struct Index {
    std::vector<Entry> entries;  // in insertion order
    Growth growth;
    // For each bucket the node before its first in the chain, kNone when it
    // is empty.
    std::vector<uint32_t> buckets;
    uint32_t head = kNone;
  };

  // Up to kLinearLimit entries the growth state follows from the size alone.
  static const Growth& growthAt(size_t size) {
    static const auto table = [] {
      std::array<Growth, kLinearLimit + 1> t;
      for (size_t n = 1; n <= kLinearLimit; ++n) {
        t[n] = t[n - 1];
        t[n].grow(n - 1);
      }
      return t;
    }();
    return table[size];
  }

  static size_t hashOf(std::string_view key) {
    return std::hash<std::string_view>()(key);
  }
  static Entry* allocate(uint32_t capacity) {
    return static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
  }
  static void release(Entry* entries) { ::operator delete(entries); }

  bool indexed() const { return capacity_ == kIndexed; }
  Entry* array() const { return static_cast<Entry*>(block_); }
  Index* index() const { return static_cast<Index*>(block_); }
  const Entry& entry(uint32_t i) const {
    return indexed() ? index()->entries[i] : array()[i];
  }
  Entry& entry(uint32_t i) {
    return indexed() ? index()->entries[i] : array()[i];
  }
  uint32_t nextOf(uint32_t node) const {
    return node == kBeforeFirst ? index()->head : index()->entries[node].next;
  }
  void setNext(uint32_t node, uint32_t next) {
    if (node == kBeforeFirst)
      index()->head = next;
    else
      index()->entries[node].next = next;
  }

  uint32_t indexOf(std::string_view key) const {
    if (!indexed()) {
      for (uint32_t i = 0; i < size_; ++i)
        if (array()[i].kv.first == key) return i;
      return kNone;
    }
    const std::vector<Entry>& entries = index()->entries;
    size_t bucket = hashOf(key) % index()->growth.bucketCount;
    uint32_t before = index()->buckets[bucket];
    if (before == kNone) return kNone;
    for (uint32_t i = nextOf(before); i != kNone && entries[i].bucket == bucket;
         i = entries[i].next)
      if (entries[i].kv.first == key) return i;
    return kNone;
  }

  T& insert(std::string_view key) {
    size_t hash = hashOf(key);
    if (!indexed()) {
      if (size_ < kLinearLimit) {
        size_t count = growthAt(size_ + 1).bucketCount;
        // Only a first insertion changes the bucket count this early; if
        // another did, the index would rechain the entries.
        if (size_ == 0 || count == growthAt(size_).bucketCount)
          return insertScanned(key, static_cast<uint32_t>(hash % count));
      }
      buildIndex();
    }
    std::vector<Entry>& entries = index()->entries;
    if (index()->growth.grow(entries.size())) relink();
    uint32_t at = static_cast<uint32_t>(entries.size());
    uint32_t bucket = static_cast<uint32_t>(hash % index()->growth.bucketCount);
    entries.push_back(Entry{value_type(std::string(key), T()), kNone, bucket});
    ++size_;
    linkFirstInBucket(at);
    return entries[at].kv.second;
  }

  // Without the index the array is kept in chain order. A bucket's entries
  // are adjacent in the chain; a new one goes first among them, or first of
  // all when its bucket is empty.
  T& insertScanned(std::string_view key, uint32_t bucket) {
    uint32_t at = 0;
    while (at < size_ && array()[at].bucket != bucket) ++at;
    if (at == size_) at = 0;
    Entry added{value_type(std::string(key), T()), kNone, bucket};
    if (size_ == capacity_) {
      uint32_t capacity = capacity_ ? capacity_ * 2 : 1;
      Entry* grown = allocate(capacity);
      for (uint32_t i = 0; i < size_; ++i) {
        new (grown + (i < at ? i : i + 1)) Entry(std::move(array()[i]));
        array()[i].~Entry();
      }
      new (grown + at) Entry(std::move(added));
      release(array());
      block_ = grown;
      capacity_ = capacity;
    } else {
      new (array() + size_) Entry(std::move(added));
      std::rotate(array() + at, array() + size_, array() + size_ + 1);
    }
    ++size_;
    for (uint32_t i = 0; i < size_; ++i)
      array()[i].next = i + 1 < size_ ? i + 1 : kNone;
    return array()[at].kv.second;
  }

  void buildIndex() {
    auto index = std::make_unique<Index>();
    index->entries.reserve(size_ * 2);
    for (uint32_t i = 0; i < size_; ++i) {
      index->entries.push_back(std::move(array()[i]));
      array()[i].~Entry();
    }
    release(array());
    index->growth = growthAt(size_);
    index->buckets.assign(index->growth.bucketCount, kNone);
    index->head = size_ ? 0 : kNone;
    for (uint32_t i = 0; i < size_; ++i)
      if (index->buckets[index->entries[i].bucket] == kNone)
        index->buckets[index->entries[i].bucket] = i == 0 ? kBeforeFirst : i - 1;
    block_ = index.release();
    capacity_ = kIndexed;
  }

  void linkFirstInBucket(uint32_t node) {
    std::vector<Entry>& entries = index()->entries;
    std::vector<uint32_t>& buckets = index()->buckets;
    uint32_t bucket = entries[node].bucket;
    if (buckets[bucket] != kNone) {
      entries[node].next = nextOf(buckets[bucket]);
      setNext(buckets[bucket], node);
      return;
    }
    entries[node].next = index()->head;
    index()->head = node;
    if (entries[node].next != kNone)
      buckets[entries[entries[node].next].bucket] = node;
    buckets[bucket] = kBeforeFirst;
  }

  // Rechains the entries for a new bucket count as the hash map rehashes:
  // in chain order, each goes first in its bucket, a new bucket at the
  // front of the chain.
  void relink() {
    size_t count = index()->growth.bucketCount;
    std::vector<uint32_t>& buckets = index()->buckets;
    buckets.assign(count, kNone);
    uint32_t node = index()->head;
    index()->head = kNone;
    uint32_t firstBucket = 0;
    while (node != kNone) {
      Entry& e = index()->entries[node];
      uint32_t next = e.next;
      e.bucket = static_cast<uint32_t>(hashOf(e.kv.first) % count);
      if (buckets[e.bucket] == kNone) {
        e.next = index()->head;
        index()->head = node;
        buckets[e.bucket] = kBeforeFirst;
        if (e.next != kNone) buckets[firstBucket] = node;
        firstBucket = e.bucket;
      } else {
        e.next = nextOf(buckets[e.bucket]);
        setNext(buckets[e.bucket], node);
      }
      node = next;
    }
  }

  // Unindexed: room for `capacity_` entries, in chain order. Indexed: the
  // Index, which holds them.
  void* block_ = nullptr;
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
