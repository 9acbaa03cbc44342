// The timelapse subcommand: zel timelapse [--speed N] [--fps N] [--scale 1|2] [--pointer] SCRIPT
// OUT.gif [PICTURE...] replays SCRIPT headless as --headless --script does (the PICTURE words as
// on the command line), but with every file the program
// writes kept in a private temporary folder removed afterwards and the script's dumps skipped,
// and writes the GIF of the screen as it changed. Statuses: 0 done, 2 a bad command line or
// script, 3 a stalled script, 1 when OUT cannot be written or the program stops on a failure;
// on any of those no OUT is written.
#pragma once
#include <string>
#include <vector>

// `arguments` are the words after "timelapse"; `runProgram` runs the shell to its exit status.
int runTimelapse(const std::vector<std::string>& arguments, int (*runProgram)());

extern const char* const timelapseUsageText;
