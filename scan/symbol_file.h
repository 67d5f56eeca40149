#pragma once
// The writer of the symbol table file: the unit's records in table order,
// each as one 38-byte record with its letters; it empties the table.

#include <string>

#include "common/stb_record.h"
#include "scan/symbol_table.h"

// Writes the current table to the STB file of `unit_name` and empties the
// table; writes nothing when the table is empty. Failures are fatal. On
// a worker thread (scan.kept) the file is kept for its turn instead.
void write_symbol_file(ScanState& scan, const char* unit_name);

// Writes an STB file (the index of an earlier one removed first) or an
// entry file whole; 1 on success, else 0 with the fatal error's text in
// `failure` and errno set, the earlier file left as it was.
int store_symbol_file(ScanState& scan, const std::string& file_name, const std::string& bytes,
                      std::string& failure);
int store_entry_file(ScanState& scan, const std::string& file_name, const std::string& bytes,
                     std::string& failure);

// Keeps a file of a scan on a worker thread, with the messages so far.
void keep_file(ScanState& scan, int kind, const std::string& name, std::string bytes);

// The STB record of a symbol record, with the implicit type table for
// names whose type was not declared.
StbRecord stb_record_of(ScanState& scan, const SymbolRecord& symbol);

char type_letter(int16_t type);
char storage_letter(int16_t storage, int16_t category);
char category_letter(int16_t category);
