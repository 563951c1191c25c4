// Work spread over threads: loops whose iterations are claimed one at a time
// from a shared counter by a few threads started for the loop.
//
// No pool outlives a loop: a run has a handful of parallel phases, and
// starting a thread costs microseconds against phases of milliseconds.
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
// once. So messages that each `work` keeps for its `emit` come out in one
// order, the order of one thread, whatever the number of threads.
void parallelForInOrder(unsigned threads, size_t count,
                        const std::function<void(size_t)>& work,
                        const std::function<void(size_t)>& emit);

// A pipeline whose items are made one after another on the calling thread
// and worked on several: `produce(i)` for i = 0, 1, 2, ... until it returns
// false, on the calling thread; `work(i)` for each item produced, on any of
// at most `threads` threads; `emit(i)` in ascending order, each after its
// `work` and never overlapping another emit. At most `window` (at least 1)
// items are produced and not yet emitted at any time, so an item may be kept
// in slot i % window of a ring the caller owns: `produce(i)` is called only
// once `emit(i - window)` has returned. With `threads` <= 1 the three calls
// follow each other per item on the calling thread. Once production ends the
// calling thread works too. None of the calls may throw.
void orderedPipeline(unsigned threads, size_t window,
                     const std::function<bool(size_t)>& produce,
                     const std::function<void(size_t)>& work,
                     const std::function<void(size_t)>& emit);

// The same pipeline for a producer that hands its items in as it makes them:
// `add` takes the next index (while `window` items are not yet emitted, it
// works one of them on the calling thread, or waits), the caller fills slot index % window of its ring and calls
// `submit(index)`. `finish` works what is left on the calling thread too and
// returns once every item is emitted; the destructor finishes. With
// `threads` <= 1 (or no thread to be had) `submit` works and emits the item
// at once, on the calling thread.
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
  std::vector<char> done_, submitted_;
  std::vector<std::jthread> threads_;
};

}  // namespace voln

#endif  // VOLN_PARALLEL_H
