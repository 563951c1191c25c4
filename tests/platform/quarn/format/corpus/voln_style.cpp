// A file written in the VOLN style: formatting it whole in VOLN changes
// nothing.
#include "inventory.h"

#include <map>
#include <string>
#include <vector>

namespace shop {
namespace {

constexpr int kMaxItems = 1'000;

enum class Kind { Food, Tool };

// One bit per flag, so values combine: fragile and heavy together are 3.
enum Flags {
  kNone = 0,
  kFragile = 1 << 0,
  kHeavy = 1 << 1,
};

struct Item {
  std::string Name;
  Kind K = Kind::Food;
  int Count = 0;
};

} // namespace

class Inventory {
public:
  explicit Inventory(int capacity) : capacity_(capacity) {}
  ~Inventory();

  int size() const { return static_cast<int>(items_.size()); }
  bool add(const Item &item);
  const Item *find(const std::string &name) const;

  template <typename F> void forEach(F &&visit) const {
    for (const Item &item : items_)
      visit(item);
  }

private:
  // Bounds the number of distinct names, not the sum of their counts.
  int capacity_;
  std::vector<Item> items_;
  // Maps a name to positions in items_, so an entry of items_ must not be moved without updating
  // it.
  std::map<std::string, std::vector<int>> index_;
};

bool Inventory::add(const Item &item) {
  if (size() >= capacity_ || item.Count <= 0)
    return false;
  for (auto &existing : items_) {
    if (existing.Name == item.Name) {
      // A known name adds to the count of its entry, which keeps names unique in items_.
      existing.Count += item.Count;
      return true;
    }
  }
  items_.push_back(item);
  // Runs after the push, so size() - 1 is the new item's position: 0 for the first.
  index_[item.Name].push_back(size() - 1);
  return true;
}

// The pointer leads into items_, so a later add that makes the vector grow leaves it dangling.
const Item *Inventory::find(const std::string &name) const {
  auto it = index_.find(name);
  if (it == index_.end())
    return nullptr;
  return &items_[it->second.front()];
}

int weigh(const Inventory &inventory, int perItem) {
  int total = 0;
  inventory.forEach([&](const Item &item) {
    switch (item.K) {
    case Kind::Food:
      total += item.Count * perItem;
      break;
    case Kind::Tool: {
      int heavy = item.Count * perItem * 2;
      total += heavy;
      break;
    }
    }
  });
  while (total > kMaxItems)
    total /= 2;
  // Takes off 1 from an odd total and 2 from an even one: 45 ends at 44, 44 at 42. An empty
  // inventory goes from 0 to -2 and returns 2.
  do {
    --total;
  } while (total % 2 != 0);
  return total > 0 ? total : -total;
}

const char *describe(Kind kind) {
  // Raw strings and escapes keep every byte.
  static const char *const kFood = R"txt(food "fresh")txt";
  if (kind == Kind::Food) {
    return kFood;
  } else {
    return "tool\t\"steel\"";
  }
}

long long scaled(long long value, unsigned shift) {
  // With shift 4 the mask is 0xF, so 0x53 becomes 0x50 | 0x5 = 0x55.
  long long mask = (1LL << shift) - 1;
  return (value & ~mask) | (value >> shift);
}

std::vector<std::string> namesLongerThan(const Inventory &inventory,
                                         unsigned length) {
  std::vector<std::string> names;
  inventory.forEach([&](const Item &item) {
    if (item.Name.size() > length && item.Count > 0 && item.K != Kind::Tool)
      names.push_back(item.Name);
  });
  return names;
}

} // namespace shop
