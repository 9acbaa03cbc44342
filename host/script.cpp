#include "host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "host/key_names.h"

namespace {

// A problem on one line; parseScript adds the file and the line number.
struct LineProblem {
    std::string text;
};

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(blanks, at)) != std::string_view::npos) {
        const auto end = text.find_first_of(blanks, at);
        result.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        at = end;
    }
    return result;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

int wholeNumber(std::string_view text, const std::string& what)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc::result_out_of_range) throw LineProblem{what + " is out of range: " + quoted(text)};
    if (error != std::errc{} || stop != end) throw LineProblem{what + " is not a whole number: " + quoted(text)};
    return value;
}

void expectArguments(const std::vector<std::string_view>& parts, std::size_t count, std::string_view usage)
{
    if (parts.size() != count + 1) throw LineProblem{"expected " + std::string(usage)};
}

int buttonBit(std::string_view name)
{
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "middle") return 4;
    throw LineProblem{"unknown button " + quoted(name) + " (left, right or middle)"};
}

int buttonSum(std::string_view text)
{
    int sum = 0;
    std::size_t at = 0;
    while (true) {
        const auto plus = text.find('+', at);
        const int bit = buttonBit(text.substr(at, plus == std::string_view::npos ? plus : plus - at));
        if (sum & bit) throw LineProblem{"a button is named twice in " + quoted(text)};
        sum |= bit;
        if (plus == std::string_view::npos) return sum;
        at = plus + 1;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "0xNN" is the one byte NN, "0x00NN" a zero byte and the scan code NN (hexadecimal): any key
// the keyboard read can give, also those without a name or a printable character.
std::optional<std::string> keyOfBytes(std::string_view name)
{
    if ((name.size() != 4 && name.size() != 6) || name.substr(0, 2) != "0x") return std::nullopt;
    std::string key;
    for (std::size_t at = 2; at < name.size(); at += 2) {
        const int high = hexDigit(name[at]);
        const int low = hexDigit(name[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key += static_cast<char>(high * 16 + low);
    }
    if (key.size() == 2 && key[0] != '\0') return std::nullopt;
    return key;
}

std::string keyCode(std::string_view name)
{
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7f) return std::string(name);
    if (auto code = namedKeyCode(name)) return *code;
    if (auto bytes = keyOfBytes(name)) return *bytes;
    throw LineProblem{"unknown key " + quoted(name)};
}

// The text after the command word, which opens the line, and the one blank that follows it.
std::string_view restOfLine(std::string_view line, std::string_view command)
{
    return line.size() > command.size() ? line.substr(command.size() + 1) : std::string_view{};
}

constexpr int allButtons = 7;

// `move X Y`, `up` or `up BUTTONS`, and `down BUTTONS`, alone or together on one line in that
// order; together they are one event, as one poll of a real mouse may see a move and a click.
ScriptEvent pointerEvent(const std::vector<std::string_view>& parts)
{
    const std::string_view command = parts[0];
    const LineProblem malformed{command == "move" ? "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"
                                : command == "up" ? "expected up or up BUTTONS, then optionally down BUTTONS"
                                                  : "expected down BUTTONS, such as down left or down left+right"};
    ScriptEvent event{};
    int pieces = 0, pressed = 0;
    std::size_t at = 0;
    if (parts[at] == "move") {
        if (parts.size() < 3) throw malformed;
        event.kind = ScriptEventKind::Move;
        event.x = wholeNumber(parts[1], "X");
        event.y = wholeNumber(parts[2], "Y");
        event.moves = true;
        at = 3;
        ++pieces;
    }
    if (at < parts.size() && parts[at] == "up") {
        event.kind = ScriptEventKind::Up;
        ++at;
        const bool named = at < parts.size() && parts[at] != "down";
        event.released = named ? buttonSum(parts[at++]) : allButtons;
        event.buttons = named ? event.released : 0;  // alone, 0 releases all
        ++pieces;
    }
    if (at < parts.size() && parts[at] == "down") {
        if (at + 1 >= parts.size()) throw malformed;
        event.kind = ScriptEventKind::Down;
        pressed = event.buttons = buttonSum(parts[at + 1]);
        at += 2;
        ++pieces;
    }
    if (at != parts.size()) throw malformed;
    if (pieces > 1) {
        event.kind = ScriptEventKind::Pointer;
        event.buttons = pressed;
    }
    return event;
}

void parseLine(std::string_view line, int number, std::deque<ScriptEvent>& events)
{
    const auto parts = words(line);
    const std::string_view command = parts[0];
    ScriptEvent event{};
    event.line = number;
    if (command == "move" || command == "up" || command == "down") {
        event = pointerEvent(parts);
        event.line = number;
    } else if (command == "hold") {
        expectArguments(parts, 1, "hold N");
        event.kind = ScriptEventKind::Hold;
        event.count = wholeNumber(parts[1], "N");
        if (event.count < 1) throw LineProblem{"hold needs a count of at least 1"};
    } else if (command == "key") {
        expectArguments(parts, 1, "key K");
        event.kind = ScriptEventKind::Key;
        event.key = keyCode(parts[1]);
    } else if (command == "type") {
        const std::string_view text = restOfLine(line, command);
        if (text.empty()) throw LineProblem{"expected type TEXT"};
        event.kind = ScriptEventKind::Key;
        for (const char c : text) {
            if (c == '\0') throw LineProblem{"type TEXT holds a zero byte"};
            event.key = std::string(1, c);
            events.push_back(event);
        }
        return;
    } else if (command == "dump") {
        const std::string_view path = trimmed(restOfLine(line, command));
        if (path.empty()) throw LineProblem{"expected dump FILE"};
        if (path.find('\0') != std::string_view::npos) throw LineProblem{"dump FILE holds a zero byte"};
        event.kind = ScriptEventKind::Dump;
        event.path = std::string(path);
    } else {
        throw LineProblem{"unknown command " + quoted(command)};
    }
    events.push_back(std::move(event));
}

class TextLines final : public ScriptLines {
public:
    explicit TextLines(std::string text) : text_(std::move(text)) {}
    bool nextLine(std::string& line) override
    {
        if (at_ >= text_.size()) return false;
        const auto end = std::min(text_.find('\n', at_), text_.size());
        line.assign(text_, at_, std::min(end - at_, longestScriptLine + 1));
        at_ = end + 1;
        return true;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// A file read a block at a time; a line longer than the longest taken is cut one byte past it,
// so that it is refused, and the rest of it skipped.
class FileLines final : public ScriptLines {
public:
    explicit FileLines(int descriptor) : descriptor_(descriptor) {}
    ~FileLines() override { close(descriptor_); }
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    bool nextLine(std::string& line) override
    {
        line.clear();
        bool any = false;
        while (true) {
            if (at_ == filled_ && !fill()) return any;
            any = true;
            const char* start = buffer_.data() + at_;
            const char* stop = buffer_.data() + filled_;
            const char* end = std::find(start, stop, '\n');
            const std::size_t room = longestScriptLine + 1 - std::min(line.size(), longestScriptLine + 1);
            line.append(start, std::min(static_cast<std::size_t>(end - start), room));
            at_ = static_cast<std::size_t>(end - buffer_.data());
            if (end != stop) {
                ++at_;
                return true;
            }
        }
    }

private:
    bool fill()
    {
        at_ = 0;
        filled_ = 0;
        while (true) {
            const ssize_t got = read(descriptor_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            filled_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    int descriptor_;
    std::array<char, 65536> buffer_{};
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace

Script::Script(std::unique_ptr<ScriptLines> lines, std::string path) : lines_(std::move(lines)), path_(std::move(path))
{
}

std::optional<ScriptEvent> Script::nextEvent()
{
    std::string line;
    while (pending_.empty()) {
        if (!lines_->nextLine(line)) return std::nullopt;
        ++lineNumber_;
        try {
            if (line.size() > longestScriptLine) throw LineProblem{"the line is longer than 65536 bytes"};
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string_view content = trimmed(line);
            if (content.empty() || content.front() == '#') continue;
            parseLine(std::string_view(line).substr(line.find_first_not_of(blanks)), lineNumber_, pending_);
        } catch (const LineProblem& problem) {
            pending_.clear();
            throw ScriptError(path_ + ":" + std::to_string(lineNumber_) + ": " + problem.text);
        }
    }
    ScriptEvent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
}

Script parseScript(const std::string& text, const std::string& path)
{
    return Script(std::make_unique<TextLines>(text), path);
}

Script readScriptFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (descriptor >= 0) close(descriptor);
        throw ScriptError(path + ": cannot read the script");
    }
    return Script(std::make_unique<FileLines>(descriptor), path);
}

std::vector<ScriptEvent> allEvents(Script script)
{
    std::vector<ScriptEvent> events;
    while (auto event = script.nextEvent()) events.push_back(std::move(*event));
    return events;
}
