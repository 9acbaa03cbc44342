#include "shell/program_state.h"

#include "files/file_state.h"
#include "services/service_state.h"
#include "shell/test_hooks.h"
#include "shell/tool_table.h"
#include "state/app_state.h"

void resetProgramState()
{
    setToolFailure(0, 0);
    setRecoveryFailure(0);
    useToolTable({});
    resetAppState();
    resetFiles();
    resetServices();
}
