// Items spread over the ordered pool of common/, delivered to nothing.

#include "program/parallel_units.h"

#include "common/file_io.h"
#include "common/ordered_work.h"

namespace {

struct ItemWork {
    void* context;
    void (*work)(void* context, long item);
};

void work_on_worker(void* context, OrderedPool&, int, long item)
{
    const ItemWork& items = *static_cast<ItemWork*>(context);
    items.work(items.context, item);
}

int take_item(void* context, long item, int worked)
{
    if (!worked) {
        const ItemWork& items = *static_cast<ItemWork*>(context);
        items.work(items.context, item);
    }
    return 1;
}

}  // namespace

void for_each_item(long count, void* context, void (*work)(void* context, long item))
{
    ItemWork items{context, work};
    OrderedWork ordered;
    ordered.count = count;
    ordered.threads = file_faults_injected() ? 0 : worker_threads_for(count / 16, PROGRAM_THREADS);
    // Items are small: the workers may run far ahead of the deliveries.
    ordered.ahead = count > 64 ? count : 64;
    ordered.context = &items;
    ordered.work = work_on_worker;
    ordered.deliver = take_item;
    run_ordered_work(ordered);
}
