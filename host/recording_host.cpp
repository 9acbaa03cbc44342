#include "host/recording_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/key_names.h"
#include "services/output_file.h"

namespace {

constexpr int allButtons = 7;
constexpr long longestHold = 1'000'000'000;

std::string buttonNames(int buttons)
{
    static constexpr const char* names[] = {"left", "right", "middle"};
    std::string text;
    for (int bit = 0; bit < 3; ++bit) {
        if (!(buttons & (1 << bit))) continue;
        if (!text.empty()) text += '+';
        text += names[bit];
    }
    return text;
}

bool samePosition(const HostMouse& a, const HostMouse& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

std::string keyLine(const std::string& key)
{
    for (const NamedKey& named : namedKeys()) {
        if (named.code == key) return "key " + std::string(named.name);
    }
    if (key.size() == 1 && key[0] > ' ' && key[0] < 0x7f) return "key " + key;
    std::string line = "key 0x";
    for (const unsigned char byte : key) {
        constexpr char digits[] = "0123456789ABCDEF";
        line += digits[byte >> 4];
        line += digits[byte & 15];
    }
    return line;
}

RecordingHost::RecordingHost(std::unique_ptr<Host> inner, const std::string& path)
    : inner_(std::move(inner)), target_(replayed_.state())
{
    const OutputFile output = openOutputFile(path);
    if (output.descriptor >= 0 && !(file_ = ::fdopen(output.descriptor, "w"))) ::close(output.descriptor);
    if (!file_)
        throw std::runtime_error("zel: cannot create the recording " + path + " (" +
                                 (output.problem.empty() ? std::strerror(errno) : output.problem) + ")");
}

RecordingHost::~RecordingHost() { finish(); }

bool RecordingHost::finish()
{
    if (!file_) return !failed_;
    writeHold();
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

HostMouse RecordingHost::readMouse()
{
    if (targetReached()) target_ = inner_->readMouse();
    stepTowardTarget();
    return replayed_.state();
}

bool RecordingHost::targetReached() const
{
    Pointer probe = replayed_;
    probe.moveTo(target_.x, target_.y);
    probe.setButtons(target_.buttons & allButtons);
    const HostMouse a = probe.state();
    const HostMouse b = replayed_.state();
    return samePosition(a, b) && a.buttons == b.buttons;
}

// One event of the script: the move first, then releases, then presses; none is a hold.
void RecordingHost::stepTowardTarget()
{
    const HostMouse now = replayed_.state();
    Pointer probe = replayed_;
    probe.moveTo(target_.x, target_.y);
    if (!samePosition(probe.state(), now)) {
        replayed_ = probe;
        writeLine("move " + std::to_string(probe.state().x) + " " + std::to_string(probe.state().y));
        return;
    }
    const int buttons = target_.buttons & allButtons;
    const int released = now.buttons & ~buttons;
    const int pressed = buttons & ~now.buttons;
    if (released) {
        replayed_.release(released);
        writeLine(buttons == 0 ? "up" : "up " + buttonNames(released));
    } else if (pressed) {
        replayed_.press(pressed);
        writeLine("down " + buttonNames(pressed));
    } else {
        ++holdPolls_;
    }
}

void RecordingHost::setMousePosition(int x, int y)
{
    inner_->setMousePosition(x, y);
    replayed_.moveTo(x, y);
    target_.x = x;
    target_.y = y;
}

void RecordingHost::setMouseVerticalRange(int minY, int maxY)
{
    inner_->setMouseVerticalRange(minY, maxY);
    replayed_.setVerticalRange(minY, maxY);
}

std::string RecordingHost::readKey()
{
    std::string key = inner_->readKey();
    if (!key.empty()) writeLine(keyLine(key));
    return key;
}

void RecordingHost::writeHold()
{
    while (file_ && holdPolls_ > 0) {
        const long count = std::min(holdPolls_, longestHold);
        holdPolls_ -= count;
        if (std::fprintf(file_, "hold %ld\n", count) < 0) failed_ = true;
    }
}

void RecordingHost::writeLine(const std::string& line)
{
    if (!file_) return;
    writeHold();
    // Each line goes out at once, so that a run that is killed keeps what it recorded.
    if (std::fprintf(file_, "%s\n", line.c_str()) < 0 || std::fflush(file_) != 0) failed_ = true;
}
