#pragma once
// A COMMON block as one unit lays it out, byte by byte, and the rule by
// which two units' layouts agree: every byte that both give holds the
// same type (of the same size, in step), so that units that only split
// the same storage differently (DOUBLE PRECISION RLS(218) against 218
// named DOUBLE PRECISION members) agree; a named block also has one
// length in every unit, where blank common may be longer in some.
// MODCHECK's findings and MODHTML's disagreements page both use it.

#include <string>
#include <vector>

#include "program/program_model.h"

// Elements of one kind, one after another: `count` elements of `size`
// bytes from byte `offset`. The kind is a type letter and an element
// size: CHARACTER as single bytes, COMPLEX as its two REAL halves, the
// storage the standard associates them with.
struct ByteRun {
    long offset = 0;
    long count = 0;
    char type = 0;
    int size = 0;
    std::string first_member;  // the member that begins the run
};

struct BlockLayout {
    std::vector<ByteRun> runs;  // by offset
    long length = -1;           // -1: not known
};

enum LayoutResult { LAYOUT_KNOWN = 1, LAYOUT_UNKNOWN = 0 };

// The layout of block `block` (empty for blank common) in `unit`, from
// its index: LAYOUT_UNKNOWN without an index, or when some member's
// offset, type, size or element count is not known.
int block_layout(const ProgramUnit& unit, const std::string& block, BlockLayout& layout);

// One user's layout of a block, and its layout_key.
struct UserLayout {
    int result = LAYOUT_UNKNOWN;
    BlockLayout layout;
    std::string key;
};

// block_layout and layout_key for each of `users` (unit numbers), in
// their order, made on a few threads: a block may have thousands of
// users.
std::vector<UserLayout> user_layouts(const ProgramModel& program, const std::string& block,
                                     const std::vector<int>& users);

// Where two layouts first give a byte different types: the byte's
// offset and the runs that hold it in each; -1 when they never do.
struct LayoutClash {
    long offset = -1;
    ByteRun in_first;
    ByteRun in_second;
};
LayoutClash first_clash(const BlockLayout& first, const BlockLayout& second);

// True when the lengths count as different: both known and unequal, for
// a named block only.
bool lengths_differ(const BlockLayout& first, const BlockLayout& second, const std::string& block);

// The rule: no clash, and no length difference that counts.
bool layouts_agree(const BlockLayout& first, const BlockLayout& second, const std::string& block);

// The layout as text, equal for equal layouts: for counting the units
// that lay a block out alike.
std::string layout_key(const BlockLayout& layout);

// "INTEGER*4", "CHARACTER", "REAL*8" for a run's kind.
std::string run_type_text(const ByteRun& run);
