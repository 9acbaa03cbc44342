// The site's program makes no timelapse of its own: the page runs `zel timelapse` in a worker of
// its own, and this build refuses the subcommand with one line.
#include <iostream>

#include "commands/timelapse_run.h"

int runTimelapse(const std::vector<std::string>&, int (*)())
{
    std::cerr << "zel: the page makes timelapses in a worker of their own; this build has none\n";
    return 2;
}
