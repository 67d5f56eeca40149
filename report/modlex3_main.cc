// MODLEX3, pass 3: one report file per symbol table file named on the
// command line.

#include "common/command_help.h"
#include "common/platform.h"
#include "report/report_driver.h"

namespace {

// Joins the shared start-up, the help answer and the report pass into one program. The flag table
// only feeds the help text; the pass reads the flags itself.
const FlagHelp modlex3_flags[] = {
    {"/C", "every report line begins with \"C \""},
    {"/Q", "quiet: no progress lines, one summary line"},
    {"/S", "standard reading: a dummy procedure's category word is FUNCTION or SUBROUTINE"},
};

const ProgramHelp modlex3_help = {
    "MODLEX3", "MODLEX3 [/C] [/Q] [/S] *.STB",
    "Writes one report file (.RPT) per STB file.", modlex3_flags,
    sizeof modlex3_flags / sizeof modlex3_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modlex3_help);
    // A negative answer means that no help was asked for.
    if (answered >= 0)
        return answered;
    // Looked at after the help request, which is therefore answered even when start-up failed.
    if (start.failed)
        return 1;
    return run_report_pass(start.arguments);
}
