#include "paint/program_state.h"

#include "files/command_line.h"
#include "paint/state/app_state.h"
#include "paint/test_hooks.h"
#include "paint/tool_table.h"
#include "services/service_state.h"

void resetProgramState()
{
    setToolFailure(0, 0);
    setRecoveryFailure(0);
    useToolTable({});
    setCommandLineText("");
    resetAppState();
    resetServices();
}
