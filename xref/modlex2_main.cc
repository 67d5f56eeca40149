// MODLEX2: records in each called unit's symbol table file the units that
// call it, then hands over to the report pass.

#include "common/platform.h"
#include "xref/xref_driver.h"

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    if (start.listing_failed)
        return 1;
    return run_xref_pass(start.argument0, start.arguments);
}
