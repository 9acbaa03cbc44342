#include "tests/soak/random_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "tests/support/picture.h"

namespace {

// A whole picture file whose every byte, tails included, follows its own sequence.
std::string patternPicture(int step, int start)
{
    std::string bytes = pictureHeader;
    for (int i = 0; i < 16384; ++i) bytes += char((i * step + start) & 0xFF);
    return bytes;
}

// The names the session saves to and loads from, and what each attempt must raise.
constexpr std::array<std::string_view, 3> pictureNames{"a.pic", "b.pic", "c.pic"};
constexpr std::array<std::string_view, 2> loaderNames{"a.bas", "b.bas"};
struct RefusedName {
    std::string_view name;
    int error;
};
constexpr std::array<RefusedName, 4> refusedPictureSaves{
    {{"a*b.pic", 64}, {"LPT1:", 5}, {"nowhere/x.pic", 76}, {"sub", 75}}};
constexpr std::array<RefusedName, 3> refusedLoaderSaves{{{"LPT2:", 68}, {"x?.bas", 64}, {"nowhere/x.bas", 76}}};
constexpr std::array<RefusedName, 5> refusedLoads{
    {{"missing.pic", 53}, {"short.pic", 54}, {"half.pic", 54}, {"nowhere/x.pic", 76}, {"sub", 75}}};

constexpr std::array<std::string_view, 15> editingKeys{"Backspace", "Tab",       "Del",      "Ins",     "Home",
                                                       "End",       "Left",      "Right",    "Up",      "Down",
                                                       "CtrlLeft",  "CtrlRight", "CtrlHome", "CtrlEnd", "F1"};
constexpr std::array<std::string_view, 5> ignoredAnswers{"x", "J", "Up", "F1", "Esc"};

class SessionWriter {
public:
    SessionWriter(std::uint32_t seed, const SessionFolder& folder) : random_(seed)
    {
        for (const auto& [name, bytes] : folder.files)
            if (bytes.size() == 16391) files_[name] = tailsOf(memoryOf(bytes.substr(7)));
        tails_ = files_.at(folder.startPicture);
    }

