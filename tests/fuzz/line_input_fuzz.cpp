// Any key sequence typed into value input or whole-line input, from any place of the text grid.
// The first byte picks the input and the next two the starting row and column; the rest are keys,
// a zero byte and the byte after it making one extended key. When the keys run out the host
// answers Enter. The editor must return (or stop the run on Ctrl+C) without an error, keep the
// line to 255 printable characters, end on column 1 of the text window, and never touch the
// bytes of display memory that the screen does not show.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/display_memory.h"
#include "base/error.h"
#include "base/host.h"
#include "services/text_input.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "shell/program_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::uint8_t tailMark = 0x5A;
constexpr int shownBankBytes = 8000;

void markTails(DisplayMemory& memory)
{
    std::fill(memory.begin() + shownBankBytes, memory.begin() + bankBytes, tailMark);
    std::fill(memory.begin() + bankBytes + shownBankBytes, memory.end(), tailMark);
}

bool tailsMarked(const DisplayMemory& memory)
{
    const auto marked = [](std::uint8_t byte) { return byte == tailMark; };
    return std::all_of(memory.begin() + shownBankBytes, memory.begin() + bankBytes, marked) &&
           std::all_of(memory.begin() + bankBytes + shownBankBytes, memory.end(), marked);
}

void queueKeys(FuzzHost& host, const std::uint8_t* data, std::size_t size)
{
    host.keys.clear();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            host.keys.push_back(std::string{'\0', static_cast<char>(data[i + 1])});
            ++i;
        } else if (data[i] != 0) {
            host.keys.push_back(std::string(1, static_cast<char>(data[i])));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    FuzzHost& host = fuzzHost();
    resetProgramState();
    host.queuedTones.clear();
    host.playedTones.clear();
    DisplayMemory& memory = displayMemory();
    memory.fill(0);
    markTails(memory);
    setTextCursor(1 + data[1] % 25, 1 + data[2] % 80);
    if (data[0] & 2) printText("*");  // from column 81 when the cursor was on column 80
    queueKeys(host, data + 3, size - 3);

    std::string typed;
    try {
        typed = data[0] & 1 ? inputValue() : inputLine();
    } catch (const ProgramExit&) {
        fuzzCheck(tailsMarked(memory), "Ctrl+C left the unseen bytes changed");
        return 0;
    } catch (const ZelError&) {
        fuzzCheck(false, "typed input raised a numbered error");
    }
    fuzzCheck(typed.size() <= 255, "a line longer than 255 characters");
    fuzzCheck(
        std::all_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; }),
        "a line with a control character");
    fuzzCheck(textCursorColumn() == 1 && textCursorRow() >= 1 && textCursorRow() <= 24,
              "the input did not end on column 1 of the text window");
    fuzzCheck(tailsMarked(memory), "typed input changed the unseen bytes of display memory");
    return 0;
}
