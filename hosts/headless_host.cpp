#include "hosts/headless_host.h"

#include <optional>

#include "hosts/picture_keeper.h"
#include "hosts/script_player.h"
#include "hosts/tone_log.h"

namespace {

class HeadlessHost final : public Host {
public:
    HeadlessHost(Script script, const HostOptions& options)
        : player_(std::move(script), options.dumps), toneLog_(options.toneLogPath), beforeRead_(options.beforeRead)
    {
        // Only when asked: a test run keeps nothing of its own accord.
        if (options.recoveryFolder.empty()) return;
        keeper_.emplace(options.recoveryFolder, options.recovering);
        catchEndSignals();
    }

    void enterGraphics(const DisplayMemory& memory) override { player_.showDisplay(memory); }
    void leaveGraphics() override
    {
        if (keeper_) keeper_->finishRun();
    }

    HostMouse readMouse() override
    {
        beforeEachRead();
        return player_.pollMouse();
    }
    void setMousePosition(int x, int y) override { player_.setMousePosition(x, y); }
    void setMouseVerticalRange(int minY, int maxY) override { player_.setMouseVerticalRange(minY, maxY); }
    std::string readKey() override
    {
        beforeEachRead();
        return player_.readKey();
    }

    void attachToneSource(ToneSource& source) override { toneSource_ = &source; }
    // The virtual clock: the entry at the head of the queue has played out the moment it is asked.
    void waitForPlayer() override
    {
        ToneEntry played{};
        if (toneSource_) toneSource_->takeToneEntry(played);
    }
    void toneQueued(const ToneEntry& entry) override { toneLog_.write(entry); }
    void beep() override { consoleLine("beep"); }

    // A signal that came since the last call ends the run here, before the line may wait.
    void consoleLine(std::string_view text) override
    {
        keepWhenDue();
        writeStandardOutputLine(text);
    }
    void pauseSteps(PauseKind, int) override {}

    void pictureWhole(const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureWhole(picture, virtualTime());
    }
    void pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureStored(name, how, picture);
    }
    std::optional<std::string> recoveredPictureName(std::string_view path) override
    {
        return keeper_ ? keeper_->recoveredName(path) : std::nullopt;
    }

private:
    // The virtual clock of the keeper: a frame for every script event taken, as a window plays them.
    KeeperTime virtualTime() const { return KeeperTime(player_.eventsTaken() * 1000 / 60); }
    void keepWhenDue()
    {
        if (keeper_) keeper_->tick(virtualTime());
    }
    void beforeEachRead()
    {
        if (beforeRead_) beforeRead_(player_.eventsTaken());
        keepWhenDue();
    }

    ScriptPlayer player_;
    ToneLog toneLog_;
    std::function<void(std::uint64_t)> beforeRead_;
    ToneSource* toneSource_ = nullptr;
    std::optional<PictureKeeper> keeper_;
};

}  // namespace

std::unique_ptr<Host> makeHeadlessHost(Script script, const HostOptions& options)
{
    return std::make_unique<HeadlessHost>(std::move(script), options);
}
