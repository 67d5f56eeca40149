#pragma once
// What the fuzz targets share: the scratch directory each input runs in,
// the splitting of an input into files, whole-file reads and writes, how
// a fatal error leaves a pass that runs in-process, and the failure of an
// oracle.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits inputs into the files of one run; the dictionary knows it.
constexpr std::string_view INPUT_SEPARATOR = "%%%%";

// The scratch directory of this process, made and entered on the first
// call; every call then empties it, so each input starts from nothing.
void begin_input();

// The bytes as text.
std::string_view input_bytes(const std::uint8_t* data, std::size_t size);

// `bytes` cut at each INPUT_SEPARATOR into at most `parts` pieces; the
// last piece keeps any later separators.
std::vector<std::string_view> split_input(std::string_view bytes, std::size_t parts);

void write_input_file(const std::string& name, std::string_view bytes);
// False when the file does not exist or cannot be read.
bool read_output_file(const std::string& name, std::string& bytes);
// The names in the scratch directory, sorted.
std::vector<std::string> scratch_files();
// True when `name` ends with `extension` ("STB" for ".STB").
bool has_extension(const std::string& name, const char* extension);

// Runs `step` with fatal_error leading out of it instead of ending the
// process; true when it ended that way. The pass's reset must then give
// back whatever the pass held.
bool ends_in_fatal_error(void (*step)(void* context), void* context);

// A next-pass starter that starts nothing: the chain is not followed
// in-process.
int start_nothing(const std::string& program, const std::vector<std::string>& arguments);

// Reports a broken oracle with the scratch directory's files listed and
// aborts, so that the fuzzer keeps the input and the replay test fails.
[[noreturn]] void oracle_failed(const char* target, const std::string& what);
