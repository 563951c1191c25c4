#include "platform/voln/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace voln {

unsigned availableThreads() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void parallelFor(unsigned threads, size_t count,
                 const std::function<void(size_t)>& body) {
  if (threads <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  auto drain = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      body(i);
  };
  size_t helpers = std::min<size_t>(threads, count) - 1;
  std::vector<std::jthread> started;
  started.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) {
    // A thread the system refuses (no memory for its stack, a process
    // limit) only leaves its share to the others.
    try {
      started.emplace_back(drain);
    } catch (const std::system_error&) {
      break;
    }
  }
  drain();
  // The jthreads join as `started` goes out of scope.
}

void parallelForInOrder(unsigned threads, size_t count,
                        const std::function<void(size_t)>& work,
                        const std::function<void(size_t)>& emit) {
  if (threads <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      work(i);
      emit(i);
    }
    return;
  }
  // Whoever completes the first item not yet emitted emits it and every
  // finished one after it, under the lock, so emits never overlap.
  std::mutex lock;
  std::vector<char> done(count, 0);
  size_t nextToEmit = 0;
  parallelFor(threads, count, [&](size_t i) {
    work(i);
    std::lock_guard<std::mutex> hold(lock);
    done[i] = 1;
    while (nextToEmit < count && done[nextToEmit]) emit(nextToEmit++);
  });
}

void orderedPipeline(unsigned threads, size_t window,
                     const std::function<bool(size_t)>& produce,
                     const std::function<void(size_t)>& work,
                     const std::function<void(size_t)>& emit) {
  if (threads <= 1) {
    for (size_t i = 0; produce(i); ++i) {
      work(i);
      emit(i);
    }
    return;
  }
  window = std::max<size_t>(window, 1);
  std::mutex lock;
  std::condition_variable itemReady;  // for the threads that work
  std::condition_variable slotFree;   // for the producer
  size_t produced = 0, claimed = 0, emitted = 0;
  bool ended = false;
  std::vector<char> done(window, 0);

  // Works items until production has ended and none is left unclaimed.
  auto drain = [&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      itemReady.wait(hold, [&] { return claimed < produced || ended; });
      if (claimed == produced) return;
      size_t i = claimed++;
      hold.unlock();
      work(i);
      hold.lock();
      done[i % window] = 1;
      // Whoever completes the first item not yet emitted emits the run of
      // finished ones from there.
      bool freed = false;
      while (emitted < produced && done[emitted % window]) {
        done[emitted % window] = 0;
        emit(emitted++);
        freed = true;
      }
      if (freed) slotFree.notify_one();
    }
  };

  std::vector<std::jthread> started;
  started.reserve(threads - 1);
  for (unsigned t = 0; t + 1 < threads; ++t) {
    try {
      started.emplace_back(drain);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started.empty()) {
    // No thread could be had: the calling thread does it all, in turn.
    for (size_t i = 0; produce(i); ++i) {
      work(i);
      emit(i);
    }
    return;
  }
  for (size_t i = 0;; ++i) {
    {
      std::unique_lock<std::mutex> hold(lock);
      slotFree.wait(hold, [&] { return produced - emitted < window; });
    }
    if (!produce(i)) break;
    {
      std::lock_guard<std::mutex> hold(lock);
      ++produced;
    }
    itemReady.notify_one();
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
  }
  itemReady.notify_all();
  drain();
  // The jthreads join as `started` goes out of scope.
}

}  // namespace voln
