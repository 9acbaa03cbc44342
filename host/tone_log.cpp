#include "host/tone_log.h"

#include <stdexcept>

ToneLog::ToneLog(const std::string& path)
{
    if (path.empty()) return;
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) throw std::runtime_error("zel: " + path + ": cannot write the tone log");
}

void ToneLog::write(const ToneEntry& entry)
{
    if (!file_) return;
    const std::string line = toneLogLine(entry) + "\n";
    std::fputs(line.c_str(), file_.get());
    std::fflush(file_.get());
}

std::string toneLogLine(const ToneEntry& entry)
{
    const std::string ticks = std::to_string(entry.durationTicks);
    if (entry.frequencyHz == 0) return "rest " + ticks;
    return "tone " + std::to_string(entry.frequencyHz) + " " + ticks;
}
