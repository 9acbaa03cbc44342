// The editor draws through the printing operations, so echoed characters replace whole cells,
// and marks the edit position by inverting its cell in display memory.
#include "services/text_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "base/host.h"
#include "services/host_link.h"
#include "services/keyboard.h"
#include "services/text_layer.h"
#include "services/tone_player.h"

namespace {

constexpr std::size_t maxLineLength = 255;

// Scan codes of the extended keys (a zero byte comes first).
namespace scan {
constexpr char home = 71;
constexpr char up = 72;
constexpr char left = 75;
constexpr char right = 77;
constexpr char end = 79;
constexpr char down = 80;
constexpr char ins = 82;
constexpr char del = 83;
constexpr char ctrlLeft = 115;
constexpr char ctrlRight = 116;
constexpr char ctrlEnd = 117;
constexpr char ctrlHome = 119;
}  // namespace scan

enum class EditMode { Overwrite, Insert };

bool isWordCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string nextKey()
{
    for (;;) {
        std::string key = readKey();
        if (!key.empty()) return key;
    }
}

class LineEditor {
public:
    // Starts at the text cursor; a cursor past column 80 starts on the next row, as printing would.
    LineEditor()
    {
        if (textCursorColumn() > textGridColumns) printLine("");
        startColumn_ = textCursorColumn();
        segmentRows_.push_back(textCursorRow());
    }

    // Edits until Enter, then does the line end after the line. Ctrl+C ends the run.
    std::string run()
    {
        showMark();
        for (;;) {
            const std::string key = nextKey();
            hideMark();
            if (key[0] == key::enter) break;
            if (key[0] == key::ctrlC) {
                host().consoleLine("*Break*");
                throw ProgramExit{1};
            }
            if (key[0] == '\0') handleExtendedKey(key.size() > 1 ? key[1] : '\0');
            else handleKey(key[0]);
            redraw();
            showMark();
        }
        position_ = line_.size();
        setTextCursor(cellOf(line_.empty() ? 0 : line_.size() - 1).row, 1);
        printLine("");
        return line_;
    }

private:
    struct Cell {
        int row;  // below 1 once scrolled off the screen
        int column;
    };

    void handleKey(char c)
    {
        switch (c) {
        case key::backspace:
            if (position_ > 0) line_.erase(--position_, 1);
            else if (!line_.empty()) line_.erase(0, 1);
            break;
        case key::tab:
            for (std::size_t spaces = 8 - position_ % 8; spaces > 0 && typeCharacter(' '); --spaces) {}
            break;
        case key::esc:
            line_.clear();
            position_ = 0;
            break;
        default:
            if (static_cast<unsigned char>(c) >= 32 && c != 127) typeCharacter(c);
        }
    }

    void handleExtendedKey(char code)
    {
        switch (code) {
        case scan::left:
            if (position_ > 0) --position_;
            break;
        case scan::right:
            if (position_ < line_.size()) ++position_;
            else typeCharacter(' ');
            break;
        case scan::home: position_ = 0; break;
        case scan::end: position_ = line_.size(); break;
        case scan::ctrlLeft:
            while (position_ > 0 && !isWordCharacter(line_[position_ - 1])) --position_;
            while (position_ > 0 && isWordCharacter(line_[position_ - 1])) --position_;
            break;
        case scan::ctrlRight:
            while (position_ < line_.size() && isWordCharacter(line_[position_])) ++position_;
            while (position_ < line_.size() && !isWordCharacter(line_[position_])) ++position_;
            break;
        case scan::del:
            if (position_ < line_.size()) line_.erase(position_, 1);
            break;
        case scan::ctrlEnd: line_.erase(position_); break;
        case scan::ins: mode_ = mode_ == EditMode::Overwrite ? EditMode::Insert : EditMode::Overwrite; break;
        case scan::up:
        case scan::down:
        case scan::ctrlHome: beep(); break;
        default: break;
        }
    }

    // Overwrites or inserts at the edit position; a character that would make the line longer
    // than 255 is refused with a beep.
    bool typeCharacter(char c)
    {
        const bool lengthens = mode_ == EditMode::Insert || position_ == line_.size();
        if (lengthens && line_.size() >= maxLineLength) {
            beep();
            return false;
        }
        if (lengthens) line_.insert(position_, 1, c);
        else line_[position_] = c;
        ++position_;
        return true;
    }

    // Row of segment k (the line's k-th row of the grid), adding segments with a line end each,
    // scrolling the window as printing does.
    int segmentRow(std::size_t k)
    {
        while (segmentRows_.size() <= k) {
            const int last = segmentRows_.back();
            if (last < scrollingRows) {
                segmentRows_.push_back(last + 1);
                continue;
            }
            setTextCursor(last, 1);
            printLine("");
            for (int& row : segmentRows_)
                if (row <= scrollingRows) --row;
            segmentRows_.push_back(textCursorRow());
        }
        return segmentRows_[k];
    }

    Cell cellOf(std::size_t index)
    {
        const std::size_t offset = std::size_t(startColumn_ - 1) + index;
        return {segmentRow(offset / textGridColumns), int(offset % textGridColumns) + 1};
    }

    // Every cell the line has covered shows its character, or a blank where the line got shorter.
    void redraw()
    {
        shownLength_ = std::max(shownLength_, line_.size());
        for (std::size_t i = 0; i < shownLength_; ++i) {
            const Cell cell = cellOf(i);
            if (cell.row < 1) continue;
            setTextCursor(cell.row, cell.column);
            printText(std::string(1, i < line_.size() ? line_[i] : ' '));
        }
    }

    // The mark inverts the edit position's cell: all of it in overwrite mode, the lower four
    // pixel rows in insert mode. Inverting it again restores the cell.
    static void invertCell(Cell cell, EditMode mode)
    {
        if (cell.row < 1) return;
        DisplayMemory& memory = displayMemory();
        for (int k = mode == EditMode::Insert ? 4 : 0; k < 8; ++k)
            memory[std::size_t(rowOffset(8 * (cell.row - 1) + k) + cell.column - 1)] ^= 0xFF;
    }

    void showMark()
    {
        markedCell_ = cellOf(position_);
        markedMode_ = mode_;
        invertCell(markedCell_, markedMode_);
    }

    void hideMark() { invertCell(markedCell_, markedMode_); }

    std::string line_;
    std::size_t position_ = 0;
    std::size_t shownLength_ = 0;
    EditMode mode_ = EditMode::Overwrite;
    int startColumn_ = 1;
    std::vector<int> segmentRows_;
    Cell markedCell_{0, 0};
    EditMode markedMode_ = EditMode::Overwrite;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// One value from a typed line: quoted up to the next quotation mark, or up to the first comma
// with trailing spaces removed. Anything but blanks after it refuses the line.
std::optional<std::string> valueOf(const std::string& line)
{
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    std::string value;
    if (at < line.size() && line[at] == '"') {
        const std::size_t close = line.find('"', at + 1);
        value = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        const std::size_t comma = line.find(',', at);
        value = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        at = comma == std::string::npos ? line.size() : comma;
    }
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at < line.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string inputValue()
{
    for (;;) {
        printText("? ");
        if (auto value = valueOf(LineEditor().run())) return *value;
        printLine("");
        printLine("Redo from start");
    }
}

std::string inputLine() { return LineEditor().run(); }
