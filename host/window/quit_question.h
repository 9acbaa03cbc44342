// The window's own question before it closes, "Quit ZEL? The picture will be lost." with a Yes and
// a No button, drawn in screen pixels over a copy of the screen (never into display memory), and
// which answer a point of the screen hits. Nothing here fails.
#pragma once
#include <optional>

#include "host/host_options.h"
#include "services/display_memory.h"
#include "services/screen_geometry.h"

enum class QuitAnswer { Yes, No };

inline constexpr ScreenRect quitQuestionBox{152, 70, 487, 129};
inline constexpr ScreenRect quitYesButton{224, 102, 303, 121};
inline constexpr ScreenRect quitNoButton{336, 102, 415, 121};

// The question over `screen`, the highlighted answer drawn white on black's place.
void drawQuitQuestion(DisplayMemory& screen, QuitAnswer highlighted, GlyphOf glyphOf);

std::optional<QuitAnswer> quitAnswerAt(int x, int y);
