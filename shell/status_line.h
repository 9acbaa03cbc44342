// The text beside the picture (a window's title bar): a hint until the menu has chosen a tool,
// then the tool; the picture's name once loaded or saved, marked with "*" while the screen
// differs from it; on the error screen the error's number and meaning, and the file it was about
// when it came from one. Nothing here fails.
#pragma once
#include <string>
#include <string_view>

inline constexpr std::string_view startHint = "right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit";

// The text for the state now; the screen is compared without the crosshair.
std::string statusLine();
// Gives the host that text when it differs from what the status line last gave it.
void showStatusLine();
void showErrorStatus(int number, std::string_view file = {});

// The meaning of an error number in a few words ("file not found"), or "" for a number the
// program does not raise.
std::string_view errorMeaning(int number);
