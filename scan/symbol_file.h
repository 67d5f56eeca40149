#pragma once
// The writer of the symbol table file: the unit's records in table order,
// each as one 38-byte record with its letters; it empties the table.

#include <string>

#include "common/file_io.h"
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
// unit's STB file and its index, or an entry file) without a name, where
// that can be done, for the calling thread to name in its turn; the rest
// stay as their bytes.
void write_unnamed_ahead(ScanState& scan, std::size_t first);

// The calling thread's turn of a kept file: named where its worker wrote
// it, else written whole, as write_symbol_file, write_index_file and the
// entry file's writer do; 1 on success, else 0 with the fatal error's
// text in `failure` and errno set.
struct KeptFile;
int store_kept_file(ScanState& scan, KeptFile& file, std::string& failure);

// The same for a file written ahead and not to be named: it goes, with
// the process's hold on it.
struct RunFiles;
void drop_kept_file(RunFiles& files, KeptFile& file);

// The halves of store_symbol_file, store_index_file and store_entry_file
// after the write: the file written without a name takes its own.
int name_symbol_file(ScanState& scan, const std::string& file_name, OutputFile& output,
                     std::string& failure);
int name_index_file(ScanState& scan, const std::string& stb_name, OutputFile& output,
                    std::string& failure);
int name_entry_file(ScanState& scan, const std::string& file_name, OutputFile& output,
                    std::string& failure);

// What the run's listing tells of the work name of `file_name`.
int work_name_in_run(const ScanState& scan, const std::string& file_name);

// The name a kept file is written under (an index beside its STB file).
std::string kept_file_name(const KeptFile& file);
