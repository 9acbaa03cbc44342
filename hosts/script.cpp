#include "hosts/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "hosts/key_names.h"

namespace {

// Blanks are looked for a byte at a time: the standard finds ask the set of blanks about every
// byte, which costs more than the rest of reading a line.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t firstNonBlank(std::string_view text, std::size_t from = 0)
{
    while (from < text.size() && isBlank(text[from])) ++from;
    return from;
}

std::size_t firstBlank(std::string_view text, std::size_t from)
{
    while (from < text.size() && !isBlank(text[from])) ++from;
    return from;
}

std::string_view trimmed(std::string_view text)
{
    text.remove_prefix(firstNonBlank(text));
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The words of a line, up to eight: no line takes more than seven (a move, a release and a press
// together), so an eighth is always too many.
struct Words {
    std::array<std::string_view, 8> word;
    std::size_t count = 0;
};

Words words(std::string_view text)
{
    Words result;
    std::size_t at = firstNonBlank(text);
    while (result.count < result.word.size() && at < text.size()) {
        const std::size_t end = firstBlank(text, at);
        result.word[result.count++] = text.substr(at, end - at);
        at = firstNonBlank(text, end);
    }
    return result;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The parsers below give false with the line's problem in `problem`: no exception passes through
// the reading of a line, which in wasm would send every call on the way out to JavaScript and back.

// An int in decimal, a minus sign allowed; a run of digits too large for an int is out of range
// whatever follows it. (Digit by digit: the library's parser costs a tenth of a replay in wasm.)
bool wholeNumber(std::string_view text, std::string_view what, int& number, std::string& problem)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::int64_t limit = negative ? std::int64_t{INT_MAX} + 1 : INT_MAX;
    std::size_t at = negative ? 1 : 0;
    const std::size_t digitsFrom = at;
    std::int64_t value = 0;
    bool outOfRange = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > limit) {
            outOfRange = true;
            value = limit;
        }
    }
    if (outOfRange) {
        problem = std::string(what) + " is out of range: " + quoted(text);
        return false;
    }
    if (at == digitsFrom || at != text.size()) {
        problem = std::string(what) + " is not a whole number: " + quoted(text);
        return false;
    }
    number = static_cast<int>(negative ? -value : value);
    return true;
}

bool expectArguments(const Words& parts, std::size_t count, std::string_view usage, std::string& problem)
{
    if (parts.count == count + 1) return true;
    problem = "expected " + std::string(usage);
    return false;
}

bool buttonSum(std::string_view text, int& sum, std::string& problem)
{
    sum = 0;
    std::size_t at = 0;
    while (true) {
        const auto plus = text.find('+', at);
        const std::string_view name = text.substr(at, plus == std::string_view::npos ? plus : plus - at);
        const int bit = name == "left" ? 1 : name == "right" ? 2 : name == "middle" ? 4 : 0;
        if (bit == 0) {
            problem = "unknown button " + quoted(name) + " (left, right or middle)";
            return false;
        }
        if (sum & bit) {
            problem = "a button is named twice in " + quoted(text);
            return false;
        }
        sum |= bit;
        if (plus == std::string_view::npos) return true;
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

bool keyCode(std::string_view name, std::string& key, std::string& problem)
{
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7f) {
        key.assign(name);
    } else if (auto code = namedKeyCode(name)) {
        key = std::move(*code);
    } else if (auto bytes = keyOfBytes(name)) {
        key = std::move(*bytes);
    } else {
        problem = "unknown key " + quoted(name);
        return false;
    }
    return true;
}

// The text after the command word, which opens the line, and the one blank that follows it.
std::string_view restOfLine(std::string_view line, std::string_view command)
{
    return line.size() > command.size() ? line.substr(command.size() + 1) : std::string_view{};
}

bool refuse(std::string& problem, std::string_view text)
{
    problem = text;
    return false;
}

constexpr int allButtons = 7;

// `move X Y`, `up` or `up BUTTONS`, and `down BUTTONS`, alone or together on one line in that
// order; together they are one event, as one poll of a real mouse may see a move and a click.
bool pointerEvent(const Words& parts, ScriptEvent& event, std::string& problem)
{
    const std::string_view command = parts.word[0];
    const std::string_view malformed =
        command == "move" ? "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"
        : command == "up" ? "expected up or up BUTTONS, then optionally down BUTTONS"
                          : "expected down BUTTONS, such as down left or down left+right";
    int pieces = 0;
    int pressed = 0;
    std::size_t at = 0;
    if (parts.word[at] == "move") {
        if (parts.count < 3) return refuse(problem, malformed);
        event.kind = ScriptEventKind::Move;
        if (!wholeNumber(parts.word[1], "X", event.x, problem) || !wholeNumber(parts.word[2], "Y", event.y, problem))
            return false;
        event.moves = true;
        at = 3;
        ++pieces;
    }
    if (at < parts.count && parts.word[at] == "up") {
        event.kind = ScriptEventKind::Up;
        ++at;
        if (at < parts.count && parts.word[at] != "down") {
            if (!buttonSum(parts.word[at++], event.released, problem)) return false;
            event.buttons = event.released;
        } else {
            event.released = allButtons;
            event.buttons = 0;  // alone, 0 releases all
        }
        ++pieces;
    }
    if (at < parts.count && parts.word[at] == "down") {
        if (at + 1 >= parts.count) return refuse(problem, malformed);
        event.kind = ScriptEventKind::Down;
        if (!buttonSum(parts.word[at + 1], event.buttons, problem)) return false;
        pressed = event.buttons;
        at += 2;
        ++pieces;
    }
    if (at != parts.count) return refuse(problem, malformed);
    if (pieces > 1) {
        event.kind = ScriptEventKind::Pointer;
        event.buttons = pressed;
    }
    return true;
}

// One event into `event`, or for a type line its text into `typed`, whose keys are the events.
bool parseLine(std::string_view line, ScriptEvent& event, std::string_view& typed, std::string& problem)
{
    const Words parts = words(line);
    const std::string_view command = parts.word[0];
    if (command == "move" || command == "up" || command == "down") return pointerEvent(parts, event, problem);
    if (command == "hold") {
        event.kind = ScriptEventKind::Hold;
        if (!expectArguments(parts, 1, "hold N", problem) || !wholeNumber(parts.word[1], "N", event.count, problem))
            return false;
        return event.count >= 1 || refuse(problem, "hold needs a count of at least 1");
    }
    if (command == "key") {
        event.kind = ScriptEventKind::Key;
        return expectArguments(parts, 1, "key K", problem) && keyCode(parts.word[1], event.key, problem);
    }
    if (command == "type") {
        typed = restOfLine(line, command);
        if (typed.empty()) return refuse(problem, "expected type TEXT");
        if (typed.find('\0') != std::string_view::npos) return refuse(problem, "type TEXT holds a zero byte");
        event.kind = ScriptEventKind::Key;
        return true;
    }
    if (command == "dump") {
        const std::string_view path = trimmed(restOfLine(line, command));
        if (path.empty()) return refuse(problem, "expected dump FILE");
        if (path.find('\0') != std::string_view::npos) return refuse(problem, "dump FILE holds a zero byte");
        event.kind = ScriptEventKind::Dump;
        event.path.assign(path);
        return true;
    }
    return refuse(problem, "unknown command " + quoted(command));
}

// A text held once for every reader of it.
class TextLines final : public ScriptLines {
public:
    explicit TextLines(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

    bool nextLine(std::string_view& line) override
    {
        const std::string_view text = *text_;
        if (cut_) next_ = std::min(text.find('\n', next_), text.size() - 1) + 1;
        if (next_ >= text.size()) return false;
        const std::size_t length = std::min(text.size() - next_, longestScriptLine + 1);
        const std::string_view window = text.substr(next_, length);
        const auto end = window.find('\n');
        line = window.substr(0, end);
        cut_ = end == std::string_view::npos && next_ + length < text.size();
        offset_ = next_;
        next_ += line.size() + (end == std::string_view::npos ? 0 : 1);
        return true;
    }
    std::uint64_t lineOffset() const override { return offset_; }
    void seek(std::uint64_t lineOffset) override
    {
        next_ = static_cast<std::size_t>(lineOffset);
        cut_ = false;
    }
    std::unique_ptr<ScriptLines> another() const override { return std::make_unique<TextLines>(text_); }

private:
    std::shared_ptr<const std::string> text_;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
    bool cut_ = false;  // the line given last was cut: its rest is skipped first
};

struct ScriptFile {
    explicit ScriptFile(int descriptor) : descriptor(descriptor) {}
    ~ScriptFile() { close(descriptor); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    int descriptor;
};

// A file read a block at a time at the reader's own offset, so that readers of one file do not
// disturb each other. A line that lies in one block is looked at there; one across blocks is
// gathered, and cut one byte past the longest taken, the rest not read until the next line.
class FileLines final : public ScriptLines {
public:
    explicit FileLines(std::shared_ptr<const ScriptFile> file) : file_(std::move(file)) {}

    bool nextLine(std::string_view& line) override
    {
        if (cut_ && !skipPastLineEnd()) return false;
        cut_ = false;
        gathered_.clear();
        lineOffset_ = blockOffset_ + at_;
        bool any = false;
        while (true) {
            if (at_ == filled_ && !fill()) {
                line = gathered_;
                return any;
            }
            any = true;
            const char* start = block_.data() + at_;
            const std::size_t available = filled_ - at_;
            const auto* end = static_cast<const char*>(std::memchr(start, '\n', available));
            const std::size_t length = end ? static_cast<std::size_t>(end - start) : available;
            at_ += length + (end ? 1 : 0);
            if (end && gathered_.empty() && length <= longestScriptLine) {
                line = std::string_view(start, length);
                return true;
            }
            gathered_.append(start, std::min(length, longestScriptLine + 1 - gathered_.size()));
            if (end || gathered_.size() > longestScriptLine) {
                cut_ = !end;
                line = gathered_;
                return true;
            }
        }
    }
    std::uint64_t lineOffset() const override { return lineOffset_; }
    void seek(std::uint64_t lineOffset) override
    {
        if (lineOffset >= blockOffset_ && lineOffset <= blockOffset_ + filled_) {
            at_ = static_cast<std::size_t>(lineOffset - blockOffset_);
        } else {
            blockOffset_ = lineOffset;
            at_ = filled_ = 0;
        }
        cut_ = false;
    }
    std::unique_ptr<ScriptLines> another() const override { return std::make_unique<FileLines>(file_); }

private:
    bool skipPastLineEnd()
    {
        while (true) {
            if (at_ == filled_ && !fill()) return false;
            const char* start = block_.data() + at_;
            const auto* end = static_cast<const char*>(std::memchr(start, '\n', filled_ - at_));
            if (end) {
                at_ = static_cast<std::size_t>(end - block_.data()) + 1;
                return true;
            }
            at_ = filled_;
        }
    }

    bool fill()
    {
        blockOffset_ += filled_;
        at_ = 0;
        filled_ = 0;
        while (true) {
            const ssize_t got =
                pread(file_->descriptor, block_.data(), block_.size(), static_cast<off_t>(blockOffset_));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            filled_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    std::shared_ptr<const ScriptFile> file_;
    std::array<char, 65536> block_{};
    std::uint64_t blockOffset_ = 0;  // of block_[0] in the file
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t lineOffset_ = 0;
    std::string gathered_;  // a line across blocks; its room is kept from line to line
    bool cut_ = false;
};

}  // namespace

Script::Script(std::unique_ptr<ScriptLines> lines, std::string path) : lines_(std::move(lines)), path_(std::move(path))
{
}

bool Script::take(ScriptEvent& event, std::string& problem)
{
    problem.clear();
    while (true) {
        if (!typeText_.empty()) {
            event.kind = ScriptEventKind::Key;
            event.line = lineNumber_;
            event.path.clear();
            event.key.assign(1, typeText_.front());
            event.lineOffset = lines_->lineOffset();
            event.keysBefore = typeKeysGiven_++;
            typeText_.remove_prefix(1);
            return true;
        }
        if (!lines_->nextLine(line_)) return false;
        ++lineNumber_;
        std::string_view typed;
        if (!readLine(event, typed, problem)) {
            keysToSkip_ = 0;
            problem = escapedControlBytes(path_ + ":" + std::to_string(lineNumber_) + ": " + problem);
            return false;
        }
        if (event.line == 0) continue;  // blank or a comment
        if (typed.empty()) {
            keysToSkip_ = 0;
            return true;
        }
        typeKeysGiven_ = std::min(keysToSkip_, typed.size());
        typeText_ = typed.substr(typeKeysGiven_);
        keysToSkip_ = 0;
    }
}

// The event of line_, its line number 0 for a line without one.
bool Script::readLine(ScriptEvent& event, std::string_view& typed, std::string& problem)
{
    event.line = 0;
    event.x = event.y = event.buttons = event.released = event.count = 0;
    event.moves = false;
    event.key.clear();
    event.path.clear();
    if (line_.size() > longestScriptLine) return refuse(problem, "the line is longer than 65536 bytes");
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    const std::size_t first = firstNonBlank(line_);
    if (first == line_.size() || line_[first] == '#') return true;
    if (!parseLine(line_.substr(first), event, typed, problem)) return false;
    event.line = lineNumber_;
    event.lineOffset = lines_->lineOffset();
    event.keysBefore = 0;
    return true;
}

std::optional<ScriptEvent> Script::nextEvent()
{
    std::optional<ScriptEvent> event(std::in_place);
    std::string problem;
    if (take(*event, problem)) return event;
    if (!problem.empty()) throw ScriptError(problem);
    return std::nullopt;
}

Script Script::readerFrom(const ScriptEvent& event) const
{
    Script reader(lines_->another(), path_);
    reader.moveTo(event);
    return reader;
}

void Script::moveTo(const ScriptEvent& event)
{
    lines_->seek(event.lineOffset);
    lineNumber_ = event.line - 1;
    typeText_ = {};
    keysToSkip_ = event.keysBefore;
}

Script parseScript(const std::string& text, const std::string& path)
{
    return Script(std::make_unique<TextLines>(std::make_shared<const std::string>(text)), path);
}

Script readScriptFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (descriptor >= 0) close(descriptor);
        throw ScriptError(escapedControlBytes(path + ": cannot read the script"));
    }
    return Script(std::make_unique<FileLines>(std::make_shared<const ScriptFile>(descriptor)), path);
}

std::vector<ScriptEvent> allEvents(Script script)
{
    std::vector<ScriptEvent> events;
    while (auto event = script.nextEvent()) events.push_back(std::move(*event));
    return events;
}

std::string escapedControlBytes(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
    }
    return escaped;
}
