/*
 * Runs ordered work that squares item numbers and checks what reaches the delivery callback. Each
 * test fills a Squares through square_work, which also passes it as the context of both callbacks,
 * so it has to outlive the run. square stores results by item number, while take_square logs the
 * order of deliveries and can end the run; the tests then compare those records with the return
 * value and any_given_up.
 */
#include "common/ordered_work.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Squares {
    std::vector<long> worked;     // written by the workers, one slot each
    std::vector<long> delivered;  // the items in delivery order
    std::vector<int> by_worker;   // the `worked` flag of each delivery
    long give_up_at = -1;         // an item whose worker gives up
    long stop_after = -1;         // the delivery that stops the run
};

void square(void* context, OrderedPool& pool, int, long item)
{
    auto& run = *static_cast<Squares*>(context);
    if (item == run.give_up_at)
        give_up_item(pool, item);
    // Each item has its own element and the vector is not resized during the run, so workers on
    // different items need no lock here.
    run.worked[static_cast<std::size_t>(item)] = item * item;
}

int take_square(void* context, long item, int worked)
{
    auto& run = *static_cast<Squares*>(context);
    // An item that no worker finished arrives with 0, and its square is computed here before the
    // delivery is recorded.
    if (worked == 0)
        run.worked[static_cast<std::size_t>(item)] = item * item;
    run.delivered.push_back(item);
    run.by_worker.push_back(worked);
    // The stopping item is already recorded when this returns 0. The default of -1 matches no
    // item, as numbering starts at 0.
    return item != run.stop_after;
}

OrderedWork square_work(Squares& run, long count, int threads, long ahead)
{
    // No square is negative, so -1 marks a slot that nobody has worked.
    run.worked.assign(static_cast<std::size_t>(count), -1);
    OrderedWork work;
    work.count = count;
    work.threads = threads;
    work.ahead = ahead;
    work.context = &run;
    work.work = square;
    work.deliver = take_square;
    return work;
}

}  // namespace

TEST(OrderedWork, EveryItemDeliveredOnceInOrderWithItsResult)
{
    struct Case {
        long count;
        int threads;
        long ahead;
    };
    // Covers an empty run, runs without threads, the smallest look-ahead, and fewer items than
    // threads.
    const Case cases[] = {{0, 3, 4}, {1, 0, 4}, {200, 0, 4}, {200, 1, 1}, {500, 4, 8}, {3, 4, 64}};
    for (const Case& c : cases) {
        Squares run;
        OrderedWork work = square_work(run, c.count, c.threads, c.ahead);
        EXPECT_EQ(run_ordered_work(work), 1);
        EXPECT_FALSE(work.any_given_up);
        ASSERT_EQ(static_cast<long>(run.delivered.size()), c.count);
        for (long i = 0; i < c.count; ++i) {
            EXPECT_EQ(run.delivered[static_cast<std::size_t>(i)], i);
            EXPECT_EQ(run.worked[static_cast<std::size_t>(i)], i * i);
            // Without threads the caller does every item itself.
            if (c.threads == 0) {
                EXPECT_EQ(run.by_worker[static_cast<std::size_t>(i)], 0);
            }
        }
    }
}

TEST(OrderedWork, GivenUpItemIsDeliveredUnworkedAndTheRunGoesOn)
{
    for (int threads : {1, 3}) {
        Squares run;
        run.give_up_at = 7;
        OrderedWork work = square_work(run, 40, threads, 4);
        EXPECT_EQ(run_ordered_work(work), 1);
        EXPECT_TRUE(work.any_given_up);
        ASSERT_EQ(run.delivered.size(), 40u);
        EXPECT_EQ(run.by_worker[7], 0);
        // Item 7 is included: take_square must have filled in 49.
        for (long i = 0; i < 40; ++i)
            EXPECT_EQ(run.worked[static_cast<std::size_t>(i)], i * i);
        // With its only worker gone, the caller does the rest.
        if (threads == 1) {
            EXPECT_EQ(run.by_worker[39], 0);
        }
    }
}

TEST(OrderedWork, StoppedRunDeliversNothingLaterAndWorksAheadOnlySoFar)
{
    Squares run;
    run.stop_after = 10;
    // With 1000 items, a run that ignored the look-ahead could far exceed the bound of 16 below.
    OrderedWork work = square_work(run, 1000, 3, 5);
    EXPECT_EQ(run_ordered_work(work), 0);
    ASSERT_EQ(run.delivered.size(), 11u);
    EXPECT_EQ(run.delivered.back(), 10);
    long worked = 0;
    for (long value : run.worked)
        worked += value >= 0 ? 1 : 0;
    // Item 10 was delivered, so at most 11 + 5 items were ever claimed.
    EXPECT_LE(worked, 16);
}
