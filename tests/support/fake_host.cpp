#include "tests/support/fake_host.h"

#include "services/host_link.h"

FakeHost::FakeHost() { bindHost(*this); }
FakeHost::~FakeHost() = default;

void FakeHost::forgetInputAndRecords()
{
    keys.clear();
    mouseSamples.clear();
    queuedTones.clear();
    playedTones.clear();
    consoleLines.clear();
    beeps = 0;
    pausedSteps = 0;
    pauseKinds.clear();
    statusTexts.clear();
    droppedFiles.clear();
    keyReadWaits.clear();
    recoveredName.reset();
    recoveredPath.clear();
    keyWait_ = KeyWait::Meaningful;
    graphics = false;
    lastMouse_ = startMouse;
}

void FakeHost::enterGraphics(const DisplayMemory&) { graphics = true; }
void FakeHost::leaveGraphics() { graphics = false; }

HostMouse FakeHost::readMouse()
{
    if (!mouseSamples.empty()) {
        lastMouse_ = mouseSamples.front();
        mouseSamples.pop_front();
    }
    return lastMouse_;
}

void FakeHost::setMousePosition(int x, int y)
{
    lastMouse_.x = x;
    lastMouse_.y = y;
}

void FakeHost::setMouseVerticalRange(int, int) {}

std::string FakeHost::readKey()
{
    keyReadWaits.push_back(keyWait_);
    if (keys.empty()) return {};
    std::string key = keys.front();
    keys.pop_front();
    return key;
}

void FakeHost::attachToneSource(ToneSource& source) { toneSource_ = &source; }

void FakeHost::waitForPlayer()
{
    ToneEntry entry{};
    if (toneSource_ && toneSource_->takeToneEntry(entry)) playedTones.push_back(entry);
}

void FakeHost::toneQueued(const ToneEntry& entry) { queuedTones.push_back(entry); }
void FakeHost::beep() { ++beeps; }
void FakeHost::consoleLine(std::string_view text) { consoleLines.emplace_back(text); }
void FakeHost::pauseSteps(PauseKind kind, int steps)
{
    pausedSteps += steps;
    pauseKinds.push_back(kind);
}

std::string FakeHost::takeDroppedFile()
{
    if (droppedFiles.empty()) return {};
    std::string path = std::move(droppedFiles.front());
    droppedFiles.pop_front();
    return path;
}
