// COMMON layouts by byte: runs of elements of one kind, compared run
// against run.

#include "program/common_layout.h"

#include <algorithm>
#include <climits>

#include "common/stb_record.h"
#include "program/parallel_units.h"

namespace {

// A decimal number of the index, 0 or more and small enough that offsets
// and lengths multiplied by sizes stay far from overflow.
bool read_amount(const std::string& text, long& value)
{
    // With at most twelve digits the running product fits a 64-bit long, so the loop has no
    // overflow test. A sign or blank fails like any other non-digit, and value is written only on
    // success.
    if (text.empty() || text.size() > 12)
        return false;
    long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

constexpr long AMOUNT_LIMIT = 1L << 40;

// The unit of comparison: a type letter and the bytes of one elementary item.
struct Kind {
    char type = 0;
    int size = 0;
};

// The kind of a member's elements and how many of them one element of it
// makes. False for a type the rule does not know.
bool member_kind(const std::string& type, long size, Kind& kind, long& per_element)
{
    per_element = 1;
    // Text is counted in single bytes, so its declared length does not matter: 3 elements of
    // CHARACTER*8 become 24 items of size 1, the same as 6 of CHARACTER*4.
    if (type == "CHARACTER") {
        kind = {TYPE_LETTER_CHARACTER, 1};
        per_element = size;
        return true;
    }
    // A complex number is laid out as two reals, so size 16 gives two REAL*8 items and matches a
    // pair of REAL*8 variables in another unit.
    if (type == "COMPLEX") {
        if (size < 2 || size % 2 != 0)
            return false;
        kind = {TYPE_LETTER_REAL, static_cast<int>(size / 2)};
        per_element = 2;
        return true;
    }
    const char letter = type == "INTEGER" ? TYPE_LETTER_INTEGER
                        : type == "REAL"  ? TYPE_LETTER_REAL
                        : type == "LOGICAL" ? TYPE_LETTER_LOGICAL
                                            : 0;
    if (letter == 0 || size < 1 || size > 64)
        return false;
    kind = {letter, static_cast<int>(size)};
    return true;
}

long run_end(const ByteRun& run)
{
    return run.offset + run.count * run.size;
}

bool same_kind(const ByteRun& a, const ByteRun& b)
{
    return a.type == b.type && a.size == b.size;
}

}  // namespace

// One member that cannot be read makes the whole block unknown and may leave runs half filled, so
// look at the result before the layout.
int block_layout(const ProgramUnit& unit, const std::string& block, BlockLayout& layout)
{
    layout = BlockLayout{};
    if (!unit.has_index)
        return LAYOUT_UNKNOWN;
    for (const IndexMember* member : index_members(unit, block)) {
        long offset = 0;
        long size = 0;
        long elements = 0;
        Kind kind;
        long per_element = 1;
        if (!read_amount(member->offset, offset) || !read_amount(member->size, size) ||
            !read_amount(member->elements, elements) ||
            !member_kind(member->type, size, kind, per_element) || offset > AMOUNT_LIMIT ||
            elements > AMOUNT_LIMIT || size > AMOUNT_LIMIT)
            return LAYOUT_UNKNOWN;
        ByteRun run{offset, elements * per_element, kind.type, kind.size, member->name};
        // A member without bytes can clash with nothing, and left in it would keep its neighbours
        // from merging.
        if (run.count == 0)
            continue;
        // Adjoining members of one kind grow a single run: an INTEGER*4 at 0 followed by five more
        // from 4 become one run of 6. The run keeps the first member's name.
        if (!layout.runs.empty() && same_kind(layout.runs.back(), run) &&
            run_end(layout.runs.back()) == run.offset)
            layout.runs.back().count += run.count;
        else
            layout.runs.push_back(run);
    }
    // first_clash walks both lists by rising offset and depends on this order.
    std::stable_sort(layout.runs.begin(), layout.runs.end(),
                     [](const ByteRun& a, const ByteRun& b) { return a.offset < b.offset; });
    // The last readable record for the block wins; an unreadable length does not make the layout
    // unknown.
    for (const IndexCommon& common : unit.index.commons) {
        long length = 0;
        if (common.block == block && read_amount(common.length, length))
            layout.length = length;
    }
    return LAYOUT_KNOWN;
}

namespace {

struct LayoutsOfUsers {
    const ProgramModel* program = nullptr;
    const std::string* block = nullptr;
    const std::vector<int>* users = nullptr;
    std::vector<UserLayout>* layouts = nullptr;
};

// Each item writes only its own slot of a vector sized beforehand, so items share nothing they
// change.
void make_user_layout(void* context, long item)
{
    const LayoutsOfUsers& making = *static_cast<LayoutsOfUsers*>(context);
    const std::size_t number = static_cast<std::size_t>(item);
    const ProgramUnit& unit = making.program->units[static_cast<std::size_t>((*making.users)[number])];
    UserLayout& made = (*making.layouts)[number];
    made.result = block_layout(unit, *making.block, made.layout);
    // The key stays unset for an unknown layout, so keys mean something only after checking
    // result.
    if (made.result == LAYOUT_KNOWN)
        made.key = layout_key(made.layout);
}

}  // namespace

std::vector<UserLayout> user_layouts(const ProgramModel& program, const std::string& block,
                                     const std::vector<int>& users)
{
    std::vector<UserLayout> layouts(users.size());
    LayoutsOfUsers making{&program, &block, &users, &layouts};
    for_each_item(static_cast<long>(users.size()), &making, make_user_layout);
    return layouts;
}

// Bytes covered by only one layout are no clash. With INTEGER*4 over 0 to 16 against INTEGER*4
// over 0 to 8 and REAL*8 over 8 to 16, the first pair agrees and the second clashes at offset 8.
LayoutClash first_clash(const BlockLayout& first, const BlockLayout& second)
{
    LayoutClash clash;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < first.runs.size() && j < second.runs.size()) {
        const ByteRun& a = first.runs[i];
        const ByteRun& b = second.runs[j];
        const long start = std::max(a.offset, b.offset);
        const long end = std::min(run_end(a), run_end(b));
        // Runs of one kind agree when their elements begin on the same
        // bytes: a REAL*8 four bytes off another is no REAL*8 there.
        if (start < end &&
            (!same_kind(a, b) || (a.offset - b.offset) % static_cast<long>(a.size) != 0)) {
            clash.offset = start;
            clash.in_first = a;
            clash.in_second = b;
            return clash;
        }
        // The run that ends first is finished with; the other may still overlap what follows.
        if (run_end(a) <= run_end(b))
            ++i;
        else
            ++j;
    }
    return clash;
}

