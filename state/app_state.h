// The one global drawing state. Every procedure of the program works on it without parameters.
// Numbers are signed 16-bit; tileRows is indexed 1 .. 8 (element 0 is unused).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/display_memory.h"
#include "services/image_buffer.h"

using TilePattern = std::array<std::uint8_t, 8>;  // row 1 first, bit 7 = leftmost pixel

inline constexpr int fullScreenWords = 8251;
inline constexpr int cursorBackdropWords = 101;
inline constexpr int smallBlockWords = 2;
inline constexpr std::uint64_t notComparedYet = UINT64_MAX;

// What the status line last gave the host, so that it is built and given again only on a change.
struct ShownStatus {
    std::int16_t tool = 0;
    bool toolChosen = false;
    bool unsaved = false;
    std::string pictureName;
};

struct AppState {
    std::int16_t cursorX = 0;
    std::int16_t cursorY = 0;
    std::int16_t buttons = 0;
    std::int16_t cursorSaveX = 0;
    std::int16_t cursorSaveY = 0;
    std::int16_t tool = 0;
    std::int16_t ink = 0;
    std::int16_t flow = 0;
    std::int16_t size = 0;
    TilePattern tilePattern{};
    std::array<std::int16_t, 9> tileRows{};
    std::string lastKey;

    ImageBuffer cursorBackdrop;
    ImageBuffer backdropBuffer;
    ImageBuffer undoBuffer;
    ImageBuffer blockImage;
    ImageBuffer blockBackdrop;
    ImageBuffer blockOverlay;

    // For the text beside the picture: whether the menu has chosen a tool yet, the name of the
    // picture last loaded or saved, and the picture as it was then (blank at the start).
    bool toolChosen = false;
    std::string pictureName;
    DisplayMemory storedPicture{};
    // Display memory's write count when the screen, crosshair removed, was last compared with
    // storedPicture (notComparedYet once storedPicture is set), and whether they differed then.
    std::uint64_t storedComparedAtWrite = notComparedYet;
    bool differsFromStored = false;
    std::optional<ShownStatus> shownStatus;  // none once something else was shown there
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetAppState
extern AppState app;

// Creates the six image buffers at their start capacities (error 7 when memory runs out).
void createAppBuffers();
// Every field back to zero, the six buffers erased and their memory given back, the crosshair
// not shown.
void resetAppState();

// The screen, crosshair removed, is now the picture in the file `name` (just loaded or saved).
void notePictureStored(const std::string& name);

// One poll of the mouse into cursorX, cursorY and buttons.
void pollCursor();
