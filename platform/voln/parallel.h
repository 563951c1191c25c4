// Work spread over threads: loops whose iterations are claimed one at a time
// from a shared counter, and a pipeline that keeps its items' order.
//
// No pool outlives its loop or pipeline: a run has a handful of parallel
// phases, and starting a thread costs microseconds against phases of
// milliseconds.
#ifndef VOLN_PARALLEL_H
#define VOLN_PARALLEL_H

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace voln {

// The threads this process may run on: the CPUs of its affinity mask, or the
// hardware's threads when the mask cannot be read; at least 1.
unsigned availableThreads();

// `threads`, or fewer under a limit on the address space (ulimit -v): each
// thread's stack reserves its whole size (ulimit -s) at once, and the
// stacks may take a quarter of the limit; at least 1.
unsigned threadsWithinAddressSpace(unsigned threads);

// Calls `body(i)` once for every i in [0, count), on at most `threads`
// threads, the calling thread one of them. Indices are claimed in ascending
// order one at a time, so one slow item holds up no other. With `threads` <=
// 1 or `count` <= 1 everything runs in order on the calling thread and no
// thread is started; when fewer threads can be started than asked for, those
// there are do the work. Returns once every call has returned. `body` must
// not throw.
void parallelFor(unsigned threads, size_t count,
                 const std::function<void(size_t)>& body);

// parallelFor, and `emit(i)` for every i in ascending order, each after
// `work(i)` has returned and as soon as every emit before it has: the calls
// of `emit` never overlap, and with one thread each follows its `work` at
// once; while one thread emits, the others go on working. So messages that
// each `work` keeps for its `emit` come out in one order, the order of one
// thread, whatever the number of threads.
void parallelForInOrder(unsigned threads, size_t count,
                        const std::function<void(size_t)>& work,
                        const std::function<void(size_t)>& emit);

// A pipeline whose items one thread makes and hands in one after another,
// and which are worked on several: `add` takes the next index (while
// `window` items are not yet emitted, it works one of them on the calling
// thread, or waits), the caller fills slot index % window of a ring it owns
// and calls `submit(index)`. Each item submitted is worked (`work(index)`)
// on one of at most `threads` threads, the calling one included, and
// emitted (`emit(index)`) in ascending order, after its `work` and never
// overlapping another emit (while one emits, the other threads go on
// working and claiming items); `add` returns index i only once `emit(i -
// window)` has returned. `finish` works what is left on the calling thread
// too and returns once every item is emitted; the destructor finishes. With
// `threads` <= 1 (or no thread to be had) `submit` works and emits the item
// at once, on the calling thread. None of the calls may throw.
class OrderedWork {
 public:
  OrderedWork(unsigned threads, size_t window, std::function<void(size_t)> work,
              std::function<void(size_t)> emit);
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  size_t add();
  void submit(size_t index);
  void finish();

 private:
  void drain();
  void workOne(std::unique_lock<std::mutex>& hold);

  std::function<void(size_t)> work_, emit_;
  size_t window_;
  std::mutex lock_;
  std::condition_variable itemReady_, slotFree_;
  size_t taken_ = 0, produced_ = 0, claimed_ = 0, emitted_ = 0;
  bool ended_ = false;
  bool emitting_ = false;  // a thread is emitting, outside the lock
  std::vector<char> done_, submitted_;
  std::vector<std::jthread> threads_;
};

}  // namespace voln

#endif  // VOLN_PARALLEL_H
