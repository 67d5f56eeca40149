#pragma once
// The writer of the symbol table file: the unit's records in table order,
// each as one 38-byte record with its letters; it empties the table.

#include "common/stb_record.h"
#include "scan/symbol_table.h"

// Writes the current table to the STB file of `unit_name` and empties the
// table; writes nothing when the table is empty. Failures are fatal.
void write_symbol_file(ScanState& scan, const char* unit_name);

// The STB record of a symbol record, with the implicit type table for
// names whose type was not declared.
StbRecord stb_record_of(ScanState& scan, const SymbolRecord& symbol);

char type_letter(int16_t type);
char storage_letter(int16_t storage, int16_t category);
char category_letter(int16_t category);
