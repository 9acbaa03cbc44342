// The tone player: tone strings of the music language and single tones become entries of a
// 38-entry queue that the host's player clock sounds in the background. Durations are player
// ticks of 2048 / 1,193,180 s. Unknown commands, values out of range and frequencies outside
// 37 .. 32,767 Hz raise error 5.
#pragma once
#include <string_view>

void playToneString(std::string_view text);
void playTone(int frequencyHz, float durationClockTicks);

bool tonePlayerIdle();
void waitForTonePlayerIdle();