// Blank COMMON, with its empty name, may differ in length between units; a negative length counts
// as not known.
bool lengths_differ(const BlockLayout& first, const BlockLayout& second, const std::string& block)
{
    return !block.empty() && first.length >= 0 && second.length >= 0 &&
           first.length != second.length;
}

bool layouts_agree(const BlockLayout& first, const BlockLayout& second, const std::string& block)
{
    return first_clash(first, second).offset < 0 && !lengths_differ(first, second, block);
}

// Member names are left out, so renaming alone keeps the key. Different keys need not mean a
// clash, since blank COMMON may differ in length alone.
std::string layout_key(const BlockLayout& layout)
{
    std::string key = std::to_string(layout.length);
    for (const ByteRun& run : layout.runs)
        key += " " + std::to_string(run.offset) + ":" + std::to_string(run.count) + run.type +
               std::to_string(run.size);
    return key;
}

std::string run_type_text(const ByteRun& run)
{
    switch (run.type) {
    case TYPE_LETTER_CHARACTER:
        return "CHARACTER";
    case TYPE_LETTER_INTEGER:
        return "INTEGER*" + std::to_string(run.size);
    case TYPE_LETTER_LOGICAL:
        return "LOGICAL*" + std::to_string(run.size);
    default:
        return "REAL*" + std::to_string(run.size);
    }
}
