#include "files/load.h"
#include "files/command_line.h"

#include "files/file_dialogue.h"
#include "files/picture_file.h"
#include "paint/state/app_state.h"
#include "services/image_buffer.h"
#include "services/picture_keeping.h"
#include "services/text_layer.h"
#include "services/text_input.h"

// The panel goes before the name is looked at, so an empty name leaves the picture as it was.
void loadPicture()
{
    openPromptPanel("LOAD Path & File Name");
    const std::string name = inputValue();
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    if (name.empty()) return;
    playFileCue();
    readPictureFile(name);
    notePictureLoaded(name);
}

void loadPictureFromCommandLine()
{
    playFileCue();
    const std::string name = commandLineText();
    readPictureFile(name);
    notePictureLoaded(name);
}
