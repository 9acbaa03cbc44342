// Any text as a script. It parses or is refused with a ScriptError that names the file and a
// line; every event it yields is one the player can carry out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Script script = parseScript(text, "fuzz.txt");
        int previousLine = 1;
        while (const auto next = script.nextEvent()) {
            const ScriptEvent& event = *next;
            fuzzCheck(event.line >= previousLine, "events out of line order");
            previousLine = event.line;
            switch (event.kind) {
            case ScriptEventKind::Down: fuzzCheck(event.buttons > 0 && event.buttons < 8, "down with no button"); break;
            case ScriptEventKind::Up:
                fuzzCheck(event.buttons >= 0 && event.buttons < 8, "up with a strange button");
                break;
            case ScriptEventKind::Pointer:
                fuzzCheck(event.released >= 0 && event.released < 8 && event.buttons >= 0 && event.buttons < 8,
                          "a pointer event with a strange button");
                break;
            case ScriptEventKind::Hold: fuzzCheck(event.count >= 1, "hold of no poll"); break;
            case ScriptEventKind::Key:
                fuzzCheck(event.key.size() == 1 ? event.key[0] != '\0' : event.key.size() == 2 && event.key[0] == '\0',
                          "a key that is neither one byte nor a zero byte and a scan code");
                break;
            case ScriptEventKind::Dump: fuzzCheck(!event.path.empty(), "dump to no file"); break;
            case ScriptEventKind::Move: break;
            }
        }
    } catch (const ScriptError& refused) {
        fuzzCheck(std::string(refused.what()).rfind("fuzz.txt:", 0) == 0, "a refusal that does not name the script");
    }
    return 0;
}
