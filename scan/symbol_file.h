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

// On a worker thread: writes the kept files from place `first` on (a
// unit's STB file and its index, or an entry file) at once where their
// names are new to the directory and to the run, in their order, each
// only after the one before it took its name; the rest are the calling
// thread's.
void write_ahead(ScanState& scan, std::size_t first);

// What the run's listing tells of the work name of `file_name`.
int work_name_in_run(const ScanState& scan, const std::string& file_name);

// The name a kept file is written under (an index beside its STB file).
struct KeptFile;
std::string kept_file_name(const KeptFile& file);

// The STB record of a symbol record, with the implicit type table for
// names whose type was not declared.
StbRecord stb_record_of(ScanState& scan, const SymbolRecord& symbol);

char type_letter(int16_t type);
char storage_letter(int16_t storage, int16_t category);
char category_letter(int16_t category);
