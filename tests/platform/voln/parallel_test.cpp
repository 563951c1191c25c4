// The parallel loops: every index once, the work really spread, emits in
// order and never overlapping, and the thread count the affinity mask gives.
#include "platform/voln/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace voln {
namespace {

// "w3" for kind 'w' and item 3. Built by appending: g++ 12 at -O3 reports a
// false overlap (-Wrestrict) in "w" + std::to_string(i).
std::string event(char kind, size_t item) {
  std::string text(1, kind);
  text += std::to_string(item);
  return text;
}

TEST(ParallelForTest, CallsEveryIndexExactlyOnce) {
  for (unsigned threads : {1u, 2u, 3u, 15u, 64u}) {
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(5000)}) {
      std::vector<std::atomic<int>> calls(count);
      parallelFor(threads, count, [&](size_t i) { calls[i].fetch_add(1); });
      for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(calls[i].load(), 1) << threads << " threads, " << count
                                      << " items, index " << i;
    }
  }
}

TEST(ParallelForTest, OneThreadRunsInOrderOnTheCallingThread) {
  std::vector<size_t> order;
  std::set<std::thread::id> ran;
  parallelFor(1, 100, [&](size_t i) {
    order.push_back(i);
    ran.insert(std::this_thread::get_id());
  });
  ASSERT_EQ(order.size(), 100u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Item 0 waits for item 1 to start: only a second thread can start it. The
// wait is bounded, so a loop that ran serially fails instead of hanging.
TEST(ParallelForTest, ItemsRunConcurrently) {
  std::atomic<bool> secondStarted{false};
  bool sawSecond = false;
  parallelFor(2, 2, [&](size_t i) {
    if (i == 1) {
      secondStarted = true;
      return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!secondStarted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    sawSecond = secondStarted;
  });
  EXPECT_TRUE(sawSecond);
}

TEST(ParallelForInOrderTest, EmitsAscendingEachAfterItsWorkNeverOverlapping) {
  for (unsigned threads : {1u, 2u, 7u, 32u}) {
    const size_t count = 3000;
    std::vector<std::atomic<bool>> worked(count);
    std::vector<size_t> emitted;
    std::atomic<int> emitting{0};
    bool overlapped = false, emittedBeforeWork = false;
    parallelForInOrder(
        threads, count,
        [&](size_t i) {
          // Uneven work, so later items often finish first.
          volatile unsigned spin = 0;
          for (unsigned k = 0; k < (i % 13) * 200; ++k) spin = spin + k;
          worked[i] = true;
        },
        [&](size_t i) {
          if (emitting.fetch_add(1) != 0) overlapped = true;
          if (!worked[i]) emittedBeforeWork = true;
          emitted.push_back(i);
          emitting.fetch_sub(1);
        });
    ASSERT_EQ(emitted.size(), count) << threads;
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(emitted[i], i) << threads;
    EXPECT_FALSE(overlapped) << threads;
    EXPECT_FALSE(emittedBeforeWork) << threads;
  }
}

// Waits, at most 20 s, until `count` is at least `wanted`; whether it got
// there.
bool waitUntil(const std::atomic<size_t>& count, size_t wanted) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count < wanted && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return count >= wanted;
}

// While one thread emits, the others finish items and take the next: here
// the first emit waits for twice as many later items as there are threads
// to be worked, which an emit that kept the others from going on would
// wait for in vain.
TEST(ParallelForInOrderTest, WorkGoesOnWhileAnItemIsEmitted) {
  const unsigned threads = 4;
  std::atomic<size_t> worked{0};
  bool sawLaterWork = false;
  parallelForInOrder(
      threads, 40, [&](size_t) { ++worked; },
      [&](size_t i) {
        if (i == 0) sawLaterWork = waitUntil(worked, 1 + 2 * threads);
      });
  EXPECT_TRUE(sawLaterWork);
  EXPECT_EQ(worked, 40u);
}

TEST(ParallelForInOrderTest, OneThreadEmitsEachItemRightAfterItsWork) {
  std::vector<std::string> events;
  parallelForInOrder(
      1, 3, [&](size_t i) { events.push_back(event('w', i)); },
      [&](size_t i) { events.push_back(event('e', i)); });
  EXPECT_EQ(events, (std::vector<std::string>{"w0", "e0", "w1", "e1", "w2", "e2"}));
}

// Items made by `produce` (until it returns false) and handed in one by one,
// as a producer does.
void runPipeline(unsigned threads, size_t window,
                 const std::function<bool(size_t)>& produce,
                 const std::function<void(size_t)>& work,
                 const std::function<void(size_t)>& emit) {
  OrderedWork pipeline(threads, window, work, emit);
  for (;;) {
    size_t i = pipeline.add();
    if (!produce(i)) break;
    pipeline.submit(i);
  }
  pipeline.finish();
}

TEST(OrderedWorkTest, EveryItemOnceEmitsInOrderWithinTheWindow) {
  for (unsigned threads : {1u, 2u, 3u, 8u, 32u}) {
    for (size_t window : {size_t(1), size_t(2), size_t(5), size_t(64)}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, window " +
                   std::to_string(window));
      const size_t count = 2000;
      std::vector<std::atomic<int>> worked(count);
      std::atomic<size_t> emittedCount{0};
      std::vector<size_t> emitted;
      std::atomic<int> emitting{0};
      bool overlapped = false, outOfWindow = false, emittedBeforeWork = false;
      std::thread::id producer;
      bool producedElsewhere = false;
      runPipeline(
          threads, window,
          [&](size_t i) {
            if (i == 0) producer = std::this_thread::get_id();
            if (std::this_thread::get_id() != producer) producedElsewhere = true;
            // Item i may reuse the slot of item i - window only once that
            // one is emitted.
            if (i >= window && emittedCount.load() < i - window + 1)
              outOfWindow = true;
            return i < count;
          },
          [&](size_t i) {
            volatile unsigned spin = 0;
            for (unsigned k = 0; k < (i * 7 % 11) * 300; ++k) spin = spin + k;
            worked[i].fetch_add(1);
          },
          [&](size_t i) {
            if (emitting.fetch_add(1) != 0) overlapped = true;
            if (worked[i].load() != 1) emittedBeforeWork = true;
            emitted.push_back(i);
            emittedCount.fetch_add(1);
            emitting.fetch_sub(1);
          });
      ASSERT_EQ(emitted.size(), count);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(emitted[i], i);
        ASSERT_EQ(worked[i].load(), 1) << i;
      }
      EXPECT_FALSE(overlapped);
      EXPECT_FALSE(outOfWindow);
      EXPECT_FALSE(emittedBeforeWork);
      EXPECT_FALSE(producedElsewhere);
    }
  }
}

