#include "host/headless_host.h"

#include <iostream>

#include "host/script_player.h"
#include "host/tone_log.h"

namespace {

class HeadlessHost final : public Host {
public:
    HeadlessHost(Script script, const HostOptions& options)
        : player_(std::move(script), [this](std::string_view text) { consoleLine(text); }),
          toneLog_(options.toneLogPath)
    {
    }

    void enterGraphics(const DisplayMemory& memory) override { player_.showDisplay(memory); }
    void leaveGraphics() override {}

    HostMouse readMouse() override { return player_.pollMouse(); }
    void setMousePosition(int x, int y) override { player_.setMousePosition(x, y); }
    void setMouseVerticalRange(int minY, int maxY) override { player_.setMouseVerticalRange(minY, maxY); }
    std::string readKey() override { return player_.readKey(); }

    void attachToneSource(ToneSource& source) override { toneSource_ = &source; }
    // The virtual clock: the entry at the head of the queue has played out the moment it is asked.
    void waitForPlayer() override
    {
        ToneEntry played{};
        if (toneSource_) toneSource_->takeToneEntry(played);
    }
    void toneQueued(const ToneEntry& entry) override { toneLog_.write(entry); }
    void beep() override { consoleLine("beep"); }

    void consoleLine(std::string_view text) override { std::cout << text << std::endl; }
    void pauseSteps(PauseKind, int) override {}

private:
    ScriptPlayer player_;
    ToneLog toneLog_;
    ToneSource* toneSource_ = nullptr;
};

}  // namespace

std::unique_ptr<Host> makeHeadlessHost(Script script, const HostOptions& options)
{
    return std::make_unique<HeadlessHost>(std::move(script), options);
}
