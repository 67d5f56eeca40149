#pragma once
// Report entries and the six section lists of one STB file: the loader
// with its selection rules and the two ways an entry joins its list.
// Printing the lists belongs to the section writers.

#include <cstddef>
#include <cstdint>

#include "common/messages.h"
#include "common/stb_record.h"

// One accepted STB record, a heap block of its own, owned by its section
// list until a section writer prints and releases it.
struct ReportEntry {
    int16_t size;
    char name[STB_NAME_FIELD];
    ReportEntry* next;
    char type_letter;
    char declaration_letter;
    char storage_letter;
    char category_letter;
};

// The sections in report order; the values index SectionLists::heads.
enum Section {
    SECTION_NONE = -1,
    SECTION_MODULE = 0,
    SECTION_LOCAL_VARIABLES = 1,
    SECTION_BLANK_COMMON = 2,
    SECTION_LABELED_COMMON = 3,
    SECTION_EXTERNAL_REFERENCES = 4,
    SECTION_CALLED_BY = 5,
    SECTION_COUNT = 6,
};

// The lists of the file being reported on, and the name of the last
// common-block record read, which places labeled common members.
struct SectionLists {
    ReportEntry* heads[SECTION_COUNT] = {};
    char current_block[STB_NAME_FIELD] = {};
};

enum LoadResult { LOAD_OK = 0, LOAD_CANNOT_OPEN = 1, LOAD_FAILED = 2 };

// Reads every whole record of the STB file `path` into `lists`, which are
// emptied first. LOAD_CANNOT_OPEN (lists empty, message written) when no
// such file exists; LOAD_FAILED when it exists but cannot be opened or is
// no regular file, which fails the run. No memory for an entry is fatal.
// Messages go to `messages`.
int load_stb_file(const char* path, SectionLists& lists, Messages messages = {});

// The section of a record with these letters by the selection rules, or
// SECTION_NONE when the record is dropped. `starts_block` tells whether
// the record names a common block.
int select_section(char storage_letter, char category_letter, bool& starts_block);

// Inserts before the first entry whose name is equal or greater, so equal
// names come out in the reverse of their arrival.
void insert_by_name(ReportEntry*& head, ReportEntry* entry);

// Inserts among the entries after the first one named `block_name`, by
// name; appends when no entry has that name.
void insert_in_block(ReportEntry*& head, ReportEntry* entry, const char* block_name);

// A zero-filled entry; "Not enough memory" is fatal (on a worker thread,
// in its turn: messages.h).
ReportEntry* new_report_entry(const Messages& messages = {});
void release_report_entry(ReportEntry* entry);

// Unlinks the first entry of a non-empty list and hands it over.
ReportEntry* take_first_entry(ReportEntry*& head);

// Releases every entry of every list and leaves them empty.
void release_section_lists(SectionLists& lists);

// Obtains the storage of report entries (std::calloc). Tests replace it
// to make an allocation fail; a replacement sets errno as calloc does.
using EntryAllocator = void* (*)(std::size_t count, std::size_t size);
extern EntryAllocator report_entry_allocator;
