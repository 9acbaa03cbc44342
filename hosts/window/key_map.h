// The keys of the window's keyboard that are not printable text: the control keys and the
// extended keys (a zero byte and the scan code), and the two that toggle full screen at the host
// (Alt+Enter, F11), which never reach the program. Printable characters come from text input.
#pragma once
#include <SDL.h>

#include <string>

enum class KeyAction { None, Key, ToggleFullScreen };

struct MappedKey {
    KeyAction action = KeyAction::None;
    std::string code;
};

MappedKey mapKeyDown(SDL_Keycode key, Uint16 modifiers);

// The printable characters of a text input event, one key each; other characters are dropped.
std::string printableKeys(const char* utf8Text);
