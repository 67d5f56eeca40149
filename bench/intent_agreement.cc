// The computed intent of every documented dummy argument against its
// documentation's tag (\param[in], [out], [in,out]), over the STB and
// index files named: how many agree, and one line per disagreement,
// "unit name documented computed certain", for sorting into kinds.
//   intent_agreement [/L] [/Ppath] *.STB
// /L lists every disagreement; /Ppath counts only the units whose source
// path begins with path (the callees of the others are read all the same).

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "program/program_model.h"
#include "program/source_text.h"

namespace {

const char* tag_word(unsigned bits)
{
    ArgumentIntent intent;
    intent.bits = bits;
    return intent_word(intent);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool list = !arguments.empty() && arguments[0] == "/L";
    if (list)
        arguments.erase(arguments.begin());
    std::string prefix;
    if (!arguments.empty() && arguments[0].compare(0, 2, "/P") == 0) {
        prefix = arguments[0].substr(2);
        arguments.erase(arguments.begin());
    }
    ProgramReading reading;
    reading.quiet = true;
    ProgramModel model;
    if (read_program(expand_wildcards(arguments), reading, model) != PROGRAM_READ)
        return 2;
    ProgramSources sources;
    read_program_sources(model, sources);
    long documented = 0;
    long agreeing = 0;
    long unused_as_in = 0;
    std::map<std::string, long> kinds;  // "documented -> computed"
    for (const ProgramUnit& unit : model.units) {
        if (unit.index.source.compare(0, prefix.size(), prefix) != 0)
            continue;
        for (const DocumentedArgument& argument : documented_arguments(unit, sources)) {
            std::size_t place = 0;
            while (place < unit.index.arguments.size() &&
                   unit.index.arguments[place].name != argument.name)
                ++place;
            if (place >= unit.intents.size())
                continue;
            ++documented;
            const ArgumentIntent& intent = unit.intents[place];
            const unsigned wanted = documented_bits(argument.tag);
            if (intent.bits == wanted) {
                ++agreeing;
                continue;
            }
            if (wanted == INTENT_READ && intent.bits == 0)
                ++unused_as_in;
            ++kinds[std::string(tag_word(wanted)) + " -> " + intent_word(intent)];
            if (list)
                std::printf("%s %s %s %s %s %s\n", unit.name.c_str(), argument.name.c_str(),
                            tag_word(wanted), intent_word(intent),
                            intent.certain ? "certain" : "uncertain",
                            unit.index.arguments[place].dimensions.empty() ? "scalar" : "array");
        }
    }
    std::printf("documented arguments %ld, computed intent equal %ld (%.2f %%), "
                "unused documented in %ld; equal or unused-as-in %.2f %%\n",
                documented, agreeing, documented ? 100.0 * agreeing / documented : 0.0,
                unused_as_in,
                documented ? 100.0 * (agreeing + unused_as_in) / documented : 0.0);
    for (const auto& [kind, count] : kinds)
        std::printf("  %s: %ld\n", kind.c_str(), count);
    return 0;
}
