#include "platform/voln/containers.h"
#include "platform/voln/run_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

template <typename Map>
Entries inOrder(const Map& map) {
  Entries out;
  for (const auto& [key, value] : map) out.emplace_back(key, value);
  return out;
}

// Paths as messages name them: mostly distinct, some repeated.
std::vector<std::string> pathsFrom(std::mt19937& random, size_t count) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    if (!keys.empty() && random() % 4 == 0)
      keys.push_back(keys[random() % keys.size()]);
    else
      keys.push_back("/src/dir" + std::to_string(random() % 1000) + "/f" +
                     std::to_string(i) + ".h");
  }
  return keys;
}

// The order the map's users see is the order of first insertion, at every
// size and across the switch from scanning to the index and every regrowth.
template <typename Key>
void checkInsertionOrder() {
  std::mt19937 random(11);
  for (size_t count : {1, 2, 3, 5, 8, 9, 13, 14, 30, 100, 300, 3000}) {
    SCOPED_TRACE(count);
    voln::StringMap<int, Key> map;
    Entries reference;  // in first-insertion order
    std::unordered_map<std::string, size_t> positions;
    std::vector<std::string> keys = pathsFrom(random, count);
    for (size_t i = 0; i < keys.size(); ++i) {
      map[keys[i]] += static_cast<int>(i);
      auto [at, added] = positions.emplace(keys[i], reference.size());
      if (added) reference.emplace_back(keys[i], 0);
      reference[at->second].second += static_cast<int>(i);
      if (i < 40 || i % 97 == 0) {
        ASSERT_EQ(inOrder(map), reference) << i;
      }
    }
    ASSERT_EQ(inOrder(map), reference);
    ASSERT_EQ(map.size(), reference.size());
    for (const auto& [key, value] : reference) {
      ASSERT_EQ(map.count(key), 1u) << key;
      ASSERT_EQ(map.at(key), value) << key;
      ASSERT_EQ(map.find(key)->second, value) << key;
    }
    EXPECT_EQ(map.count("/src/absent.h"), 0u);
    EXPECT_TRUE(map.find("/src/absent.h") == map.end());

    // A copy is independent and goes on in its own insertion order.
    voln::StringMap<int, Key> copy = map;
    Entries referenceCopy = reference;
    for (const std::string& key : pathsFrom(random, 20)) {
      if (!copy.count(key)) referenceCopy.emplace_back(key, 1);
      copy[key] = 1;
      for (auto& entry : referenceCopy)
        if (entry.first == key) entry.second = 1;
    }
    EXPECT_EQ(inOrder(copy), referenceCopy);
    EXPECT_EQ(inOrder(map), reference);
  }
}

// Keys held as strings of their own, or in the run's arenas.
TEST(StringMapTest, IteratesInInsertionOrder) {
  checkInsertionOrder<std::string>();
  checkInsertionOrder<voln::RunString>();
}

TEST(StringMapTest, AKeyOfTheKeyTypeIsTakenAsItIs) {
  voln::StringMap<int, voln::RunString> map;
  voln::RunString path("src/a.cpp");
  map[path] = 1;
  map["src/a.cpp"] += 1;
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first.data(), path.data());
  EXPECT_EQ(map.at("src/a.cpp"), 2);
}

TEST(StringMapTest, KeysAreExactStringsAndTheMovedFromMapIsEmpty) {
  voln::StringMap<int> map;
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(map.begin() == map.end());
  map["a.cpp"] = 1;
  map["./a.cpp"] = 2;
  map[std::string("a.cpp\0", 6)] = 3;
  ++map["a.cpp"];
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("a.cpp"), 2);
  EXPECT_EQ(map.at("./a.cpp"), 2);
  EXPECT_EQ(map.count("a.cp"), 0u);

  voln::StringMap<int> moved = std::move(map);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(map.begin() == map.end());
  map["b.cpp"] = 4;
  EXPECT_EQ(inOrder(map), (Entries{{"b.cpp", 4}}));
  moved = std::move(map);
  EXPECT_EQ(inOrder(moved), (Entries{{"b.cpp", 4}}));
  EXPECT_TRUE(map.empty());
}

