#include "hosts/recording_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/output_file.h"
#include "hosts/key_names.h"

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

RecordingHost::RecordingHost(std::unique_ptr<Host> inner, const std::string& path) : inner_(std::move(inner))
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
    const HostMouse seen = inner_->readMouse();
    writeChange(seen);
    return seen;
}

// One line for all that the poll changed, in the order the player applies it: the move, then
// releases, then presses; none is a hold.
void RecordingHost::writeChange(const HostMouse& seen)
{
    const HostMouse before = replayed_.state();
    replayed_.moveTo(seen.x, seen.y);
    const int buttons = seen.buttons & allButtons;
    replayed_.setButtons(buttons);
    const int released = before.buttons & ~buttons;
    const int pressed = buttons & ~before.buttons;
    std::string line;
    if (!samePosition(replayed_.state(), before))
        line = "move " + std::to_string(replayed_.state().x) + " " + std::to_string(replayed_.state().y);
    const auto add = [&line](const std::string& piece) { line += (line.empty() ? "" : " ") + piece; };
    if (released) add(buttons == 0 && line.empty() ? "up" : "up " + buttonNames(released));
    if (pressed) add("down " + buttonNames(pressed));
    if (line.empty()) ++holdPolls_;
    else writeLine(line);
}

void RecordingHost::setMousePosition(int x, int y)
{
    inner_->setMousePosition(x, y);
    replayed_.moveTo(x, y);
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
