#include "shell/test_hooks.h"

#include "base/error.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by resetProgramState
int failingTool = 0;
int toolFailureNumber = 0;
int recoveryFailureNumber = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void setToolFailure(int tool, int number)
{
    failingTool = tool;
    toolFailureNumber = number;
}

void setRecoveryFailure(int number) { recoveryFailureNumber = number; }

void raiseTestFailureAfterTool(int tool)
{
    if (failingTool != 0 && tool == failingTool) raiseError(toolFailureNumber);
}

void raiseTestFailureInRecovery()
{
    if (recoveryFailureNumber != 0) raiseError(recoveryFailureNumber);
}
