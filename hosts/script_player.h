// Plays a script as the mouse and keyboard: each poll and key read takes the next events by the
// rules of the script format (typed-ahead keys, holds, mouse moves during a key wait, dumps).
// Keys typed ahead take a fixed room: past the first few they stay in the script and are read
// again from there. Reads end the run by throwing ProgramExit: 0 after the last event, 3 when a
// million reads in a row take no event, 2 for a bad line or a dump that cannot be written, each
// failure after one line "zel: FILE:LINE: problem" on standard error.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hosts/host_options.h"
#include "hosts/pointer.h"
#include "hosts/script.h"

inline constexpr int stallReads = 1'000'000;

class ScriptPlayer {
public:
    explicit ScriptPlayer(Script script, ScriptDumps dumps = ScriptDumps::Written);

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
        int line = 0;
    };
    static constexpr std::size_t typedAheadHeld = 64;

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
    void typeAhead(const ScriptEvent& key);
    bool typedAheadEmpty() const { return heldKeys_ == 0 && keysInScript_ == 0; }
    TypedKey& firstTypedAhead();
    std::string takeTypedAhead();
    [[noreturn]] void failOn(const std::string& problem);
    [[noreturn]] void fail(int line, const std::string& problem, int status);

    Script script_;
    ScriptDumps dumps_;
    const DisplayMemory* display_;
    Pointer pointer_;
    std::optional<ScriptEvent> head_;
    bool ended_ = false;
    int holdPolls_ = 0;  // polls already given to the hold at the head
    // Keys typed ahead: the first ones held here in order, those after them counted and read
    // again from the script by a reader of its own when their turn comes.
    std::array<TypedKey, typedAheadHeld> held_;
    std::size_t firstHeld_ = 0;
    std::size_t heldKeys_ = 0;
    std::uint64_t keysInScript_ = 0;
    std::optional<Script> keyReader_;
    std::optional<TypedKey> readAgain_;  // the next of those, once read
    ScriptEvent keyEvent_{};             // what the key reader read last
    std::string problem_;                // of the line read last, if it was bad
    int keyReadsSincePoll_ = 0;          // since the latest poll or the latest key taken: a key wait
    bool appliedUnseen_ = false;         // mouse events applied during a key wait, for the next poll
    int idleReads_ = 0;
    std::uint64_t eventsTaken_ = 0;
};
