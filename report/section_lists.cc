// The loader of pass 3: STB records become report entries, sorted into
// the section lists in the order in which the report prints them.

#include "report/section_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fatal_error.h"
#include "common/platform.h"
#include "report/line_elements.h"

EntryAllocator report_entry_allocator = std::calloc;

namespace {

// A null `letters` takes any letter.
struct SelectionRule {
    const char* storage_letters;
    const char* category_letters;
    Section section;
    bool block_grouped;
    bool starts_block;
};

// ORDER MATTERS: the first rule that matches decides. Rules 4 and 9 take
// any category and rule 7 any storage, so storage "A" with category "N"
// is a dummy argument (rule 4 first) while storage "C" with category "N"
// names a common block (rule 7 first).
const SelectionRule selection_rules[] = {
    {"L", "FSBX", SECTION_MODULE, false, false},
    {"L", "AVT", SECTION_LOCAL_VARIABLES, false, false},
    {"P", "P", SECTION_LOCAL_VARIABLES, false, false},
    {"A", nullptr, SECTION_LOCAL_VARIABLES, false, false},
    {"B", "AV", SECTION_BLANK_COMMON, false, false},
    {"N", "AV", SECTION_LABELED_COMMON, true, false},
    {nullptr, "N", SECTION_LABELED_COMMON, true, true},
    {"E", "FS", SECTION_EXTERNAL_REFERENCES, false, false},
    {"C", nullptr, SECTION_CALLED_BY, false, false},
};

// A NUL letter (damaged file) matches no list: strchr would find the
// terminator.
bool letter_in(const char* letters, char letter)
{
    if (letters == nullptr)
        return true;
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

const SelectionRule* find_rule(char storage_letter, char category_letter)
{
    for (const SelectionRule& rule : selection_rules) {
        if (letter_in(rule.storage_letters, storage_letter) &&
            letter_in(rule.category_letters, category_letter))
            return &rule;
    }
    return nullptr;
}

// Plain C string order; the first characters settle most comparisons
// without a call.
bool name_before(const char* a, const char* b)
{
    const auto first_a = static_cast<unsigned char>(a[0]);
    const auto first_b = static_cast<unsigned char>(b[0]);
    if (first_a != first_b)
        return first_a < first_b;
    return std::strcmp(a, b) < 0;
}

// Links `entry` in before the first entry from `place` on whose name is
// not smaller, or at the end.
void insert_from(ReportEntry** place, ReportEntry* entry)
{
    while (*place != nullptr && name_before((*place)->name, entry->name))
        place = &(*place)->next;
    entry->next = *place;
    *place = entry;
}

void copy_record(const StbRecord& record, ReportEntry& entry)
{
    entry.size = record.size;
    std::memcpy(entry.name, record.name, sizeof entry.name);
    mask_control_characters(entry.name);
    entry.type_letter = record.type_letter;
    entry.declaration_letter = record.declaration_letter;
    entry.storage_letter = record.storage_letter;
    entry.category_letter = record.category_letter;
}

// The entries of the name-ordered sections in file order, sorted once the
// whole file is read: the same order that inserting each one before the
// first name not smaller gives, at n log n cost, so that a routine with
// thousands of callers does not cost the square of them.
using FileOrder = std::vector<ReportEntry*>[SECTION_COUNT];

void file_entry(SectionLists& lists, FileOrder& file_order, ReportEntry* entry)
{
    const SelectionRule* rule = find_rule(entry->storage_letter, entry->category_letter);
    if (rule == nullptr) {
        release_report_entry(entry);
        return;
    }
    if (rule->starts_block)
        std::memcpy(lists.current_block, entry->name, sizeof lists.current_block);
    if (rule->block_grouped)
        insert_in_block(lists.heads[rule->section], entry, lists.current_block);
    else
        file_order[rule->section].push_back(entry);
}

// Equal names come out in the reverse of their file order: the list is
// reversed, then sorted stably.
void link_in_name_order(ReportEntry*& head, std::vector<ReportEntry*>& entries)
{
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ReportEntry* a, const ReportEntry* b) {
                         return name_before(a->name, b->name);
                     });
    ReportEntry** place = &head;
    for (ReportEntry* entry : entries) {
        *place = entry;
        place = &entry->next;
    }
    *place = nullptr;
}

}  // namespace

int select_section(char storage_letter, char category_letter, bool& starts_block)
{
    const SelectionRule* rule = find_rule(storage_letter, category_letter);
    starts_block = rule != nullptr && rule->starts_block;
    return rule == nullptr ? SECTION_NONE : rule->section;
}

void insert_by_name(ReportEntry*& head, ReportEntry* entry)
{
    insert_from(&head, entry);
}

void insert_in_block(ReportEntry*& head, ReportEntry* entry, const char* block_name)
{
    // The block's line, not a member of another block spelled like it.
    ReportEntry** place = &head;
    while (*place != nullptr && ((*place)->category_letter != CATEGORY_LETTER_COMMON_BLOCK ||
                                 std::strcmp((*place)->name, block_name) != 0))
        place = &(*place)->next;
    if (*place == nullptr) {
        entry->next = nullptr;
        *place = entry;
        return;
    }
    // The member search runs past later block lines to the end of the
    // list; members follow their block's record in the file, so the
    // entries after the block are its own.
    insert_from(&(*place)->next, entry);
}

ReportEntry* new_report_entry(const Messages& messages)
{
    void* storage = report_entry_allocator(1, sizeof(ReportEntry));
    if (storage == nullptr) {
        hand_back_if_worker(messages);
        fatal_error("Not enough memory");
    }
    return static_cast<ReportEntry*>(storage);
}

void release_report_entry(ReportEntry* entry)
{
    std::free(entry);
}

ReportEntry* take_first_entry(ReportEntry*& head)
{
    ReportEntry* entry = head;
    head = entry->next;
    entry->next = nullptr;
    return entry;
}

void release_section_lists(SectionLists& lists)
{
    for (ReportEntry*& head : lists.heads) {
        while (head != nullptr) {
            ReportEntry* next = head->next;
            release_report_entry(head);
            head = next;
        }
    }
    lists.current_block[0] = '\0';
}

int load_stb_file(const char* path, SectionLists& lists, Messages messages)
{
    release_section_lists(lists);
    ExistingFile file;
    const int result = read_existing_file(path, file);
    if (result == EXISTING_MISSING) {
        write_message(messages, "Cannot open %s\n", path);
        return LOAD_CANNOT_OPEN;
    }
    // Any other failure is no missing file: its report would be lost.
    if (result != EXISTING_READ) {
        const std::string reason =
            file_failure_reason(errno, result == EXISTING_NOT_REGULAR);
        write_message(messages, "Cannot open %s%s\n", path, reason.c_str());
        return LOAD_FAILED;
    }
    // A trailing part shorter than a record is no record.
    FileOrder file_order;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
    const std::size_t record_count = file.bytes.size() / STB_RECORD_SIZE;
    for (std::size_t index = 0; index < record_count; ++index) {
        ReportEntry* entry = new_report_entry(messages);
        StbRecord record;
        decode_stb_record(bytes + index * STB_RECORD_SIZE, record);
        copy_record(record, *entry);
        file_entry(lists, file_order, entry);
    }
    for (int section = 0; section < SECTION_COUNT; ++section) {
        if (!file_order[section].empty())
            link_in_name_order(lists.heads[section], file_order[section]);
    }
    return LOAD_OK;
}
