// Plays a script as the mouse and keyboard: each poll and key read takes the next events by the
// rules of the script format (typed-ahead keys, holds, mouse moves during a key wait, dumps).
// Reads end the run by throwing ProgramExit: 0 after the last event, 3 when a million reads in a row
// take no event (after a console line naming the script line), 2 when a dump cannot be written.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_options.h"
#include "host/pointer.h"
#include "host/script.h"

inline constexpr int stallReads = 1'000'000;

class ScriptPlayer {
public:
    using Console = std::function<void(std::string_view)>;
    ScriptPlayer(Script script, Console console, ScriptDumps dumps = ScriptDumps::Written);

    void showDisplay(const DisplayMemory& memory) { display_ = &memory; }
    HostMouse pollMouse();
    std::string readKey();
    void setMousePosition(int x, int y) { pointer_.moveTo(x, y); }
    void setMouseVerticalRange(int minY, int maxY) { pointer_.setVerticalRange(minY, maxY); }

    // How many events the reads have taken so far (each count of a hold is one).
    std::uint64_t eventsTaken() const { return eventsTaken_; }

private:
    struct TypedKey {
        std::string key;
        int line;
    };

    bool atEnd();
    const ScriptEvent& head() { return *head_; }
    bool headIs(ScriptEventKind kind) { return !atEnd() && head().kind == kind; }
    bool headIsMouse()
    {
        return !atEnd() && head().kind != ScriptEventKind::Key && head().kind != ScriptEventKind::Dump;
    }
    void advance() { head_.reset(); }

    void runDumpsAtHead();
    void writeDump(const ScriptEvent& event);
    void takeMouseEvent();
    void applyMouseEventsUntilKey();
    void tookEvent();
    void tookNothing();
    [[noreturn]] void fail(int line, const std::string& problem, int status);

    Script script_;
    Console console_;
    ScriptDumps dumps_;
    const DisplayMemory* display_;
    Pointer pointer_;
    std::optional<ScriptEvent> head_;
    bool ended_ = false;
    int holdPolls_ = 0;  // polls already given to the hold at the head
    std::deque<TypedKey> typedAhead_;
    int keyReadsSincePoll_ = 0;   // since the latest poll or the latest key taken: a key wait
    bool appliedUnseen_ = false;  // mouse events applied during a key wait, for the next poll
    int idleReads_ = 0;
    std::uint64_t eventsTaken_ = 0;
};
