// The one boundary between the program and the machine: display, mouse, keyboard, speaker,
// console and pacing. The window host implements it on SDL2, the headless host from a script.
// A host ends the run by throwing ProgramExit with the exit status. A window host may also show a
// status text beside the picture and hand over picture files dropped on it; others ignore both.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/display_memory.h"
#include "base/error.h"

struct HostMouse {
    int x;
    int y;
    int buttons;  // 1 left, 2 right, 4 middle
};

// One entry of the tone queue: a tone (frequencyHz > 0) or a silence (frequencyHz == 0).
struct ToneEntry {
    std::uint16_t frequencyHz;
    std::uint16_t durationTicks;
};

// The tone queue as the host's player clock sees it. takeToneEntry is the consumer side of a
// single-producer single-consumer queue: it may be called from the host's audio thread.
class ToneSource {
public:
    virtual ~ToneSource() = default;
    virtual bool takeToneEntry(ToneEntry& entry) = 0;
};

// What a short pause is for: the program counts it in steps, the host gives it a real-time length
// that fits its purpose.
enum class PauseKind {
    WipeSweep,     // between the two sweeps of the screen wipe and after the second
    BlockStamped,  // after a block has been stamped, before the tool returns
    TileToggled,   // after a tile cell toggled; a button held on repeats like a key
    RefusalShown,  // a refusal message stays on the screen to be read
};
// How a picture came to be stored under a name.
enum class PictureStore { Loaded, Saved };
// What the program's key reads are for: any key at all ends the wait (the title, the recovery
// screen), or the keys mean something (prompts, commands).
enum class KeyWait { Meaningful, AnyKey };

class Host {
public:
    virtual ~Host() = default;

    // Display: the host shows `memory` from now on, presenting it whenever it has changed.
    virtual void enterGraphics(const DisplayMemory& memory) = 0;
    virtual void leaveGraphics() = 0;

    // Mouse: the driver's functions 3, 4 and 8.
    virtual HostMouse readMouse() = 0;
    virtual void setMousePosition(int x, int y) = 0;
    virtual void setMouseVerticalRange(int minY, int maxY) = 0;

    // Keyboard: "" when nothing waits, one byte, or a zero byte and a scan code.
    virtual std::string readKey() = 0;

    // Speaker: the player clock takes entries from `source` and sounds them.
    virtual void attachToneSource(ToneSource& source) = 0;
    // Blocks until the player has taken at least one more entry (a virtual clock takes it now).
    virtual void waitForPlayer() = 0;
    // Called for every entry as it is appended to the queue (the tone log).
    virtual void toneQueued(const ToneEntry& entry) = 0;
    virtual void beep() = 0;

    // Console: one message line (the break message, failure messages).
    virtual void consoleLine(std::string_view text) = 0;

    // Pacing: the program's short pauses, in steps of an empty counting loop.
    virtual void pauseSteps(PauseKind kind, int steps) = 0;

    // The text beside the picture (a window's title bar): what the program is doing now.
    virtual void showStatus(std::string_view) {}
    // What the key reads from now on are for; a host without a keyboard may give a key of its own
    // for a touch while any key will do.
    virtual void showKeyWait(KeyWait) {}
    // A picture file the user dropped on the window since the last call, or "".
    virtual std::string takeDroppedFile() { return {}; }

    // Keeping the picture against a crash. The program shows the host the picture alone (no
    // crosshair, panel or preview on it) at the moments the screen holds nothing else, and tells
    // it of every picture it loaded or saved by name. A host that keeps nothing ignores both.
    virtual void pictureWhole(const DisplayMemory&) {}
    virtual void pictureStored(std::string_view, PictureStore, const DisplayMemory&) {}
    // For a file about to be told of as loaded: when it is a picture an earlier run left unsaved,
    // the name that picture was last loaded or saved under ("" for none); otherwise nothing.
    virtual std::optional<std::string> recoveredPictureName(std::string_view) { return std::nullopt; }
};
