#include "platform/voln/containers.h"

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

// The order the map's users see must be the hash map's, at every size and
// across the switch from scanning to the bucket index and every regrowth.
TEST(StringMapTest, IteratesAsTheHashMapGivenTheSameInsertions) {
  std::mt19937 random(11);
  for (size_t count : {1, 2, 3, 5, 8, 9, 13, 14, 30, 100, 300, 3000}) {
    SCOPED_TRACE(count);
    voln::StringMap<int> map;
    std::unordered_map<std::string, int> reference;
    std::vector<std::string> keys = pathsFrom(random, count);
    for (size_t i = 0; i < keys.size(); ++i) {
      map[keys[i]] += static_cast<int>(i);
      reference[keys[i]] += static_cast<int>(i);
      if (i < 40 || i % 97 == 0) {
        ASSERT_EQ(inOrder(map), inOrder(reference)) << i;
      }
    }
    ASSERT_EQ(inOrder(map), inOrder(reference));
    ASSERT_EQ(map.size(), reference.size());
    for (const auto& [key, value] : reference) {
      ASSERT_EQ(map.count(key), 1u) << key;
      ASSERT_EQ(map.at(key), value) << key;
      ASSERT_EQ(map.find(key)->second, value) << key;
    }
    EXPECT_EQ(map.count("/src/absent.h"), 0u);
    EXPECT_TRUE(map.find("/src/absent.h") == map.end());

    // A copy goes on as a copy of the hash map would.
    voln::StringMap<int> copy = map;
    std::unordered_map<std::string, int> referenceCopy = reference;
    for (const std::string& key : pathsFrom(random, 20)) {
      copy[key] = 1;
      referenceCopy[key] = 1;
    }
    EXPECT_EQ(inOrder(copy), inOrder(referenceCopy));
    EXPECT_EQ(inOrder(map), inOrder(reference));
  }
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
  EXPECT_TRUE(map.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(map.begin() == map.end());
  map["b.cpp"] = 4;
  EXPECT_EQ(inOrder(map), (Entries{{"b.cpp", 4}}));
  moved = std::move(map);
  EXPECT_EQ(inOrder(moved), (Entries{{"b.cpp", 4}}));
}

}  // namespace
