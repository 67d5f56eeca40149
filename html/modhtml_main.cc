// MODHTML: the program as a static site that opens from file://: a page
// per unit and per COMMON block, an index, the disagreements, and a name
// search, from the STB files that the passes leave behind.

#include "common/command_help.h"
#include "common/platform.h"
#include "html/html_driver.h"

namespace {

const FlagHelp modhtml_flags[] = {
    {"/Oname", "write the site into the folder name; html by default"},
    {"/N", "no pictures of the call neighbourhoods"},
    {"/Dn", "the pictures n calls deep each way, 1 to 9; 2 by default"},
    {"/Q", "quiet: no progress lines, one summary line"},
};

const ProgramHelp modhtml_help = {
    "MODHTML", "MODHTML [flags] *.STB",
    "Writes a browsable site of the units whose STB files are named.", modhtml_flags,
    sizeof modhtml_flags / sizeof modhtml_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modhtml_help);
    if (answered >= 0)
        return answered;
    return run_html_program(start.arguments, start.failed);
}
