// Fuzz target of the whole-program reader: the input, after an option
// byte, becomes the files of a run directory (A.STB, B.STB and the
// 8-character LONGNAME.STB, the index files A.IDX and B.IDX, the entry
// file E.ENT and the 8-character LONG_ENT.ENT), in the scratch directory
// or in a folder of it, and the reader reads the STB files into one
// model. Oracles: every link of the model leads to a unit
// or routine of the model that carries the name it was found by; no file
// is told unreadable; no file changes; and the files named in the other
// order give the same model.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fuzz/harness.h"
#include "program/program_model.h"

namespace {

// Turns one input into a small set of files, has them read into a program model, and tests that
// model for agreement with itself. The option byte sets how the reader runs and where the files
// lie, and the rest is split among the names in file_names. The resulting model goes through
// check_model, which hands each unit to check_unit, and the files are then compared with a
// snapshot taken before the reading. A second reading with the paths reversed must give the same
// model_text. Failures of these tests go through check to oracle_failed.
const char TARGET[] = "program";

const char* const file_names[] = {"A.STB", "B.STB", "LONGNAME.STB", "A.IDX",
                                  "B.IDX", "E.ENT", "LONG_ENT.ENT"};
// The STB files must stay first in file_names: only the first three names are passed to the
// reader, while the index and entry files are written but never passed.
constexpr std::size_t STB_FILES = 3;

// Callers index with a number as soon as it has been checked, so they count on a failure not
// returning here.
void check(bool holds, const std::string& what)
{
    if (!holds)
        oracle_failed(TARGET, what);
}

// With size 3, 0 to 2 pass while -1 and 3 fail; size 0 admits nothing.
bool in_range(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

bool sorted_once(const std::vector<int>& units, std::size_t size)
{
    // Each number must be in range and greater than the one before, so with size 6 the list 0, 2,
    // 5 passes and 0, 2, 2 fails as a duplicate. An empty list passes.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!in_range(units[i], size) || (i > 0 && units[i - 1] >= units[i]))
            return false;
    }
    return true;
}

void check_unit(const ProgramModel& model, int number)
{
    const ProgramUnit& unit = model.units[number];
    const std::size_t units = model.units.size();
    check(model.unit_of_name.at(unit.name) == number, "unit_of_name misses " + unit.name);
    for (const ProgramCall& call : unit.calls) {
        // Exactly one link may be set: callee 2 with outside -1 passes, while both at -1 or both
        // at 0 fail.
        check((call.callee >= 0) != (call.outside >= 0), "a call leads to both or neither");
        // Names are not compared for a callee, because a call may use an entry name that differs
        // from the unit's own name. The link back from the callee is tested instead.
        if (call.callee >= 0) {
            check(in_range(call.callee, units), "a callee out of range");
            const std::vector<int>& calling = model.units[call.callee].calling_units;
            check(std::find(calling.begin(), calling.end(), number) != calling.end(),
                  "a callee does not list its caller " + unit.name);
        } else {
            check(in_range(call.outside, model.outside.size()) &&
                      model.outside[call.outside].name == call.symbol.name,
                  "a call of " + call.symbol.name + " leads to another routine");
        }
    }
    for (const ProgramCaller& caller : unit.callers) {
        check((caller.unit >= 0) != (caller.outside >= 0), "a caller is both or neither");
        if (caller.unit >= 0)
            check(in_range(caller.unit, units) && model.units[caller.unit].name == caller.name,
                  "a called-by record leads to another unit");
        else
            check(in_range(caller.outside, model.outside.size()) &&
                      model.outside[caller.outside].name == caller.name,
                  "a called-by record leads to another routine");
    }
    check(sorted_once(unit.calling_units, units), "calling units out of order");
    check(!unit.has_index || unit.index.name == unit.name,
          "the index of another unit was used for " + unit.name);
}

void check_model(const ProgramModel& model)
{
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        // Strictly ascending names also rule out two units of one name.
        if (i > 0)
            check(model.units[i - 1].name < model.units[i].name, "units out of order or twice");
        check_unit(model, static_cast<int>(i));
    }
    // The loop above found every unit under its own distinct name, so equal sizes leave no room
    // for further names.
    check(model.unit_of_name.size() == model.units.size(), "unit_of_name holds strangers");
    for (const auto& [entry, unit] : model.unit_of_entry) {
        check(in_range(unit, model.units.size()), "an entry out of range");
        const std::vector<std::string>& entries = model.units[unit].entries;
        check(std::find(entries.begin(), entries.end(), entry) != entries.end(),
              "entry " + entry + " given to a unit that does not hold it");
    }
    for (std::size_t i = 0; i < model.outside.size(); ++i) {
        const OutsideRoutine& routine = model.outside[i];
        check(model.outside_of_name.at(routine.name) == static_cast<int>(i),
              "outside_of_name misses " + routine.name);
        // A name belongs either to a unit or to an outside routine, never to both.
        check(model.unit_of_name.count(routine.name) == 0, routine.name + " is a unit too");
        check(sorted_once(routine.callers, model.units.size()) &&
                  sorted_once(routine.callees, model.units.size()),
              "callers of " + routine.name + " out of order");
    }
    for (const auto& [block, users] : model.common_users) {
        // This range check must precede the loop, which indexes the units with these numbers.
        check(sorted_once(users, model.units.size()), "block users out of order");
        for (const int user : users)
            check(find_block(model.units[user], block) != nullptr,
                  "a unit listed for a block it does not declare");
    }
    check(model.read_failures == 0, "a file was told unreadable");
}

