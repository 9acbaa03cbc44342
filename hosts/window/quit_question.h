// The window's own question before it closes a window whose picture is not saved, in two lines
// that say what Yes does with the picture ("Quit ZEL? The picture is not saved;" "it is kept for
// zel --recover."), with a Yes and a No button, drawn in screen pixels over a copy of the screen
// (never into display memory), and which answer a point of the screen hits. Nothing here fails.
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "base/display_memory.h"
#include "base/screen_geometry.h"
#include "hosts/host_options.h"

enum class QuitAnswer { Yes, No };
// What quitting does with the unsaved picture: kept against a crash for the next start, or lost
// (a run that keeps nothing).
enum class UnsavedPicture { KeptForRecovery, Lost };

inline constexpr ScreenRect quitQuestionBox{152, 70, 487, 129};
inline constexpr ScreenRect quitYesButton{224, 102, 303, 121};
inline constexpr ScreenRect quitNoButton{336, 102, 415, 121};

// The question over `screen`, the highlighted answer drawn white on black's place.
void drawQuitQuestion(DisplayMemory& screen, QuitAnswer highlighted, UnsavedPicture unsaved, GlyphOf glyphOf);
// The question's two lines.
std::array<std::string_view, 2> quitQuestionLines(UnsavedPicture unsaved);

std::optional<QuitAnswer> quitAnswerAt(int x, int y);
