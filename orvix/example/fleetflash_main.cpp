/*
 * Hands all arguments, program name first, to run and returns its exit status.
 */
#include "fleetflash.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return fleetflash::run(args);
}
