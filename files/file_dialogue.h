// What Save and Load share on the screen and the speaker: the prompt panel across the top rows
// (pixels (0, 0)-(639, 30), black with a white frame, the prompt at text row 2, column 2) and the
// file cue. Raises only the errors of the text and tone services.
#pragma once
#include <string_view>

void openPromptPanel(std::string_view prompt);
void playFileCue();