// The first entry is held in the map itself, more in a block, many behind an
// index: copies and moves between maps of every pair of these sizes keep
// the entries (strings as keys and values, so that a lost or doubled one
// shows under the sanitizers).
TEST(StringMapTest, CopiesAndMovesKeepTheEntriesAtEverySize) {
  using Map = voln::StringMap<std::string>;
  auto made = [](size_t count, const std::string& tag) {
    Map map;
    for (size_t i = 0; i < count; ++i)
      map["dir/" + tag + std::to_string(i) + ".h"] = tag + std::to_string(i);
    return map;
  };
  auto contents = [](const Map& map) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : map) out.emplace_back(key, value);
    return out;
  };
  const size_t sizes[] = {0, 1, 2, 3, 9, 40};
  for (size_t from : sizes) {
    for (size_t onto : sizes) {
      SCOPED_TRACE(std::to_string(from) + " onto " + std::to_string(onto));
      const Map source = made(from, "s");
      const auto expected = contents(source);

      Map copied(source);
      EXPECT_EQ(contents(copied), expected);
      Map assigned = made(onto, "t");
      assigned = source;
      EXPECT_EQ(contents(assigned), expected);

      Map moving(source);
      Map moved(std::move(moving));
      EXPECT_EQ(contents(moved), expected);
      EXPECT_TRUE(moving.empty());
      Map target = made(onto, "t");
      target = std::move(moved);
      EXPECT_EQ(contents(target), expected);
      EXPECT_TRUE(moved.empty());

      // Both go on growing on their own.
      target["dir/added.h"] = "added";
      copied["dir/other.h"] = "other";
      EXPECT_EQ(target.size(), from + 1);
      EXPECT_EQ(target.at("dir/added.h"), "added");
      EXPECT_EQ(copied.count("dir/added.h"), 0u);
      EXPECT_EQ(contents(source), expected);
      if (from) {
        EXPECT_EQ(target.at("dir/s0.h"), "s0");
        EXPECT_EQ(contents(target).back().first, "dir/added.h");
      }
    }
  }
  Map self = made(1, "s");
  Map& alias = self;
  self = alias;
  self = std::move(alias);
  EXPECT_EQ(contents(self),
            (std::vector<std::pair<std::string, std::string>>{{"dir/s0.h", "s0"}}));
}


// The same random operations on SmallVector and std::vector leave the same
// elements; strings make every move and destruction matter under the
// sanitizers.
TEST(SmallVectorTest, FollowsTheStandardVectorThroughRandomOperations) {
  std::mt19937 random(5);
  voln::SmallVector<std::string, 1> small;
  std::vector<std::string> reference;
  auto same = [&] {
    return std::vector<std::string>(small.begin(), small.end()) == reference;
  };
  for (int step = 0; step < 3000; ++step) {
    std::string value = "element number " + std::to_string(step);
    switch (random() % 8) {
      case 0:
      case 1:
        small.push_back(value);
        reference.push_back(value);
        break;
      case 2:
        small.emplace_back(std::move(value));
        reference.emplace_back("element number " + std::to_string(step));
        break;
      case 3:
        // The argument is one of the elements while they move to a larger
        // block.
        if (!reference.empty()) {
          size_t i = random() % reference.size();
          small.push_back(small[i]);
          reference.push_back(reference[i]);
        }
        break;
      case 4: {
        size_t n = random() % 12;
        small.resize(n);
        reference.resize(n);
        break;
      }
      case 5:
        if (!reference.empty()) {
          small.pop_back();
          reference.pop_back();
        }
        break;
      case 6: {
        voln::SmallVector<std::string, 1> copy = small;
        voln::SmallVector<std::string, 1> moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        small = moved;
        moved.push_back("only in the copy");
        break;
      }
      case 7:
        small.reserve(small.size() + random() % 5);
        break;
    }
    ASSERT_TRUE(same()) << step;
    ASSERT_EQ(small.empty(), reference.empty());
    if (!reference.empty()) {
      ASSERT_EQ(small.front(), reference.front());
      ASSERT_EQ(small.back(), reference.back());
    }
    if (step % 500 == 499) {
      small.clear();
      reference.clear();
    }
  }
  voln::SmallVector<std::string, 1> listed = {"a", "b", "c"};
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(sizeof(listed), sizeof(void*));
}

}  // namespace
