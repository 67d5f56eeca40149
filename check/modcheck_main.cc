// MODCHECK: every call checked against its callee across the whole
// program, COMMON blocks by byte, EXTERNAL names never used and
// documented directions of arguments, from the STB, entry and index
// files that MODLEX /W leaves behind; findings in the compilers' format.

#include "check/check_driver.h"
#include "common/command_help.h"
#include "common/platform.h"

namespace {

const FlagHelp modcheck_flags[] = {
    {"/Wname", "only the warnings name (several may be given): argument-count, argument-type, "
               "argument-rank, argument-procedure, function-type, common-layout, "
               "common-length, external-unused, intent-documented"},
    {"/Wno-name", "leave out the warnings name"},
    {"/Oname", "also write the findings as SARIF 2.1.0 to the file name"},
    {"/Q", "quiet: no progress lines, the summary line alone"},
};

const ProgramHelp modcheck_help = {
    "MODCHECK", "MODCHECK [flags] *.STB",
    "Checks every call against its callee, and COMMON blocks, across the whole program; exit "
    "status 0 nothing found, 1 findings, 2 inputs that could not be read.",
    modcheck_flags, sizeof modcheck_flags / sizeof modcheck_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modcheck_help);
    if (answered >= 0)
        return answered;
    return run_check_program(start.arguments, start.failed);
}
