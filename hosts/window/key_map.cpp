#include "hosts/window/key_map.h"

#include <array>
#include <string_view>

#include "hosts/key_names.h"

namespace {

struct KeyName {
    SDL_Keycode key;
    std::string_view plain;
    std::string_view withCtrl;  // empty: the same as plain
};

// One key a line.
// clang-format off
constexpr auto keyNames = std::to_array<KeyName>({
    {SDLK_ESCAPE, "Esc", ""},
    {SDLK_RETURN, "Enter", ""},
    {SDLK_KP_ENTER, "Enter", ""},
    {SDLK_BACKSPACE, "Backspace", ""},
    {SDLK_TAB, "Tab", ""},
    {SDLK_UP, "Up", ""},
    {SDLK_DOWN, "Down", ""},
    {SDLK_LEFT, "Left", "CtrlLeft"},
    {SDLK_RIGHT, "Right", "CtrlRight"},
    {SDLK_HOME, "Home", "CtrlHome"},
    {SDLK_END, "End", "CtrlEnd"},
    {SDLK_INSERT, "Ins", ""},
    {SDLK_DELETE, "Del", ""},
    {SDLK_F1, "F1", ""},
    {SDLK_F2, "F2", ""},
    {SDLK_F3, "F3", ""},
    {SDLK_F4, "F4", ""},
    {SDLK_F5, "F5", ""},
    {SDLK_F6, "F6", ""},
    {SDLK_F7, "F7", ""},
    {SDLK_F8, "F8", ""},
    {SDLK_F9, "F9", ""},
    {SDLK_F10, "F10", ""},
});
// clang-format on

MappedKey named(std::string_view name) { return {KeyAction::Key, *namedKeyCode(name)}; }

}  // namespace

MappedKey mapKeyDown(SDL_Keycode key, Uint16 modifiers)
{
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool alt = modifiers & KMOD_ALT;
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)))
        return {KeyAction::ToggleFullScreen, {}};
    if (ctrl && key == SDLK_c) return named("CtrlC");
    for (const KeyName& entry : keyNames)
        if (entry.key == key) return named(ctrl && !entry.withCtrl.empty() ? entry.withCtrl : entry.plain);
    return {};
}

std::string printableKeys(const char* utf8Text)
{
    std::string keys;
    for (const char* c = utf8Text; *c; ++c)
        if (*c >= ' ' && *c < 0x7f) keys += *c;
    return keys;
}
