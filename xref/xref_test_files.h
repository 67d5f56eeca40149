#pragma once
// Helpers for the pass-2 tests: STB files written from a compact text of
// records ("MAIN L X, SOLVE E S": name, storage letter, category letter)
// and dumped back in the same form, and a recorder for the next pass.

#include <string>
#include <vector>

// The bytes of an STB file holding `records`, each with size 4, type "R"
// and declaration "I"; called-by records (storage "C") get "0" and "0".
std::string stb_bytes(const std::string& records);

// One record as "NAME S C": name, storage letter, category letter.
struct StbRecord;
std::string dump_record(const StbRecord& record);

// The records of the STB file `path` in the form that stb_bytes reads,
// followed by " +N" when N bytes of a short tail follow the last record.
std::string dump_stb(const std::string& path);

// What the pass handed to the next one, filled by record_next_pass.
struct NextPass {
    int starts = 0;
    std::string program;
    std::vector<std::string> arguments;
};
extern NextPass next_pass;
int record_next_pass(const std::string& program,
                     const std::vector<std::string>& arguments);
