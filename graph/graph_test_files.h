#pragma once
// STB files for the MODGRAPH tests, written from a compact text: each
// record as its name followed by its storage and category letters, as in
// "MAIN LX SOLVE ES HEAT CX" (MAIN's own record, a call of the subroutine
// SOLVE, a called-by record for HEAT).

#include <string>

// The bytes of the STB file that `records` describes.
std::string stb_bytes(const std::string& records);

// Writes that file to `path`.
void write_stb(const std::string& path, const std::string& records);

// One record with `name` given as raw bytes (a NUL cuts it, 32 bytes at
// most are used) and the storage and category letters.
std::string raw_record(const std::string& name, char storage, char category);
