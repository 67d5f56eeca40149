// Fuzz target of the scan pass: the input becomes a source file PROG.FOR
// and an INCLUDE file INC.INC, and the pass scans PROG.FOR in-process.
// The index files are written too (/W). Oracles: only STB, entry and
// index files appear beside the inputs, each laid out as the later passes
// expect, and each index file reads and has its STB file.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/index_reader.h"
#include "common/stb_record.h"
#include "fuzz/harness.h"
#include "common/platform.h"
#include "scan/driver.h"
#include "scan/symbol_table.h"

namespace {

const char TARGET[] = "scan";

// The symbol table holds this many records, so that a few hundred names
// fill it and the table-full error is reached; the measured figure would
// give each input a block of 64 MiB to obtain and give back.
constexpr long TABLE_RECORDS = 300;

// Flags selected by the bits of the first byte, in bit order.
const char* const flag_of_bit[] = {"/S", "/R8", "/I2", "/C12", "/X16", "/L2", "/R-4", "/C32767"};

std::vector<std::string> flags_of(std::uint8_t bits)
{
    std::vector<std::string> flags{"/W"};
    for (unsigned bit = 0; bit < 8; ++bit) {
        if ((bits >> bit) & 1u)
            flags.push_back(flag_of_bit[bit]);
    }
    return flags;
}

// The scan state lives outside the pass, so that a fatal error that ends
// the pass by unwinding leaves it to be given back.
struct ScanRun {
    std::vector<std::string> flags;
    ScanState scan;
};

void scan_program(void* context)
{
    auto& run = *static_cast<ScanRun*>(context);
    ScanHooks hooks;
    hooks.start_next_pass = start_nothing;
    hooks.memory_bytes =
        (SYMBOL_RESERVE_RECORDS + TABLE_RECORDS) * static_cast<long long>(sizeof(SymbolRecord));
    start_scan_state(run.scan, read_flags(run.flags), hooks);
    scan_source_file(run.scan, "PROG.FOR");
}

// The storage letters that the scan pass writes; never a called-by record.
bool is_scan_storage_letter(char letter)
{
    return letter != '\0' && std::strchr("LBNAPE", letter) != nullptr;
}

void check_stb_file(const std::string& name)
{
    std::string bytes;
    if (!read_output_file(name, bytes))
        oracle_failed(TARGET, name + " cannot be read");
    if (bytes.size() % STB_RECORD_SIZE != 0)
        oracle_failed(TARGET, name + " is not made of whole records");
    for (std::size_t at = 0; at < bytes.size(); at += STB_RECORD_SIZE) {
        const char* record = bytes.data() + at;
        if (std::memchr(record + STB_NAME_OFFSET, '\0', STB_NAME_FIELD) == nullptr)
            oracle_failed(TARGET, name + " holds a name without NUL");
        if (!is_scan_storage_letter(record[STB_STORAGE_OFFSET]))
            oracle_failed(TARGET, name + " holds a record of storage letter " +
                                      std::string(1, record[STB_STORAGE_OFFSET]));
    }
}

// An entry file holds one unit name and its NUL, nothing more.
void check_entry_file(const std::string& name)
{
    std::string bytes;
    if (!read_output_file(name, bytes))
        oracle_failed(TARGET, name + " cannot be read");
    if (bytes.size() < 2 || bytes.size() > NAME_LIMIT + 1 ||
        bytes.find('\0') != bytes.size() - 1)
        oracle_failed(TARGET, name + " is not a unit name and its NUL");
}

void check_index_file(const std::string& name)
{
    UnitIndex index;
    std::string error;
    if (read_index_file(name, index, error) != INDEX_READ)
        oracle_failed(TARGET, name + " does not read: " + error);
    std::string stb;
    if (!read_output_file(name.substr(0, name.size() - 4) + ".STB", stb))
        oracle_failed(TARGET, name + " has no STB file beside it");
}

void check_outputs()
{
    for (const std::string& name : scratch_files()) {
        if (name == "PROG.FOR" || name == "INC.INC")
            continue;
        if (has_extension(name, "STB"))
            check_stb_file(name);
        else if (has_extension(name, "ENT"))
            check_entry_file(name);
        else if (has_extension(name, "IDX"))
            check_index_file(name);
        else
            oracle_failed(TARGET, "stray file " + name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    begin_input();
    if (size == 0)
        return 0;
    ScanRun run;
    run.flags = flags_of(data[0]);
    const auto files = split_input(input_bytes(data + 1, size - 1), 2);
    write_input_file("PROG.FOR", files[0]);
    // Without a separator there is no INCLUDE file, and an INCLUDE fails.
    if (files.size() > 1)
        write_input_file("INC.INC", files[1]);
    ends_in_fatal_error(scan_program, &run);
    finish_scan_state(run.scan);
    check_outputs();
    return 0;
}
