#include "platform/voln/run_string.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace voln {
namespace {

TEST(RunStringTest, HoldsWhatItWasGiven) {
  const std::string cases[] = {
      "a",
      "src/widget.cpp",
      std::string("with\0nul", 8),
      std::string(300'000, 'x'),  // a block of its own
  };
  for (const std::string& text : cases) {
    RunString s(text);
    EXPECT_EQ(s.size(), text.size());
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(s.str(), text);
    EXPECT_EQ(s.data()[s.size()], '\0');  // readable as a C string
    EXPECT_FALSE(s.empty());
  }
  RunString none, emptied("");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, emptied);
  EXPECT_EQ(none.view(), "");
  EXPECT_STREQ(none.data(), "");
}

TEST(RunStringTest, ComparesByContentWhereverItIsHeld) {
  RunString here("include/h006.h");
  RunString other;
  std::thread([&] { other = RunString("include/h006.h"); }).join();
  // Another thread's arena holds its own copy; it outlives the thread.
  EXPECT_NE(here.data(), other.data());
  EXPECT_EQ(here, other);
  EXPECT_EQ(other.view(), "include/h006.h");

  RunString a("abc"), b("abd"), prefix("ab");
  EXPECT_LT(a, b);
  EXPECT_LT(prefix, a);
  EXPECT_GT(b, std::string_view("abc"));
  EXPECT_EQ(a, "abc");
  EXPECT_NE(a, "abcd");
  EXPECT_EQ("x: " + a + ";", "x: abc;");
}

TEST(RunStringTest, ARecentEqualStringIsShared) {
  size_t before = runStringArenaBytes();
  RunString first("/work/build/some/long/path/of/a/header.h");
  std::vector<RunString> again;
  for (int i = 0; i < 10'000; ++i)
    again.emplace_back(std::string("/work/build/some/long/path/of/a/header.h"));
  for (const RunString& s : again) EXPECT_EQ(s.data(), first.data());
  // 10,000 copies would take 450 KB; shared, at most one more chunk.
  EXPECT_LE(runStringArenaBytes() - before, 256u * 1024);
}

TEST(RunStringTest, ThreadsStoreAtOnceAndReadEachOthers) {
  constexpr int kThreads = 8, kEach = 20'000;
  std::vector<std::vector<RunString>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i)
        made[t].emplace_back("path/" + std::to_string(i % 100) + "/unit" +
                             std::to_string(t) + "-" + std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; i += 997)
      EXPECT_EQ(made[t][i], "path/" + std::to_string(i % 100) + "/unit" +
                                std::to_string(t) + "-" + std::to_string(i));
}

}  // namespace
}  // namespace voln
