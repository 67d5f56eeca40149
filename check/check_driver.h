#pragma once
// MODCHECK from its command line to its findings: the flags, the reading
// of the program and its sources, the diagnostics on standard output,
// the SARIF file, the summary and the exit status.

#include <string>
#include <vector>

#include "check/findings.h"

struct CheckOptions {
    CheckSelection selection = all_checks();
    std::string sarif_path;  // "/Oname": also write the findings as SARIF to name
    bool quiet = false;      // "/Q": no progress lines
};

enum CheckStatus {
    CHECK_NOTHING_FOUND = 0,
    CHECK_FOUND = 1,
    CHECK_TROUBLE = 2,  // a usage error, or inputs or outputs that failed
};

enum CheckFlagsResult { CHECK_FLAGS_OK = 0, CHECK_FLAGS_BAD = 1 };

// Reads the flags, the arguments before the first that does not begin
// with "/": "/Wname" keeps only the named kinds (several may be given),
// "/Wno-name" leaves one out, "/Oname" and "/Q". CHECK_FLAGS_BAD for an
// unknown flag or -W name, with a message naming it.
int parse_check_flags(const std::vector<std::string>& arguments, CheckOptions& options,
                      std::size_t& first_file);

// The whole program over `arguments` (argument 0 excluded); `start_failed`
// when start-up could not read a wildcard's directory. Returns a
// CheckStatus.
int run_check_program(const std::vector<std::string>& arguments, bool start_failed);
