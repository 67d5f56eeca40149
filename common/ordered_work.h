#pragma once
// Items worked on by a few threads and delivered one at a time, in their
// order, on the calling thread: a pass reads and computes on several
// cores while what the user sees (messages, and files whose order
// matters) still comes out as from one loop over the items.

#include <cstddef>

struct OrderedPool;

struct OrderedWork {
    long count = 0;    // items 0 .. count - 1
    int threads = 0;   // worker threads to start; 0: the caller does all
    long ahead = 64;   // items worked beyond the one awaiting delivery, at most
    void* context = nullptr;
    // On worker thread `worker` (0 .. threads - 1): works on one item. A
    // worker that cannot finish an item calls give_up_item.
    void (*work)(void* context, OrderedPool& pool, int worker, long item) = nullptr;
    // On the calling thread, for each item in order once it is worked.
    // `worked` is 0 when no worker did the work (none could be started,
    // or its worker gave it up): deliver does it then. 0 stops the run.
    int (*deliver)(void* context, long item, int worked) = nullptr;
    // Set by the run: a worker gave up an item, and still holds what it
    // worked with (which must then outlive the process's work).
    bool any_given_up = false;
};

// Runs the items; the workers have stopped when it returns. 1 when every
// item was delivered, 0 when a delivery stopped the run.
int run_ordered_work(OrderedWork& work);

// For `work` deep inside an item that it cannot finish on its thread (a
// condition whose handling must be the caller's): the item goes to
// deliver unworked, and this thread does nothing more until the process
// ends or replaces itself.
[[noreturn]] void give_up_item(OrderedPool& pool, long item);

// Worker threads worth starting on this machine for `items` items: up to
// `most` (four unless the items are heavy with computing), one core left
// for the calling thread; 0 on one core.
int worker_threads_for(long items, int most = 4);
