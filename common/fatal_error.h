#pragma once

#include <string>
// The error routine of the passes: a message with the system error number
// and text on standard error, then the end of the program with status 1.

// Writes "Error: <text> (<errno>" and then "; <system text>)" for a known
// error number, else ")", and a line end; ends the program with status 1.
[[noreturn]] void fatal_error(const char* text);

// How fatal_error ends the program: std::exit by default. A harness that
// runs a pass many times in one process replaces it with a function that
// leaves the pass another way; it must not return.
using FatalExit = void (*)(int status);
extern FatalExit fatal_exit;

// The reason for a message about a file that is there but could not be
// opened or read, with its leading blank: " (not a regular file)" when
// `not_regular`, else " (13; Permission denied)" or " (N)" for error
// number N.
std::string file_failure_reason(int number, bool not_regular);

// The part of the message after the text, for the current errno:
// "; No such file or directory)" or ")". Exposed for tests.
const char* system_error_text(int number);