    RandomSession write(long events)
    {
        key("Space");  // the title
        while (session_.events < events) step();
        session_.finalTails = tails_;
        session_.endDumpName = "end.bin";
        line("dump " + session_.endDumpName);
        for (const auto& name : pictureNames)
            if (saved_.count(std::string(name)))
                session_.savedPictures[std::string(name)] = files_.at(std::string(name));
        return session_;
    }

private:
    int below(int n) { return int(random_() % std::uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename List>
    auto pick(const List& list)
    {
        return list[std::size_t(below(int(list.size())))];
    }

    void line(const std::string& text)
    {
        session_.script += text + "\n";
        ++session_.events;
    }
    void key(std::string_view name) { line("key " + std::string(name)); }
    // The main loop reads one key a pass, and each pass polls the mouse once: a poll that sees no
    // change lets the key be read before the next mouse event, as a user's pause would.
    void commandKey(std::string_view name)
    {
        key(name);
        line("hold 1");
    }
    // A comment in the script, for whoever reads it after a failure; not an event.
    void note(const std::string& text) { session_.script += "# " + text + "\n"; }
    void type(const std::string& text)
    {
        session_.script += "type " + text + "\n";
        session_.events += long(text.size());
    }

    // Coordinates anywhere, often on an edge or past it (the pointer stops at the edges).
    int coordinate(int low, int high)
    {
        switch (below(10)) {
        case 0: return low;
        case 1: return high;
        case 2: return low - 1 - below(40);
        case 3: return high + 1 + below(40);
        default: return low + below(high - low + 1);
        }
    }
    void moveTo(int x, int y)
    {
        line("move " + std::to_string(x) + " " + std::to_string(y));
        x_ = std::clamp(x, 0, 639);
        y_ = std::clamp(y, 1, 199);
    }
    void moveAnywhere() { moveTo(coordinate(0, 639), coordinate(1, 199)); }
    void holdSome() { line("hold " + std::to_string(1 + below(4))); }

    void press() { line("down left"); }
    void releaseAll() { line("up"); }
    void clickAnywhere()
    {
        moveAnywhere();
        press();
        if (chance(20)) holdSome();
        releaseAll();
    }

    // Right button down, wandering over the menu, released where the tool and ink are chosen.
    void chooseTool(int tool)
    {
        moveAnywhere();
        line("down right");
        for (int i = below(3); i > 0; --i) moveAnywhere();
        const int x = chance(50) ? below(320) : 320 + below(320);
        moveTo(x, std::max(1, 10 * (tool - 1) + below(10)));
        releaseAll();
        tool_ = tool;
    }

    // A left drag through a few points. Where the gesture goes on while any button is down, the
    // right button now and then joins and the left one leaves; elsewhere the right button alone
    // would end the tool (the editors) or open the menu (an instant tool such as the wipe).
    enum class Juggling { Allowed, Never };
    void drag(Juggling juggling)
    {
        moveAnywhere();
        press();
        for (int i = below(8); i > 0; --i) {
            moveAnywhere();
            if (chance(15)) holdSome();
        }
        if (juggling == Juggling::Allowed && chance(15)) {
            line("down right");
            moveAnywhere();
            line("up left");
            moveAnywhere();
        }
        releaseAll();
    }

    // A selection that ends at a chosen offset from its anchor; returns its width and height - 1.
    std::pair<int, int> select(int maxSpanX, int maxSpanY)
    {
        moveAnywhere();
        const int anchorX = x_, anchorY = y_;
        press();
        for (int i = below(4); i > 0; --i) moveAnywhere();
        const int dx = chance(15) ? 0 : below(2 * maxSpanX + 1) - maxSpanX;
        const int dy = chance(15) ? 0 : below(2 * maxSpanY + 1) - maxSpanY;
        moveTo(anchorX + dx, anchorY + dy);
        if (chance(20)) holdSome();
        releaseAll();
        return {std::abs(x_ - anchorX), std::abs(y_ - anchorY)};
    }

    void rightClick()
    {
        line("down right");
        releaseAll();
    }

    // Carrying a block: moves, single stamps and trails of stamps, then the right button.
    void carryBlock()
    {
        for (int i = 1 + below(5); i > 0; --i) {
            moveAnywhere();
            if (chance(40)) {
                press();
                if (chance(50)) moveAnywhere();
                releaseAll();
            }
        }
        rightClick();
    }

    void editCells()
    {
        for (int i = below(6); i > 0; --i) {
            if (chance(60)) clickAnywhere();
            else drag(Juggling::Never);
        }
        rightClick();
    }

    // The panel stays until the pointer moves after the release, so the session moves it.
    void sizeAndFlow()
    {
        moveAnywhere();
        press();
        for (int i = 1 + below(3); i > 0; --i) moveAnywhere();
        releaseAll();
        moveTo((x_ + 1 + below(600)) % 640, coordinate(1, 199));
    }

    std::string randomText(int length)
    {
        std::string text;
        for (int i = 0; i < length; ++i) text += char(32 + below(95));
        return text;
    }

    // Typed input: text and editing keys in any order, then Enter.
    void typeLine()
    {
        for (int i = below(8); i > 0; --i) {
            if (chance(50)) type(randomText(1 + below(12)));
            else key(pick(editingKeys));
            if (chance(5)) key("Esc");
        }
        key("Enter");
    }

    // A value typed with noise that editing removes, sometimes quoted or blank-padded, sometimes
    // after a line of two values that is asked again.
    void typeValue(const std::string& value)
    {
        if (chance(15)) {
            type("one,two");
            key("Enter");
        }
        if (chance(30)) {
            type(randomText(1 + below(10)));
            key("Esc");
        }
        if (!value.empty()) {
            switch (below(4)) {
            case 0: type("\"" + value + "\""); break;
            case 1: type("  " + value + "  "); break;
            default: type(value);
            }
        } else if (chance(50)) {
            type("   ");
        }
        key("Enter");
    }

    void answer(bool yes)
    {
        for (int i = below(3); i > 0; --i) key(pick(ignoredAnswers));
        key(yes ? (chance(50) ? "Y" : "y") : (chance(50) ? "N" : "n"));
    }

    void expectError(int number)
    {
        const std::string dump = "error-" + std::to_string(session_.errors.size() + 1) + ".bin";
        line("dump " + dump);
        session_.errors.push_back({number, dump});
        key("Space");
    }

    void textTool()
    {
        do moveAnywhere();
        while (y_ > 190 && x_ < 20);
        press();
        const bool releaseFirst = chance(50);
        if (releaseFirst) releaseAll();
        typeLine();
        answer(chance(50));
        if (!releaseFirst) releaseAll();
    }

    void save()
    {
        clickAnywhere();
        const int kind = below(10);
        if (kind == 0) {
            typeValue("");
            return;
        }
        const bool refused = kind <= 2;
        const RefusedName picture = refused ? pick(refusedPictureSaves) : RefusedName{pick(pictureNames), 0};
        typeValue(std::string(picture.name));
        const bool loader = chance(30);
        answer(loader);
        if (loader) {
            const bool loaderRefused = chance(25);
            const RefusedName name = loaderRefused ? pick(refusedLoaderSaves) : RefusedName{pick(loaderNames), 0};
            typeValue(std::string(name.name));
            if (loaderRefused) return expectError(name.error);
        }
        if (refused) return expectError(picture.error);
        files_[std::string(picture.name)] = tails_;
        saved_.insert(std::string(picture.name));
    }

    void load()
    {
        clickAnywhere();
        const int kind = below(10);
        if (kind == 0) return typeValue("");
        if (kind <= 2) {
            const RefusedName name = pick(refusedLoads);
            typeValue(std::string(name.name));
            return expectError(name.error);
        }
        std::vector<std::string> present;
        for (const auto& [name, tails] : files_) present.push_back(name);
        const std::string name = pick(present);
        tails_ = files_.at(name);
        // A name typed in another case finds the file; no name here differs from another in case alone.
        std::string typed = name;
        if (chance(30))
            std::transform(typed.begin(), typed.end(), typed.begin(), [](char c) { return char(std::toupper(c)); });
        typeValue(typed);
    }

    void useTool()
    {
        switch (tool_) {
        case 7:
        case 8:
            select(400, 150);
            carryBlock();
            break;
        case 12: textTool(); break;
        case 13: sizeAndFlow(); break;
        case 14:
        case 15: clickAnywhere(); break;
        case 16:
            clickAnywhere();
            editCells();
            break;
        case 18: {
            // Blocks wider than 321 pixels, and blocks without a column or a row to edit, are
            // refused at once; only the others await the right button.
            const auto [spanX, spanY] = select(chance(50) ? 300 : 639, 199);
            if (spanX > 0 && spanX <= 320 && spanY > 0) editCells();
            break;
        }
        case 19: load(); break;
        case 20: save(); break;
        case 21: drag(Juggling::Never); break;  // after the clear command, every press wipes
        default: drag(Juggling::Allowed);       // the shapes and the brushes
        }
    }

    void step()
    {
        const int roll = below(100);
        if (roll < 55) {
            chooseTool(1 + below(20));
            note("tool " + std::to_string(tool_));
            useTool();
        } else if (roll < 70) {
            note("tool " + std::to_string(tool_) + " again");
            useTool();
        } else if (roll < 75) {
            commandKey(chance(50) ? "U" : "u");
        } else if (roll < 78) {
            commandKey(chance(50) ? "C" : "c");
            tool_ = 21;
        } else if (roll < 82) {
            commandKey(pick(std::array<std::string_view, 5>{"x", "F2", "Left", "Enter", "Backspace"}));
        } else if (roll < 95) {
            moveAnywhere();
            if (chance(30)) holdSome();
        } else {
            moveAnywhere();
            line(chance(50) ? "down left+right" : "down middle");
            moveAnywhere();
            releaseAll();
        }
    }

    std::mt19937 random_;
    RandomSession session_;
    std::map<std::string, UnseenTails> files_;  // the pictures in the folder, by the tails they hold
    UnseenTails tails_{};                       // what display memory's tails hold now
    std::set<std::string> saved_;
    int tool_ = 1;
    int x_ = 320;
    int y_ = 100;
};

}  // namespace

UnseenTails tailsOf(const DisplayMemory& memory)
{
    constexpr std::size_t shownBankBytes = 8000;
    constexpr std::size_t tailBytes = 192;
    UnseenTails tails{};
    for (std::size_t i = 0; i < tailBytes; ++i) {
        tails[i] = memory[shownBankBytes + i];
        tails[tailBytes + i] = memory[bankBytes + shownBankBytes + i];
    }
    return tails;
}

SessionFolder sessionFolder()
{
    SessionFolder folder;
    folder.files["tails.pic"] = patternPicture(29, 7);
    folder.files["other.pic"] = patternPicture(3, 100);
    folder.files["short.pic"] = pictureHeader.substr(0, 3);
    folder.files["half.pic"] = patternPicture(5, 1).substr(0, 107);
    folder.folders.emplace_back("sub");
    folder.startPicture = "tails.pic";
    return folder;
}

RandomSession randomSession(std::uint32_t seed, long events)
{
    return SessionWriter(seed, sessionFolder()).write(events);
}
