// MODLEX2: records in each called unit's symbol table file the units that
// call it, then hands over to the report pass.

#include "common/command_help.h"
#include "common/platform.h"
#include "xref/xref_driver.h"

namespace {

const FlagHelp modlex2_flags[] = {
    {"/C", "the reports get the \"C \" comment prefix (passed on to MODLEX3)"},
    {"/Q", "quiet: no progress lines, one summary line (passed on to MODLEX3)"},
    {"/S", "the files come from the standard reading (passed on to MODLEX3)"},
};

const ProgramHelp modlex2_help = {
    "MODLEX2", "MODLEX2 [/C] [/Q] [/S] *.STB",
    "Adds to each STB file the units that call it, then runs MODLEX3.", modlex2_flags,
    sizeof modlex2_flags / sizeof modlex2_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modlex2_help);
    if (answered >= 0)
        return answered;
    if (start.failed)
        return 1;
    return run_xref_pass(start.argument0, start.arguments);
}
