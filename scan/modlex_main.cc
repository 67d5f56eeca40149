// MODLEX, pass 1: reads Fortran sources into symbol table files, then
// hands over to pass 2.

#include "common/command_help.h"
#include "common/platform.h"
#include "scan/driver.h"

namespace {

// Holds the command's help text and its entry point, which prepares the run, answers a request for
// help if there is one and otherwise starts the scan pass, whose result becomes the exit status.
const FlagHelp modlex_flags[] = {
    {"/N", "reports without the \"C \" comment prefix"},
    {"/S", "standard fixed form: \"*\", \"!\" and blank lines are comments"},
    {"/Q", "quiet: no progress lines, one summary line per pass"},
    {"/W", "also write a source index UNIT.IDX beside each STB file"},
    {"/Rn", "default size of REAL (4)"},
    {"/In", "default size of INTEGER (4)"},
    {"/Cn", "default length of CHARACTER (1)"},
    {"/Xn", "default size of COMPLEX (8)"},
    {"/Ln", "default size of LOGICAL (4)"},
};

const ProgramHelp modlex_help = {
    "MODLEX", "MODLEX [flags] source_filename(s)",
    "Scans Fortran 77 sources into symbol table files, then runs MODLEX2 and MODLEX3.",
    modlex_flags, sizeof modlex_flags / sizeof modlex_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modlex_help);
    // Zero or more is the exit status of a help request that has been answered; a negative result
    // lets the run go on.
    if (answered >= 0)
        return answered;
    // Tested after the help request, so that help is looked for even when the start failed.
    if (start.failed)
        return 1;
    return run_scan_pass(start);
}
