// A small pool of worker threads whose results are taken in order.

#include "common/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

enum ItemState : unsigned char {
    ITEM_WAITING = 0,
    ITEM_CLAIMED = 1,
    ITEM_WORKED = 2,
    ITEM_GIVEN_UP = 3,
};

// The calling thread's first wait for an item is for the end of this many
// items per worker (within the room ahead): one wake-up for many items,
// where a wait for each would cost a hand-over per item (on LAPACK SRC
// pass 1 makes 550 context switches waiting for one item per worker, 200
// waiting for eight, for 4 % less processor time).
constexpr long WAIT_BATCH = 8;

}  // namespace

struct OrderedPool {
    const OrderedWork* work = nullptr;
    std::mutex lock;
    std::condition_variable claimable;  // the workers wait here
    std::condition_variable settled;    // the caller waits here
    std::vector<unsigned char> items;   // an ItemState per item
    long next_claim = 0;  // items are claimed in order
    long delivering = 0;  // the item the caller waits for or delivers
    bool stopping = false;
    int running = 0;      // workers neither ended nor given up
    int waiting = 0;      // workers waiting for room to claim an item
    long awaited = -1;    // the item whose end the caller waits for
    bool any_given_up = false;
};

namespace {

struct WorkerStart {
    OrderedPool* pool = nullptr;
    int worker = 0;
};

// Claims the next item that may be worked on; -1 when there is none left
// or the run stops.
long claim_item(OrderedPool& pool, std::unique_lock<std::mutex>& held)
{
    const OrderedWork& work = *pool.work;
    pool.waiting += 1;
    pool.claimable.wait(held, [&pool, &work] {
        return pool.stopping || pool.next_claim >= work.count ||
               pool.next_claim < pool.delivering + work.ahead;
    });
    pool.waiting -= 1;
    if (pool.stopping || pool.next_claim >= work.count)
        return -1;
    const long item = pool.next_claim++;
    pool.items[static_cast<std::size_t>(item)] = ITEM_CLAIMED;
    return item;
}

void* worker_main(void* argument)
{
    const WorkerStart start = *static_cast<WorkerStart*>(argument);
    delete static_cast<WorkerStart*>(argument);
    OrderedPool& pool = *start.pool;
    std::unique_lock<std::mutex> held(pool.lock);
    for (;;) {
        const long item = claim_item(pool, held);
        if (item < 0)
            break;
        held.unlock();
        pool.work->work(pool.work->context, pool, start.worker, item);
        held.lock();
        pool.items[static_cast<std::size_t>(item)] = ITEM_WORKED;
        if (item == pool.awaited)
            pool.settled.notify_one();
    }
    pool.running -= 1;
    pool.settled.notify_one();
    return nullptr;
}

// A worker's stack is as large as the main thread's may grow (8 MiB where
// that is unlimited or out of reason), so that an input reads the same on
// either.
std::size_t worker_stack_bytes()
{
    constexpr std::size_t fallback = 8u << 20;
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < (1u << 20) || limit.rlim_cur > (64u << 20))
        return fallback;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Starts up to `threads` workers; those that started, joinable.
std::vector<pthread_t> start_workers(OrderedPool& pool, int threads)
{
    std::vector<pthread_t> started;
    pthread_attr_t attributes;
    if (threads <= 0 || pthread_attr_init(&attributes) != 0)
        return started;
    pthread_attr_setstacksize(&attributes, worker_stack_bytes());
    for (int worker = 0; worker < threads; ++worker) {
        auto* start = new WorkerStart{&pool, worker};
        pthread_t thread;
        {
            std::lock_guard<std::mutex> held(pool.lock);
            pool.running += 1;
        }
        if (pthread_create(&thread, &attributes, worker_main, start) != 0) {
            // No more threads to be had (a limit of memory or of
            // processes): the ones started and the caller do the work.
            delete start;
            std::lock_guard<std::mutex> held(pool.lock);
            pool.running -= 1;
            break;
        }
        started.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    return started;
}

// Workers that found no room are woken when half the room is free again,
// not at every item: a wake-up costs more than most items.
// Called with the pool's lock held.
void item_delivered(OrderedPool& pool, long item)
{
    pool.delivering = item + 1;
    if (pool.waiting > 0 && pool.next_claim <= pool.delivering + pool.work->ahead / 2)
        pool.claimable.notify_all();
}

// Waits until `item` is worked or can only be done by the caller, and
// makes it the one being delivered; 1 when a worker did it. Items end in
// about the order they were claimed, so the first wait is for the end of
// WAIT_BATCH items per worker started (one wake-up for several), a
// second one, if needed, for the item alone.
int await_item(OrderedPool& pool, long item, long started)
{
    std::unique_lock<std::mutex> held(pool.lock);
    const OrderedWork& work = *pool.work;
    unsigned char& state = pool.items[static_cast<std::size_t>(item)];
    long target =
        std::min({item + WAIT_BATCH * started - 1, item + work.ahead - 1, work.count - 1});
    for (;;) {
        if (state == ITEM_WORKED || state == ITEM_GIVEN_UP) {
            item_delivered(pool, item);
            return state == ITEM_WORKED ? 1 : 0;
        }
        // Items are claimed in order: an unclaimed item is the next one.
        if (state == ITEM_WAITING && pool.running == 0) {
            state = ITEM_CLAIMED;
            pool.next_claim = item + 1;
            item_delivered(pool, item);
            return 0;
        }
        if (target < item)
            target = item;
        const unsigned char& awaited = pool.items[static_cast<std::size_t>(target)];
        pool.awaited = target;
        pool.settled.wait(held, [&pool, &state, &awaited] {
            return awaited == ITEM_WORKED || awaited == ITEM_GIVEN_UP ||
                   state == ITEM_GIVEN_UP || pool.running == 0;
        });
        pool.awaited = -1;
        target = item;
    }
}

// Lets the workers finish the items they hold and end.
void stop_workers(OrderedPool& pool)
{
    std::unique_lock<std::mutex> held(pool.lock);
    pool.stopping = true;
    pool.claimable.notify_all();
    pool.settled.wait(held, [&pool] { return pool.running == 0; });
}

}  // namespace

int run_ordered_work(OrderedWork& work)
{
    // A worker that gave up its item still waits on this record, so a run
    // with such a worker leaves it to the end of the process.
    auto* pool = new OrderedPool;
    pool->work = &work;
    pool->items.assign(static_cast<std::size_t>(work.count > 0 ? work.count : 0),
                       ITEM_WAITING);
    const std::vector<pthread_t> threads = start_workers(*pool, work.threads);
    const long started = static_cast<long>(threads.size());
    int delivered_all = 1;
    for (long item = 0; item < work.count; ++item) {
        const int worked = await_item(*pool, item, started);
        if (work.deliver(work.context, item, worked) == 0) {
            delivered_all = 0;
            break;
        }
    }
    stop_workers(*pool);
    // Ended workers are joined; one that gave up never ends.
    bool any_given_up = false;
    {
        std::lock_guard<std::mutex> held(pool->lock);
        any_given_up = pool->any_given_up;
    }
    for (pthread_t thread : threads) {
        if (!any_given_up)
            pthread_join(thread, nullptr);
        else
            pthread_detach(thread);
    }
    if (!any_given_up)
        delete pool;
    work.any_given_up = any_given_up;
    return delivered_all;
}

void give_up_item(OrderedPool& pool, long item)
{
    {
        std::lock_guard<std::mutex> held(pool.lock);
        pool.items[static_cast<std::size_t>(item)] = ITEM_GIVEN_UP;
        pool.any_given_up = true;
        pool.running -= 1;
        pool.settled.notify_one();
    }
    for (;;)
        pause();
}

int worker_threads_for(long items, int most)
{
    cpu_set_t cores;
    long count = 1;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        count = CPU_COUNT(&cores);
    long threads = count - 1;
    if (threads > most)
        threads = most;
    if (threads > items)
        threads = items;
    return threads > 0 ? static_cast<int>(threads) : 0;
}
