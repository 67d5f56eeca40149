#pragma once
// The records of version 2 of the source index (argument, prologue, use,
// call, actual), gathered by scan/index_uses.cc while a unit is read and
// written when it ends; and the parts of the index writer
// (scan/index_writer.cc) that both files use. Internal to pass 1.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "scan/index_writer.h"

struct ScanState;

// --- Shared with the index writer ---------------------------------------

// The unit's named constants of integer value and the first record of each
// name, made when the unit ends.
struct IndexLayout {
    std::unordered_map<std::string, long long> constants;
    std::unordered_map<std::string, long> slots;
};

// A name's type and element size as the STB file gives them.
struct IndexNameType {
    int16_t type = 0;
    int16_t size = 0;
    bool known = false;  // a record of the unit
};

long index_line_at(ScanState& scan, long offset);
// The number of the current file in ScanIndex::paths.
int index_current_path(ScanState& scan);
// The text [from, to) of the statement assembled for the index, with the
// source's letter case.
void index_write_text(ScanState& scan, long from, long to, std::string& out);
// Assembles and classifies the current statement for the index (or takes
// the standard reading's): scan.index.statement and .classified.
void index_assemble_current(ScanState& scan);
IndexNameType index_name_type(ScanState& scan, const IndexLayout& layout, const std::string& name);
// -1 not computable, -2 CHARACTER*(*).
long long index_element_size(ScanState& scan, const IndexLayout& layout, const std::string& name,
                             const IndexNameType& type);
const char* index_type_word(int16_t type);
// The dimensions a type, DIMENSION or COMMON statement gave `name`, as
// written; empty for none.
std::string index_declared_dimensions(ScanIndex& index, const std::string& name);
// A TAB and the field, escaped; a TAB and the number.
void index_add_field(std::string& out, const std::string& field);
void index_add_field(std::string& out, long number);

// --- Gathered while the unit is read --------------------------------------

// The unit begins: what the last one gathered is dropped.
void clear_index_uses(IndexUses& uses);

// The current statement, which begins a statement after the unit's head:
// its names and, for a CALL or a list that may be a function's, its
// arguments.
void note_statement_uses(ScanState& scan);

// The current statement is the unit's head (`entry` empty) or an ENTRY
// statement named `entry`: its dummy arguments, in order.
void note_dummy_arguments(ScanState& scan, const std::string& entry);

// The comment blocks that document the unit: the one before the current
// statement (its head, or a main program's first statement) and, with
// `after`, the one after it.
void note_prologues(ScanState& scan, bool after);

// --- Written when the unit ends -------------------------------------------

// The records argument, prologue, use, call and actual of the unit that
// ends, from what was gathered and the unit's records.
void append_use_records(ScanState& scan, const IndexLayout& layout, std::string& out);

// The same records from what a reader read.
void append_use_records(const UnitIndex& unit, std::string& out);