// The model as text, for comparing two readings.
std::string model_text(const ProgramModel& model)
{
    std::string text;
    for (const ProgramUnit& unit : model.units) {
        // The path is part of the text, so when files compete for one unit name, the choice must
        // not depend on the order given.
        text += unit.path + " " + unit.name + " " + unit.kind +
                (unit.has_index ? " indexed" : "") + ":";
        // A call of SUB to unit 2 reads "SUB>2/-1". Unit numbers can be compared between readings
        // because units are sorted by name.
        for (const ProgramCall& call : unit.calls)
            text += " " + call.symbol.name + ">" + std::to_string(call.callee) + "/" +
                    std::to_string(call.outside);
        for (const ProgramCaller& caller : unit.callers)
            text += " <" + caller.name + std::to_string(caller.unit);
        text += "\n";
    }
    for (const auto& [entry, unit] : model.unit_of_entry)
        text += "entry " + entry + " " + std::to_string(unit) + "\n";
    for (const OutsideRoutine& routine : model.outside)
        text += "outside " + routine.name + " " + routine.kind + " " +
                std::to_string(routine.callers.size()) + " " +
                std::to_string(routine.callees.size()) + "\n";
    for (const auto& [block, users] : model.common_users)
        text += "block /" + block + "/ " + std::to_string(users.size()) + "\n";
    for (const auto& [path, users] : model.include_users)
        text += "include " + path + " " + std::to_string(users.size()) + "\n";
    return text;
}

std::map<std::string, std::string> directory_files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const char* name : file_names) {
        std::string bytes;
        // A file that cannot be read gets no entry, so one of these files appearing or vanishing
        // also makes the maps differ.
        if (read_output_file(folder + name, bytes))
            files[name] = bytes;
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    begin_input();
    if (size == 0)
        return 0;
    ProgramReading reading;
    // Byte 0 gives a quiet reading with indexes and no folder; byte 5 gives one that is not quiet,
    // with indexes, in run/.
    reading.quiet = (data[0] & 1u) == 0;
    reading.read_indexes = (data[0] & 2u) == 0;
    // In a folder, every file the reader looks for is beside its STB file.
    const std::string folder = (data[0] & 4u) != 0 ? "run/" : "";
    // mkdir fails on an existing folder, so the one from an earlier input must be gone by now.
    if (!folder.empty() && mkdir("run", 0777) != 0)
        oracle_failed(TARGET, "cannot make the folder");
    const auto parts =
        split_input(input_bytes(data + 1, size - 1), sizeof file_names / sizeof file_names[0]);
    // There may be fewer parts than names; the remaining files are then not written, yet all three
    // STB paths are still given to the reader.
    for (std::size_t i = 0; i < parts.size(); ++i)
        write_input_file(folder + file_names[i], parts[i]);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < STB_FILES; ++i)
        paths.push_back(folder + file_names[i]);
    const std::map<std::string, std::string> before = directory_files(folder);

    ProgramModel model;
    read_program(paths, reading, model);
    check_model(model);
    check(directory_files(folder) == before, "a file changed");

    ProgramModel again;
    read_program({paths.rbegin(), paths.rend()}, reading, again);
    check(model_text(again) == model_text(model),
          "the files in the other order give another model");
    return 0;
}
