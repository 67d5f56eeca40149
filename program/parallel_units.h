#pragma once
// Work on every unit of a program that touches that unit alone, spread
// over a few threads: the readers of a whole program link and check
// thousands of units, each on its own.

// Files read one at a time below this many: threads cost more than they
// save on a few, as in the passes.
constexpr long FILES_FOR_THREADS = 8;

// Threads that read and work on a program's units, at most: the work is
// computation on records in memory, and gains from cores past the four
// that suit the passes' file creation (a site of LAPACK's 2,200 units:
// 0.44 s on four, 0.36 s on eight).
constexpr int PROGRAM_THREADS = 8;

// Calls `work(context, item)` once for each item 0 .. count - 1, on up to
// PROGRAM_THREADS threads besides this one (on this one alone while a
// fault is injected, or on one core), and returns when every item is
// done. Items run in no set order: each must write only what is its own.
void for_each_item(long count, void* context, void (*work)(void* context, long item));
