#include "host/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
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

std::string keyCode(std::string_view name)
{
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7f) return std::string(name);
    if (auto code = namedKeyCode(name)) return *code;
    throw LineProblem{"unknown key " + quoted(name)};
}

// The text after the command word, which opens the line, and the one blank that follows it.
std::string_view restOfLine(std::string_view line, std::string_view command)
{
    return line.size() > command.size() ? line.substr(command.size() + 1) : std::string_view{};
}

void parseLine(std::string_view line, int number, std::vector<ScriptEvent>& events)
{
    const auto parts = words(line);
    const std::string_view command = parts[0];
    ScriptEvent event{};
    event.line = number;
    if (command == "move") {
        expectArguments(parts, 2, "move X Y");
        event.kind = ScriptEventKind::Move;
        event.x = wholeNumber(parts[1], "X");
        event.y = wholeNumber(parts[2], "Y");
    } else if (command == "down") {
        expectArguments(parts, 1, "down BUTTONS, such as down left or down left+right");
        event.kind = ScriptEventKind::Down;
        event.buttons = buttonSum(parts[1]);
    } else if (command == "up") {
        if (parts.size() > 2) throw LineProblem{"expected up or up BUTTONS"};
        event.kind = ScriptEventKind::Up;
        event.buttons = parts.size() == 2 ? buttonSum(parts[1]) : 0;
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
        event.kind = ScriptEventKind::Dump;
        event.path = std::string(path);
    } else {
        throw LineProblem{"unknown command " + quoted(command)};
    }
    events.push_back(std::move(event));
}

}  // namespace

Script parseScript(const std::string& text, const std::string& path)
{
    Script script{path, {}};
    // Lines end at each newline; a last line without one counts, an empty text has none.
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        try {
            parseLine(line.substr(line.find_first_not_of(blanks)), number, script.events);
        } catch (const LineProblem& problem) {
            throw ScriptError(path + ":" + std::to_string(number) + ": " + problem.text);
        }
    }
    return script;
}

Script readScriptFile(const std::string& path)
{
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ignored)) throw ScriptError(path + ": cannot read the script");
    // Read in large pieces: a character at a time is slow where each call may throw (wasm).
    std::string text;
    std::array<char, 65536> piece{};
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0)
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    return parseScript(text, path);
}
