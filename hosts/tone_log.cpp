#include "hosts/tone_log.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/output_file.h"

namespace {

constexpr std::size_t bufferBytes = 65536;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: the live log, set and cleared by it
ToneLog* running = nullptr;

}  // namespace

ToneLog::ToneLog(const std::string& path) : path_(path)
{
    if (path.empty()) return;
    const OutputFile file = openOutputFile(path);
    if (file.descriptor < 0)
        throw std::runtime_error("zel: " + path + ": cannot write the tone log (" + file.problem + ")");
    descriptor_ = file.descriptor;
    buffer_.reserve(bufferBytes);
    running = this;
}

ToneLog::~ToneLog()
{
    finish();
    if (running == this) running = nullptr;
}

void ToneLog::write(const ToneEntry& entry)
{
    if (descriptor_ < 0) return;
    buffer_ += toneLogLine(entry);
    buffer_ += '\n';
    if (buffer_.size() >= bufferBytes - 32) writeOut();
}

void ToneLog::writeOut()
{
    std::size_t done = 0;
    while (done < buffer_.size() && !failed_) {
        const ssize_t written = ::write(descriptor_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failed_ = true;
        else done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

bool ToneLog::finish()
{
    if (descriptor_ < 0) return !failed_;
    writeOut();
    if (close(descriptor_) != 0) failed_ = true;
    descriptor_ = -1;
    return !failed_;
}

ToneLog* runningToneLog() { return running; }

std::string toneLogLine(const ToneEntry& entry)
{
    const std::string ticks = std::to_string(entry.durationTicks);
    if (entry.frequencyHz == 0) return "rest " + ticks;
    return "tone " + std::to_string(entry.frequencyHz) + " " + ticks;
}
