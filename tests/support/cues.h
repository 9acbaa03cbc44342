// The program's cues as the tests expect them: each tone string with the entries it queues,
// written out by hand from the tone rules. At tempo T and length L a note lasts
// u = 96000 / (T x L) units (rounded down), sounds for 7u/8 units and rests for u/8 (no rest when
// 0); v units play for v + v/2 ticks. A note of octave O is the octave-6 frequency shifted right
// by 6 - O, rounded half up. Rests have frequency 0.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

struct Cue {
    std::string_view toneString;
    std::vector<ToneEntry> tones;
};

// The tables keep a line per octave or note.
// clang-format off
// T40 L64: u = 37, tone 32 units (48 ticks), rest 4 units (6 ticks). Octave 0, B down to C.
inline const Cue errorCue{"MB T40 L64 O0 BAGFEDC",
                          {
                              {123, 48}, {0, 6},  // B
                              {110, 48}, {0, 6},  // A
                              {98, 48},  {0, 6},  // G
                              {87, 48},  {0, 6},  // F
                              {82, 48},  {0, 6},  // E
                              {73, 48},  {0, 6},  // D
                              {65, 48},  {0, 6},  // C
                          }};

// T255 L64: u = 5, tone 4 units (6 ticks), no rest. Octave 3, B down to C.
inline const Cue wipeCue{"MB T255 L64 O3 BAGFEDC",
                         {{988, 6}, {880, 6}, {784, 6}, {699, 6}, {659, 6}, {587, 6}, {523, 6}}};

// T255 L64: 6 ticks a note. C, D, E, F, G of octaves 1 to 5.
inline const Cue undoCue{"MB T255 L64 O1cdefg o2cdefg o3cdefg o4cdefg o5cdefg",
                         {
                             {131, 6},  {147, 6},  {165, 6},  {175, 6},  {196, 6},   // octave 1
                             {262, 6},  {294, 6},  {330, 6},  {349, 6},  {392, 6},   // octave 2
                             {523, 6},  {587, 6},  {659, 6},  {699, 6},  {784, 6},   // octave 3
                             {1047, 6}, {1175, 6}, {1319, 6}, {1397, 6}, {1568, 6},  // octave 4
                             {2093, 6}, {2350, 6}, {2637, 6}, {2794, 6}, {3136, 6},  // octave 5
                         }};

// T255 L64: 6 ticks a note. B down to C through octaves 5 to 0; the last space does nothing.
inline const Cue quitCue{"MB T255 L64 O5 BAGFEDC O4 BAGFEDC O3 BAGFEDC O2 BAGFEDC O1 BAGFEDC O0 BAGFEDC ",
                         {
                             {3951, 6}, {3520, 6}, {3136, 6}, {2794, 6}, {2637, 6}, {2350, 6}, {2093, 6},  // octave 5
                             {1976, 6}, {1760, 6}, {1568, 6}, {1397, 6}, {1319, 6}, {1175, 6}, {1047, 6},  // octave 4
                             {988, 6},  {880, 6},  {784, 6},  {699, 6},  {659, 6},  {587, 6},  {523, 6},   // octave 3
                             {494, 6},  {440, 6},  {392, 6},  {349, 6},  {330, 6},  {294, 6},  {262, 6},   // octave 2
                             {247, 6},  {220, 6},  {196, 6},  {175, 6},  {165, 6},  {147, 6},  {131, 6},   // octave 1
                             {123, 6},  {110, 6},  {98, 6},   {87, 6},   {82, 6},   {73, 6},   {65, 6},    // octave 0
                         }};

// T200 L64: u = 7, tone 6 units (9 ticks), no rest. A to G of octaves 1 to 4.
inline const Cue fileCue{"MB T200 L64 O1 ABCDEFG O2 ABCDEFG O3 ABCDEFG O4 ABCDEFG",
                         {
                             {220, 9},  {247, 9},  {131, 9},  {147, 9},  {165, 9},  {175, 9},  {196, 9},   // octave 1
                             {440, 9},  {494, 9},  {262, 9},  {294, 9},  {330, 9},  {349, 9},  {392, 9},   // octave 2
                             {880, 9},  {988, 9},  {523, 9},  {587, 9},  {659, 9},  {699, 9},  {784, 9},   // octave 3
                             {1760, 9}, {1976, 9}, {1047, 9}, {1175, 9}, {1319, 9}, {1397, 9}, {1568, 9},  // octave 4
                         }};

// T100 L64: u = 15, tone 13 units (19 ticks), rest 1 unit (1 tick). B and A of octave 1, four times.
inline const Cue pixelEditorCue{"MB T100 L64 O1 BABABABA",
                                {
                                    {247, 19}, {0, 1}, {220, 19}, {0, 1},  // B A
                                    {247, 19}, {0, 1}, {220, 19}, {0, 1},  // B A
                                    {247, 19}, {0, 1}, {220, 19}, {0, 1},  // B A
                                    {247, 19}, {0, 1}, {220, 19}, {0, 1},  // B A
                                }};

// T50 L64: u = 30, tone 26 units (39 ticks), rest 3 units (4 ticks). C of octave 1, twice.
inline const Cue tileEditorCue{"t50 L64 O1 CC", {{131, 39}, {0, 4}, {131, 39}, {0, 4}}};
// clang-format on

// The pixel editor's click: 500 Hz for 0.03 clock ticks, 22 x 0.03 rounding to 1 unit, 1 tick.
inline constexpr ToneEntry pixelClick{500, 1};

// The tone log line of one entry, "tone HZ TICKS" or "rest TICKS", written out here apart from the
// program's own (a function of the same name would replace its definition when linked with it).
inline std::string expectedToneLogLine(const ToneEntry& entry)
{
    const std::string ticks = std::to_string(entry.durationTicks) + "\n";
    return entry.frequencyHz ? "tone " + std::to_string(entry.frequencyHz) + " " + ticks : "rest " + ticks;
}

// The tone log lines of the cues' entries, one cue after another.
inline std::string toneLogOf(std::initializer_list<std::reference_wrapper<const Cue>> cues)
{
    std::string log;
    for (const Cue& cue : cues) {
        for (const ToneEntry& entry : cue.tones) log += expectedToneLogLine(entry);
    }
    return log;
}

// How many times `lines` stand in `log`, one after another without overlapping.
inline int timesIn(std::string_view log, std::string_view lines)
{
    int times = 0;
    for (auto at = log.find(lines); at != std::string_view::npos; at = log.find(lines, at + lines.size())) ++times;
    return times;
}
