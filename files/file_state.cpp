#include "files/file_state.h"

#include "files/command_line.h"
#include "files/file_access.h"
#include "files/file_replace.h"
#include "files/write_redirection.h"

void resetFiles()
{
    setCommandLineText("");
    takeFailedFile();
    redirectWritesInto("");
    forgetSweptFolders();
}
