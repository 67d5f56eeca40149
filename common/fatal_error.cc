// The error routine shared by the passes.

#include "common/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

FatalExit fatal_exit = std::exit;

const char* system_error_text(int number)
{
    if (number <= 0)
        return nullptr;
#if defined(__GLIBC__)
    // Only numbers that the C library has a text for count as known;
    // strerror would invent "Unknown error N" for the others.
    return strerrordesc_np(number);
#else
    return number < 134 ? std::strerror(number) : nullptr;
#endif
}

std::string file_failure_reason(int number, bool not_regular)
{
    if (not_regular)
        return " (not a regular file)";
    std::string reason = " (" + std::to_string(number);
    const char* description = system_error_text(number);
    if (description != nullptr)
        reason += std::string("; ") + description;
    return reason + ")";
}

void fatal_error(const char* text)
{
    const int number = errno;
    std::fprintf(stderr, "Error: %s (%d", text, number);
    const char* description = system_error_text(number);
    if (description != nullptr)
        std::fprintf(stderr, "; %s)\n", description);
    else
        std::fprintf(stderr, ")\n");
    std::fflush(stderr);
    fatal_exit(1);
    std::abort();  // a replacement that returns is a harness error
}
