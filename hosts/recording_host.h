// Recording a session as a script: a host that hands everything to another host unchanged and
// writes every mouse poll and key read the program saw as script lines (one line for a poll that
// saw a change: move, up or down, or those together as in "move 40 50 down left"; hold N for a run
// of polls without one; key K for a key), so that replaying the file gives the program the same
// reads. The recording only watches: the program sees exactly what it would see without it.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "base/host.h"
#include "hosts/pointer.h"

class RecordingHost final : public Host {
public:
    // Throws std::runtime_error naming the file when it cannot be created or is no regular file.
    RecordingHost(std::unique_ptr<Host> inner, const std::string& path);
    ~RecordingHost() override;

    // Writes the pending hold and closes the file; false when any write failed.
    bool finish();

    void enterGraphics(const DisplayMemory& memory) override { inner_->enterGraphics(memory); }
    void leaveGraphics() override { inner_->leaveGraphics(); }
    HostMouse readMouse() override;
    void setMousePosition(int x, int y) override;
    void setMouseVerticalRange(int minY, int maxY) override;
    std::string readKey() override;
    void attachToneSource(ToneSource& source) override { inner_->attachToneSource(source); }
    void waitForPlayer() override { inner_->waitForPlayer(); }
    void toneQueued(const ToneEntry& entry) override { inner_->toneQueued(entry); }
    void beep() override { inner_->beep(); }
    void consoleLine(std::string_view text) override { inner_->consoleLine(text); }
    void pauseSteps(PauseKind kind, int steps) override { inner_->pauseSteps(kind, steps); }
    void showStatus(std::string_view text) override { inner_->showStatus(text); }
    void showKeyWait(KeyWait wait) override { inner_->showKeyWait(wait); }
    std::string takeDroppedFile() override { return inner_->takeDroppedFile(); }
    void pictureWhole(const DisplayMemory& picture) override { inner_->pictureWhole(picture); }
    void pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture) override
    {
        inner_->pictureStored(name, how, picture);
    }
    std::optional<std::string> recoveredPictureName(std::string_view path) override
    {
        return inner_->recoveredPictureName(path);
    }

private:
    void writeChange(const HostMouse& seen);
    void writeLine(const std::string& line);
    void writeHold();

    std::unique_ptr<Host> inner_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    Pointer replayed_;  // the pointer as the replaying script's player will hold it
    long holdPolls_ = 0;
};

// The script line of one key as the keyboard read returns it: "key A", "key Esc", and for a key
// with neither a name nor a printable character its bytes, "key 0xE9" or "key 0x0085".
std::string keyLine(const std::string& key);
