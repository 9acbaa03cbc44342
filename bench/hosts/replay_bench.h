// Whole headless replays of the program (a child process each) for the benchmark program: the
// timed ones are registered beside their peers, the peak memory of typed-ahead keys is printed
// against a ten-event script. A replay that does not end with status 0 is reported as failed.
#pragma once

void registerReplayBenchmarks(int repetitions);
void printTypedAheadMemory();
