#include "hosts/key_names.h"

#include <array>

namespace {

using namespace std::string_view_literals;

// One key a line, in the order of the script format's list.
// clang-format off
constexpr auto table = std::to_array<NamedKey>({
    {"Space", " "sv},
    {"Esc", "\x1b"sv},
    {"Enter", "\r"sv},
    {"Backspace", "\b"sv},
    {"Tab", "\t"sv},
    {"CtrlC", "\x03"sv},
    {"Up", "\0\x48"sv},
    {"Down", "\0\x50"sv},
    {"Left", "\0\x4b"sv},
    {"Right", "\0\x4d"sv},
    {"Home", "\0\x47"sv},
    {"End", "\0\x4f"sv},
    {"Ins", "\0\x52"sv},
    {"Del", "\0\x53"sv},
    {"CtrlLeft", "\0\x73"sv},
    {"CtrlRight", "\0\x74"sv},
    {"CtrlEnd", "\0\x75"sv},
    {"CtrlHome", "\0\x77"sv},
    {"F1", "\0\x3b"sv},
    {"F2", "\0\x3c"sv},
    {"F3", "\0\x3d"sv},
    {"F4", "\0\x3e"sv},
    {"F5", "\0\x3f"sv},
    {"F6", "\0\x40"sv},
    {"F7", "\0\x41"sv},
    {"F8", "\0\x42"sv},
    {"F9", "\0\x43"sv},
    {"F10", "\0\x44"sv},
});
// clang-format on

}  // namespace

std::span<const NamedKey> namedKeys() { return table; }

std::optional<std::string> namedKeyCode(std::string_view name)
{
    for (const NamedKey& key : table)
        if (key.name == name) return std::string(key.code);
    return std::nullopt;
}
