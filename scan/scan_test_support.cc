// Helpers for the pass-1 tests.

#include "scan/scan_test_support.h"

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "common/stb_record.h"
#include "common/testing/test_support.h"
#include "scan/driver.h"

// Returns what the scan wrote to stderr. GoogleTest allows one stderr capture at a time, so a
// caller must not have its own open.
std::string scan_text(const std::string& text, const std::vector<std::string>& flags)
{
    write_file("PROG.FOR", text);
    testing::internal::CaptureStderr();
    scan_file("PROG.FOR", flags);
    return testing::internal::GetCapturedStderr();
}

void scan_file(const std::string& name, const std::vector<std::string>& flags)
{
    // The state holds all 32 include levels with their buffers in place, so it is put on the heap
    // rather than the stack.
    const auto scan = std::make_unique<ScanState>();
    start_scan_state(*scan, read_flags(flags));
    scan_source_file(*scan, name);
    finish_scan_state(*scan);
}

// A leading "|" is dropped and the rest kept as it stands, for tab forms and labels; any other
// line gets six blanks, so its text starts in column 7.
std::string fortran(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (line[0] == '|' ? line.substr(1) : "      " + line) + "\n";
    return text;
}

void check_units(const std::vector<UnitCase>& cases, const std::vector<std::string>& flags)
{
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since every scan writes the same PROG.FOR and many cases the
        // same S.STB.
        ScratchDirectory scratch;
        scan_text(fortran(c.lines), flags);
        EXPECT_EQ(c.records, dump_stb(c.file));
    }
}

std::string dump_stb(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that was never written shows up as an ordinary mismatch in the comparison.
    if (file == nullptr)
        return "missing";
    std::string dump;
    StbRecord record;
    while (read_stb_record(file, record) != 0) {
        if (!dump.empty())
            dump += " | ";
        // Starting from a std::string makes each + append, giving for example "N 4 IIAV".
        dump += std::string(record.name) + " " + std::to_string(record.size) + " " +
                record.type_letter + record.declaration_letter + record.storage_letter +
                record.category_letter;
    }
    std::fclose(file);
    return dump;
}

std::string dump_all_stb()
{
    std::string dump;
    for (const std::string& name : directory_listing()) {
        // The size test comes first because size() - 4 would wrap around for a shorter name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".STB") == 0)
            dump += name + ": " + dump_stb(name) + "\n";
    }
    return dump;
}
