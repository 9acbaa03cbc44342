// Failures raised on purpose, for tests that must reach the recovery paths: set from the
// command line (--test-fail-tool, --test-fail-recovery), off in every ordinary run.
#pragma once

// Dispatching tool `tool` runs it and then raises error `number`, as if the tool had failed at
// its end. A tool of 0 turns the hook off.
void setToolFailure(int tool, int number);
// The recovery screen raises error `number` once its rows are printed. 0 turns it off.
void setRecoveryFailure(int number);

void raiseTestFailureAfterTool(int tool);
void raiseTestFailureInRecovery();
