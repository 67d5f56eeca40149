// MODLEX, pass 1: reads Fortran sources into symbol table files, then
// hands over to pass 2.

#include "common/platform.h"
#include "scan/driver.h"

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    if (start.listing_failed)
        return 1;
    return run_scan_pass(start);
}
