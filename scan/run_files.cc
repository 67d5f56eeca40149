// The current directory's names before the run, and the names the run's
// files have taken.

#include "scan/run_files.h"

#include <cctype>

#include "common/file_names.h"

namespace {

std::string capitals(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

bool ends_with(const std::string& name, const char* tail, std::size_t length)
{
    return name.size() > length && name.compare(name.size() - length, length, tail) == 0;
}

// `name` with its last four characters (".STB") replaced by `extension`.
std::string beside(const std::string& name, const char* extension)
{
    return name.substr(0, name.size() - 4) + extension;
}

// Whether the directory held `name` (in any case) before the run.
bool existed(const RunFiles& files, const std::string& name)
{
    return files.existing.count(capitals(name)) != 0;
}

// Whether writing `name` could meet anything the directory held: the name
// itself, its work name and, for an STB file, the index beside it or one
// set aside, which the calling thread moves as it writes the STB file.
bool meets_earlier_file(const RunFiles& files, const std::string& name)
{
    if (existed(files, name) || existed(files, work_file_name(name)))
        return true;
    return ends_with(name, ".STB", 4) &&
           (existed(files, beside(name, ".IDX")) || existed(files, beside(name, ".I$$")));
}

}  // namespace

void list_run_directory(RunFiles& files)
{
    files.listed = list_directory_as_read(".", files.entries) != 0;
    files.leftovers.listed = files.listed;
    for (const DirectoryEntry& entry : files.entries) {
        files.existing.insert(capitals(entry.name));
        note_work_leftover(files.leftovers, entry.name);
    }
}

bool claim_for_worker(RunFiles& files, const std::vector<std::string>& names, long item,
                      int file)
{
    if (!files.listed)
        return false;
    for (const std::string& name : names) {
        if (name.find('/') != std::string::npos || meets_earlier_file(files, name))
            return false;
    }
    const std::lock_guard<std::mutex> held(files.lock);
    for (const std::string& name : names) {
        if (files.claims.count(capitals(name)) != 0)
            return false;
    }
    for (const std::string& name : names)
        files.claims[capitals(name)] = NameClaim{item, file++};
    return true;
}

void release_claim(RunFiles& files, const std::string& name)
{
    const std::lock_guard<std::mutex> held(files.lock);
    files.claims.erase(capitals(name));
}

bool still_claimed(RunFiles& files, const std::string& name, long item, int file)
{
    const std::lock_guard<std::mutex> held(files.lock);
    const auto found = files.claims.find(capitals(name));
    return found != files.claims.end() && found->second.item == item &&
           found->second.file == file;
}

void claim_for_caller(RunFiles& files, const std::string& name, long item)
{
    const std::lock_guard<std::mutex> held(files.lock);
    files.claims[capitals(name)] = NameClaim{item, -1};
}

bool claimed_in_run(RunFiles& files, const std::string& name)
{
    const std::lock_guard<std::mutex> held(files.lock);
    return files.claims.count(capitals(name)) != 0;
}
