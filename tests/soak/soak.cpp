// The random session soak: runs the program on a random session of a given length and seed in a
// folder of its own and checks that the run ends with status 0 after the session's last event,
// that error screens appear exactly for the errors the session provoked, each showing its number,
// that the unseen tails of display memory hold what the session's loads put there, and that every
// picture it saved is whole.
//   zel_soak [--events N] [--seed S] [--write-script FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/display_memory.h"
#include "services/text_layer.h"
#include "tests/soak/random_session.h"
#include "tests/support/cues.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

struct Checker {
    int faults = 0;
    void check(bool holds, const std::string& what)
    {
        if (holds) return;
        ++faults;
        std::printf("soak: FAULT: %s\n", what.c_str());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    long events = 100000;
    std::uint32_t seed = 12;
    std::string scriptCopy;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--events") events = std::stol(argv[i + 1]);
        else if (option == "--seed") seed = std::uint32_t(std::stoul(argv[i + 1]));
        else if (option == "--write-script") scriptCopy = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: zel_soak [--events N] [--seed S] [--write-script FILE]\n");
            return 2;
        }
    }

    TempFolder folder;
    const SessionFolder start = sessionFolder();
    for (const auto& [name, bytes] : start.files) writeFileBytes(folder.file(name), bytes);
    for (const auto& name : start.folders) std::filesystem::create_directory(folder.file(name));
    const RandomSession session = randomSession(seed, events);
    if (!scriptCopy.empty()) writeFileBytes(scriptCopy, session.script);

    const auto began = std::chrono::steady_clock::now();
    const ZelRun run = runZel(session.script, {start.startPicture}, &folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    Checker checker;
    checker.check(run.exitStatus == 0, "the run ended with status " + std::to_string(run.exitStatus));
    checker.check(std::filesystem::exists(folder.file(session.endDumpName)),
                  "the run ended before the session's last event");
    const int errorScreens = timesIn(run.toneLog, toneLogOf({errorCue}));
    checker.check(errorScreens == int(session.errors.size()), std::to_string(errorScreens) + " error screens for " +
                                                                  std::to_string(session.errors.size()) +
                                                                  " errors provoked on purpose");
    for (const auto& error : session.errors) {
        const std::string expected = "ERROR " + std::to_string(error.number) + " ";
        const std::string shown =
            textAt(memoryOf(readFileBytes(folder.file(error.dumpName))), 1, 1, int(expected.size()));
        checker.check(shown == expected, error.dumpName + " shows '" + shown + "' where '" + expected + "' belongs");
    }
    checker.check(run.screenDumped, "no screen dumped at the end");
    checker.check(tailsOf(run.screen) == session.finalTails, "the unseen tails of display memory changed");
    for (const auto& [name, tails] : session.savedPictures) {
        const std::string bytes = readFileBytes(folder.file(name));
        const bool whole = bytes.size() == 16391 && bytes.compare(0, 7, pictureHeader) == 0;
        checker.check(whole && tailsOf(memoryOf(bytes.substr(7))) == tails,
                      "the saved picture " + name + " is not whole");
    }

    std::printf("soak: seed %u, %ld events, %zu errors provoked, %zu pictures saved, %.1f s, %s\n", seed,
                session.events, session.errors.size(), session.savedPictures.size(), seconds,
                checker.faults ? "FAILED" : "passed");
    if (checker.faults) std::printf("soak: the program said:\n%s\n", run.output.c_str());
    return checker.faults ? 1 : 0;
}
