// Any text as a tone string, played on the virtual clock. It plays or raises error 5; every entry
// it queues is a silence or a tone of 37 .. 32,767 Hz lasting at least one tick, and a string
// that ends in foreground mode leaves the queue played out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "services/tone_player.h"
#include "shell/program_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzHost& host = fuzzHost();
    resetProgramState();
    host.queuedTones.clear();
    host.playedTones.clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        playToneString(text);
        playToneString("MF");
        fuzzCheck(tonePlayerIdle(), "foreground mode returned with tones pending");
    } catch (const ZelError& refused) {
        fuzzCheck(refused.number() == 5, "a tone string raised an error other than 5");
    }
    for (const ToneEntry& entry : host.queuedTones) {
        fuzzCheck(entry.durationTicks >= 1, "an entry of no ticks");
        fuzzCheck(entry.frequencyHz == 0 || (entry.frequencyHz >= 37 && entry.frequencyHz <= 32767),
                  "a tone outside the speaker's range");
    }
    return 0;
}
