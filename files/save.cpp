#include "files/save.h"

#include <string_view>

#include "files/file_dialogue.h"
#include "files/loader_program.h"
#include "files/picture_file.h"
#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/picture_keeping.h"
#include "services/text_input.h"
#include "services/text_layer.h"
#include "state/app_state.h"

namespace {

bool isYesOrNo(const std::string& key)
{
    return key.size() == 1 && std::string_view("YyNn").find(key[0]) != std::string_view::npos;
}

}  // namespace

void writeLoaderProgram()
{
    setTextCursor(2, 2);
    printLine("Basic Path & File Name?");
    writeLoaderFile(inputValue());
}

void savePicture()
{
    openPromptPanel("SAVE Path & File Name");
    const std::string name = inputValue();
    if (name.empty()) {
        putImage(0, 0, app.undoBuffer, PutAction::Copy);
        return;
    }

    setTextCursor(2, 2);
    printLine("Do you require a basic loader routine [Y] / [N]");
    std::string key;
    do {
        key = readKey();
    } while (!isYesOrNo(key));
    if (key == "Y" || key == "y") writeLoaderProgram();

    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    playFileCue();
    writePictureFile(name);
    notePictureStored(name);
    notePictureSaved(name);
}
