#include "files/file_dialogue.h"

#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "services/tone_player.h"

void openPromptPanel(std::string_view prompt)
{
    fillBox({0, 0, 639, 30}, 0);
    drawBox({0, 0, 639, 30}, 1);
    setTextCursor(2, 2);
    printText(prompt);
}

void playFileCue() { playToneString("MB T200 L64 O1 ABCDEFG O2 ABCDEFG O3 ABCDEFG O4 ABCDEFG"); }
