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

// Each run on a thread of its own, whose arena starts empty.
template <typename Body>
void onFreshThread(Body body) {
  std::thread(body).join();
}

TEST(RunStringTest, ARunOfStringsMetAgainInItsOrderIsSharedWhole) {
  onFreshThread([] {
    // More strings than the recent ones kept by hash, so that many of them
    // push each other out there.
    std::vector<std::string> run;
    for (int i = 0; i < 40'000; ++i)
      run.push_back("change 'include/h" + std::to_string(i % 200) + ".h' at " +
                    std::to_string(i));
    std::vector<RunString> last;
    size_t grew = 0;
    for (int pass = 0; pass < 4; ++pass) {
      size_t before = runStringArenaBytes();
      std::vector<RunString> now(run.begin(), run.end());
      grew = runStringArenaBytes() - before;
      for (size_t i = 0; i < run.size(); ++i) ASSERT_EQ(now[i].view(), run[i]);
      if (pass == 3) {
        for (size_t i = 0; i < run.size(); ++i)
          ASSERT_EQ(now[i].data(), last[i].data()) << i;
      }
      last = std::move(now);
    }
    EXPECT_EQ(grew, 0u);
  });
}

TEST(RunStringTest, StringsBesideTheOnesMetBeforeKeepTheirOwnValues) {
  onFreshThread([] {
    // Near misses of the string stored after the last one met: longer,
    // shorter, one byte apart, a prefix; and strings of a block of their own
    // and chunks filled to their end in between.
    std::vector<std::string> first = {"alpha", "beta", "gamma", "delta",
                                      std::string(40'000, 'b'), "epsilon"};
    for (int i = 0; i < 3000; ++i)
      first.push_back("filler " + std::to_string(i) + std::string(90, 'f'));
    first.push_back("omega");
    std::vector<RunString> held(first.begin(), first.end());
    const std::vector<std::string> asked = {
        "alpha", "betax",  "alpha", "bet",   "alpha", "betb",  "beta",
        "gamma", "delta",  std::string(40'000, 'b'), "epsilon", "filler 0",
        "alpha", "beta",   "gamma", "delta", std::string(40'000, 'c'),
        "filler 2999" + std::string(90, 'f'), "omega", "omega", "new one",
        "omega", ""};
    for (const std::string& text : asked) {
      RunString s(text);
      EXPECT_EQ(s.view(), text);
      EXPECT_EQ(s.data()[s.size()], '\0');
    }
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(held[i].view(), first[i]);
  });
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
