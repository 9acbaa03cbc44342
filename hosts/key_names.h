// The names of the keys that are not a printable character, and the bytes the keyboard read
// gives for them: one control byte, or a zero byte and the scan code for an extended key.
// Both the script and the window host use this one table.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct NamedKey {
    std::string_view name;
    std::string_view code;
};

std::span<const NamedKey> namedKeys();

// The code of a named key ("Esc", "F10", "CtrlHome" ...), or nothing when there is no such name.
std::optional<std::string> namedKeyCode(std::string_view name);
