// MODLEX3, pass 3: one report file per symbol table file named on the
// command line.

#include "common/platform.h"
#include "report/report_driver.h"

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    if (start.listing_failed)
        return 1;
    return run_report_pass(start.arguments);
}
