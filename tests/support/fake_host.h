// A host for in-process service tests: keys and mouse samples queued by the test, the tone queue
// played on a virtual clock, and records of everything the services asked of it.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"

class FakeHost : public Host {
public:
    FakeHost();  // binds itself as the services' host
    ~FakeHost() override;

    std::deque<std::string> keys;        // returned by readKey in order, then ""
    std::deque<HostMouse> mouseSamples;  // returned by readMouse in order, then the last one again
    std::vector<ToneEntry> queuedTones;  // every entry the tone player appended
    std::vector<ToneEntry> playedTones;  // every entry the virtual clock took
    std::vector<std::string> consoleLines;
    int beeps = 0;
    int pausedSteps = 0;
    std::vector<PauseKind> pauseKinds;         // one for every pause, in order
    std::vector<std::string> statusTexts;      // every status text shown, in order
    std::deque<std::string> droppedFiles;      // handed out by takeDroppedFile in order
    std::vector<KeyWait> keyReadWaits;         // for every key read, what the program said it was for
    std::optional<std::string> recoveredName;  // the keeper's answer for recoveredPath
    std::string recoveredPath;
    bool graphics = false;

    void enterGraphics(const DisplayMemory& memory) override;
    void leaveGraphics() override;
    HostMouse readMouse() override;
    void setMousePosition(int x, int y) override;
    void setMouseVerticalRange(int minY, int maxY) override;
    std::string readKey() override;
    void attachToneSource(ToneSource& source) override;
    void waitForPlayer() override;
    void toneQueued(const ToneEntry& entry) override;
    void beep() override;
    void consoleLine(std::string_view text) override;
    void pauseSteps(PauseKind kind, int steps) override;
    void showStatus(std::string_view text) override { statusTexts.emplace_back(text); }
    std::string takeDroppedFile() override;
    void showKeyWait(KeyWait wait) override { keyWait_ = wait; }
    std::optional<std::string> recoveredPictureName(std::string_view path) override
    {
        return path == recoveredPath ? recoveredName : std::nullopt;
    }

    bool toneSourceAttached() const { return toneSource_ != nullptr; }

    // Back to a new host's queued input, records and mouse, still bound and attached.
    void forgetInputAndRecords();

private:
    ToneSource* toneSource_ = nullptr;
    KeyWait keyWait_ = KeyWait::Meaningful;
    static constexpr HostMouse startMouse{320, 100, 0};  // at the centre, no button down
    HostMouse lastMouse_ = startMouse;
};