// With the window full, the producer works a waiting item itself: here the
// only other thread waits in item 0 for item 1, which no one else would
// take. The wait is bounded, so a producer that only waited fails the test.
TEST(OrderedWorkTest, ProducerWithAFullWindowWorksAWaitingItem) {
  std::atomic<bool> secondDone{false};
  bool firstSawSecond = false;
  runPipeline(
      2, 2, [&](size_t i) { return i < 3; },
      [&](size_t i) {
        if (i == 1) secondDone = true;
        if (i != 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!secondDone && std::chrono::steady_clock::now() < deadline)
          std::this_thread::yield();
        firstSawSecond = secondDone;
      },
      [](size_t) {});
  EXPECT_TRUE(firstSawSecond);
}

// As for the loop: the threads go on working and taking items, and the
// producer handing them in, while an item is emitted.
TEST(OrderedWorkTest, WorkGoesOnWhileAnItemIsEmitted) {
  const unsigned threads = 4;
  std::atomic<size_t> worked{0};
  bool sawLaterWork = false;
  runPipeline(
      threads, 64, [&](size_t i) { return i < 40; }, [&](size_t) { ++worked; },
      [&](size_t i) {
        if (i == 0) sawLaterWork = waitUntil(worked, 1 + 2 * threads);
      });
  EXPECT_TRUE(sawLaterWork);
  EXPECT_EQ(worked, 40u);
}

TEST(OrderedWorkTest, OneThreadProducesWorksAndEmitsEachItemInTurn) {
  std::vector<std::string> events;
  runPipeline(
      1, 4,
      [&](size_t i) {
        events.push_back(event('p', i));
        return i < 2;
      },
      [&](size_t i) { events.push_back(event('w', i)); },
      [&](size_t i) { events.push_back(event('e', i)); });
  EXPECT_EQ(events, (std::vector<std::string>{"p0", "w0", "e0", "p1", "w1", "e1", "p2"}));
}

TEST(OrderedWorkTest, NothingProducedNothingWorked) {
  for (unsigned threads : {1u, 4u}) {
    int calls = 0;
    runPipeline(
        threads, 3, [&](size_t) { return false; }, [&](size_t) { ++calls; },
        [&](size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
  }
}

// The count follows the calling thread's affinity mask.
TEST(AvailableThreadsTest, FollowsTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int allowed = CPU_COUNT(&original);
  EXPECT_EQ(availableThreads(), static_cast<unsigned>(allowed));

  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &original)) cpus.push_back(cpu);
  for (size_t keep = 1; keep <= cpus.size(); ++keep) {
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (size_t k = 0; k < keep; ++k) CPU_SET(cpus[k], &fewer);
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(availableThreads(), keep);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
}  // namespace voln
