// Fuzz target of the cross-reference pass: the input, after an option
// byte, becomes two or three STB files (A.STB, B.STB, C.STB) and an entry
// file E.ENT, and the pass runs over the STB files twice in-process.
// Oracles: the records before the trailing run of called-by records of
// every file are left as they were, no other file appears, and the second
// run leaves exactly the files of the first.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/stb_record.h"
#include "fuzz/harness.h"
#include "xref/xref_driver.h"

namespace {

const char TARGET[] = "xref";

using FileSet = std::map<std::string, std::string>;

FileSet read_scratch_files()
{
    FileSet files;
    for (const std::string& name : scratch_files()) {
        if (!read_output_file(name, files[name]))
            oracle_failed(TARGET, name + " cannot be read");
    }
    return files;
}

// The whole records of an STB file before its trailing run of called-by
// records: what the pass must never change.
std::string leading_records(const std::string& bytes)
{
    std::size_t end = bytes.size() / STB_RECORD_SIZE * STB_RECORD_SIZE;
    while (end > 0 && bytes[end - STB_RECORD_SIZE + STB_STORAGE_OFFSET] ==
                          STORAGE_LETTER_CALLED_BY)
        end -= STB_RECORD_SIZE;
    return bytes.substr(0, end);
}

void check_run(const FileSet& before, const FileSet& after, const char* run)
{
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old == before.end())
            oracle_failed(TARGET, std::string(run) + " left the new file " + name);
        if (has_extension(name, "STB") && leading_records(bytes) != leading_records(old->second))
            oracle_failed(TARGET, std::string(run) + " changed the records of " + name);
        if (!has_extension(name, "STB") && bytes != old->second)
            oracle_failed(TARGET, std::string(run) + " changed " + name);
    }
    if (after.size() != before.size())
        oracle_failed(TARGET, std::string(run) + " lost a file");
}

void cross_reference(void* context)
{
    const auto& arguments = *static_cast<const std::vector<std::string>*>(context);
    run_xref_pass("MODLEX2", arguments, start_nothing);
}

void run_pass(std::vector<std::string>& arguments)
{
    if (ends_in_fatal_error(cross_reference, &arguments))
        oracle_failed(TARGET, "fatal error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    begin_input();
    if (size == 0)
        return 0;
    const std::size_t stb_count = (data[0] & 1u) != 0 ? 3 : 2;
    std::vector<std::string> arguments;
    if ((data[0] & 2u) != 0)
        arguments.push_back("/C");
    const auto parts = split_input(input_bytes(data + 1, size - 1), stb_count + 1);
    const char* const stb_names[] = {"A.STB", "B.STB", "C.STB"};
    for (std::size_t i = 0; i < stb_count; ++i) {
        // A missing part is a missing file: the pass names it and goes on.
        if (i < parts.size())
            write_input_file(stb_names[i], parts[i]);
        arguments.push_back(stb_names[i]);
    }
    if (parts.size() > stb_count)
        write_input_file("E.ENT", parts[stb_count]);

    const FileSet original = read_scratch_files();
    run_pass(arguments);
    const FileSet first = read_scratch_files();
    check_run(original, first, "the first run");
    run_pass(arguments);
    const FileSet second = read_scratch_files();
    check_run(original, second, "the second run");
    if (second != first)
        oracle_failed(TARGET, "the second run left other files than the first");
    return 0;
}
