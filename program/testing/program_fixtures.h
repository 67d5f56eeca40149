#pragma once
// Fixtures for the tests of the program reader and of the programs that
// read through it: STB files written from a compact text, each record as
// its name followed by its storage and category letters, as in
// "MAIN LX SOLVE ES HEAT CX" (MAIN's own record, a call of the subroutine
// SOLVE, a called-by record for HEAT); and units made in memory.

#include <string>

#include "program/program_model.h"

// The bytes of the STB file that `records` describes.
std::string stb_bytes(const std::string& records);

// Writes that file to `path`.
void write_stb(const std::string& path, const std::string& records);

// One record with `name` given as raw bytes (a NUL cuts it, 32 bytes at
// most are used) and the storage and category letters.
std::string raw_record(const std::string& name, char storage, char category);

// A unit as read from an STB file, from "NAME K" and then "=ENTRY",
// "CALLEE:K" for a call and "<CALLER:K" for a called-by record, as in
// "MOVE S =SWAP FN:F <MAIN:X". Its path is `path`, or NAME.STB.
ProgramUnit unit_from_text(const std::string& text, const std::string& path = "");
