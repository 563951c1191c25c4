#include "platform/voln/parallel.h"

#include <sched.h>
#include <sys/resource.h>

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

unsigned threadsWithinAddressSpace(unsigned threads) {
  rlimit space, stack;
  if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
    return threads;
  // Without a limit on the stack, threads get the usual 8 MB.
  rlim_t stackSize = rlim_t{8} << 20;
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
    stackSize = std::max<rlim_t>(stack.rlim_cur, 1);
  rlim_t room = space.rlim_cur / 4 / stackSize;
  return static_cast<unsigned>(std::clamp<rlim_t>(room, 1, threads));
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
  // finished one after it, one thread at a time, so emits never overlap;
  // outside the lock, so that the others meanwhile go on to their next item.
  std::mutex lock;
  std::vector<char> done(count, 0);
  size_t nextToEmit = 0;
  bool emitting = false;
  parallelFor(threads, count, [&](size_t i) {
    work(i);
    std::unique_lock<std::mutex> hold(lock);
    done[i] = 1;
    if (emitting) return;  // that thread sees this one done
    emitting = true;
    while (nextToEmit < count && done[nextToEmit]) {
      size_t next = nextToEmit++;
      hold.unlock();
      emit(next);
      hold.lock();
    }
    emitting = false;
  });
}

OrderedWork::OrderedWork(unsigned threads, size_t window,
                         std::function<void(size_t)> work,
                         std::function<void(size_t)> emit)
    : work_(std::move(work)),
      emit_(std::move(emit)),
      window_(std::max<size_t>(window, 1)) {
  if (threads <= 1) return;
  done_.assign(window_, 0);
  submitted_.assign(window_, 0);
  threads_.reserve(threads - 1);
  for (unsigned t = 0; t + 1 < threads; ++t) {
    // A thread the system refuses only leaves its share to the others.
    try {
      threads_.emplace_back([this] { drain(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

OrderedWork::~OrderedWork() { finish(); }

size_t OrderedWork::add() {
  if (threads_.empty()) return taken_++;
  std::unique_lock<std::mutex> hold(lock_);
  // While the window is full the producer works too, rather than wait.
  while (taken_ - emitted_ >= window_) {
    if (claimed_ < produced_)
      workOne(hold);
    else
      slotFree_.wait(hold);
  }
  return taken_++;
}

void OrderedWork::submit(size_t index) {
  if (threads_.empty()) {
    work_(index);
    emit_(index);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    submitted_[index % window_] = 1;
    // Items are worked in the order they were taken.
    while (produced_ < taken_ && submitted_[produced_ % window_]) {
      submitted_[produced_ % window_] = 0;
      ++produced_;
    }
  }
  itemReady_.notify_one();
}

void OrderedWork::finish() {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_) return;
    ended_ = true;
  }
  itemReady_.notify_all();
  drain();
  for (std::jthread& thread : threads_) thread.join();
  threads_.clear();
}

// Works items until production has ended and none is left unclaimed.
void OrderedWork::drain() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    itemReady_.wait(hold, [&] { return claimed_ < produced_ || ended_; });
    if (claimed_ == produced_) {
      if (ended_) return;
      continue;
    }
    workOne(hold);
  }
}

// Claims the next item and works it, the lock released meanwhile.
void OrderedWork::workOne(std::unique_lock<std::mutex>& hold) {
  size_t i = claimed_++;
  hold.unlock();
  work_(i);
  hold.lock();
  done_[i % window_] = 1;
  // Whoever completes the first item not yet emitted emits the run of
  // finished ones from there, unless another is emitting already, who then
  // sees this one done. The emits run outside the lock, so that the others
  // meanwhile mark their items done and claim the next; an item's slot is
  // freed once its emit has returned.
  if (emitting_) return;
  emitting_ = true;
  while (emitted_ < produced_ && done_[emitted_ % window_]) {
    size_t next = emitted_;
    done_[next % window_] = 0;
    hold.unlock();
    emit_(next);
    hold.lock();
    emitted_ = next + 1;
    slotFree_.notify_all();
  }
  emitting_ = false;
}

}  // namespace voln
