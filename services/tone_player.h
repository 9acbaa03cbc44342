// The tone player: tone strings of the music language and single tones become entries of a
// 38-entry queue that the host's player clock sounds in the background. Durations are player
// ticks of 2048 / 1,193,180 s. Unknown commands, values out of range and frequencies outside
// 37 .. 32,767 Hz raise error 5. The queue attaches itself to the bound host when first used
// with it; every appended entry is reported to host().toneQueued.
#pragma once
#include <string_view>

void playToneString(std::string_view text);
void playTone(int frequencyHz, float durationClockTicks);

bool tonePlayerIdle();
void waitForTonePlayerIdle();

void beep();  // waits for the tone player to fall idle, then sounds the console bell

// Back to the start state (tempo 120, length 4, octave 4, normal articulation, foreground) with
// an empty queue, attached anew to the next host that plays; for tests, with no player running.
void resetTonePlayer();
