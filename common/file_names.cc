// File names built from unit names and program paths.

#include "common/file_names.h"

#include "common/stb_record.h"

// Cuts and joins names as plain text without touching the file system; only read_chain_flag writes
// to an object of its caller. directory_end and cut_at_last_period do the splitting for the work
// file and the program name. The order of the cuts decides the result, since a length limit
// applied first can remove a period or a slash.
std::string short_file_name(const std::string& name, const char* extension)
{
    return name.substr(0, SHORT_NAME_LIMIT) + extension;
}

std::string stb_file_name(const std::string& unit_name)
{
    // The limit comes before the period: "AB.CD.EFGH" becomes "AB.CD.EF", then "AB.CD", and gives
    // AB.CD.STB.
    return cut_at_last_period(unit_name.substr(0, SHORT_NAME_LIMIT)) + ".STB";
}

std::string long_file_name(const std::string& name, const char* extension)
{
    return name.substr(0, NAME_LIMIT) + extension;
}

std::string long_stb_file_name(const std::string& unit_name)
{
    return cut_at_last_period(unit_name.substr(0, NAME_LIMIT)) + ".STB";
}

std::string work_file_name(const std::string& file_name)
{
    const std::size_t base = directory_end(file_name);
    return file_name.substr(0, base) + cut_at_last_period(file_name.substr(base)) + ".$$$";
}

bool is_flag_argument(const std::string& argument)
{
    // A lone "/" passes too, as the search from position 1 finds nothing.
    return !argument.empty() && argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

// Flags are set and never cleared here, so calls over several arguments add up; an unknown
// argument leaves `flags` as it was.
int read_chain_flag(const std::string& argument, ChainFlags& flags)
{
    if (argument == "/Q" || argument == "/q") {
        flags.quiet = true;
        return 1;
    }
    if (argument == "/E" || argument == "/e") {
        flags.earlier_failure = true;
        return 1;
    }
    if (argument == "/S" || argument == "/s") {
        flags.standard_reading = true;
        return 1;
    }
    return 0;
}

bool is_directory_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

std::size_t directory_end(const std::string& path)
{
    // A colon counts only in a path without slashes: "C:A.FOR" gives 2, and so does "D/B:C".
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos)
        return slash + 1;
    const std::size_t colon = path.find_last_of(':');
    return colon == std::string::npos ? 0 : colon + 1;
}

std::string cut_at_last_period(const std::string& text)
{
    const std::size_t period = text.find_last_of('.');
    return period == std::string::npos ? text : text.substr(0, period);
}

std::string source_program_name(const std::string& argument)
{
    return cut_at_last_period(argument.substr(directory_end(argument))).substr(0, NAME_LIMIT);
}

std::string source_base_name(const std::string& argument)
{
    // The limit falls on the directories too: "/home/user/project/subdirectory/solve.for" yields
    // "subdirectory" here, but "solve" in source_program_name.
    std::string name = argument.substr(0, NAME_LIMIT);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t colon = name.find_last_of(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    return cut_at_last_period(name);
}

std::string pass2_program_name(const std::string& argument0)
{
    const std::size_t period = argument0.find_last_of('.');
    if (period == std::string::npos)
        return "MODLEX2.EXE";
    return argument0.substr(0, period) + "2.EXE";
}

std::string pass3_program_name(const std::string& argument0)
{
    const std::size_t period = argument0.find_last_of('.');
    if (period == std::string::npos)
        return "MODLEX3.EXE";
    // The character in front of the period ("2" of MODLEX2.EXE) goes too.
    const std::size_t cut = period == 0 ? 0 : period - 1;
    // For MODLEX2.EXE the period is at 7 and the cut at 6, which gives MODLEX3.EXE.
    return argument0.substr(0, cut) + "3.EXE";
}
