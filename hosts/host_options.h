// What the command line asks of every host, whichever one runs the program, and the program's
// 8 x 8 glyphs for a host that draws text of its own (a window's questions).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "hosts/picture_keeper.h"

enum class ScriptDumps { Written, Skipped };

using GlyphRows = std::array<std::uint8_t, 8>;  // eight rows, bit 7 leftmost, set bits white
using GlyphOf = const GlyphRows& (*)(unsigned char code);

struct HostOptions {
    std::string toneLogPath;                 // empty: no tone log
    std::filesystem::path recoveryFolder;    // empty: the picture is not kept against a crash
    std::optional<LeftPicture> recovering;   // the left picture loaded at start (zel --recover)
    GlyphOf glyphOf = nullptr;               // none: the host's questions show their boxes without text
    std::optional<LeftPicture> leftUnsaved;  // the newest picture earlier runs left, not loaded at start
    // Headless only: told before every mouse poll and key read how many events the script has
    // given so far (the timelapse takes its frames there), and whether the script's dumps are
    // written (a replay that must write nothing of the user's skips them).
    std::function<void(std::uint64_t eventsTaken)> beforeRead;
    ScriptDumps dumps = ScriptDumps::Written;
};
