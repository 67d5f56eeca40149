#pragma once
// Where the messages of one piece of a pass's work go: standard error,
// or, for an item worked on a worker thread (common/ordered_work.h), a
// text that the calling thread writes out in the items' order.

#include <string>

struct OrderedPool;

struct Messages {
    std::string* kept = nullptr;  // null: standard error
    // The item's pool and number when it is worked on a worker thread.
    OrderedPool* pool = nullptr;
    long item = -1;
};

void write_message(Messages& messages, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Before a fatal error: on a worker thread the item is given up, so that
// the calling thread does it again and meets the error in its place,
// after the messages of the items before it. Elsewhere it returns.
void hand_back_if_worker(const Messages& messages);
