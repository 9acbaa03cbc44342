// The window host as a module of its own: runs without a window load no SDL, the program finds
// the module beside itself and where `make install` puts it, and says so when it is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;

// Runs `args` (the program first) in `folder` with `variable` set for it; the output, and the
// status in `status`.
std::string outputWith(const std::string& variable, const std::string& value, const std::vector<std::string>& args,
                       const TempFolder& folder, int* status = nullptr)
{
    setenv(variable.c_str(), value.c_str(), 1);
    const std::string output = folder.file("output.txt");
    const int pid = startProcess(args, folder.path(), output);
    int waited = 0;
    waitpid(pid, &waited, 0);
    unsetenv(variable.c_str());
    if (status) *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    return readFileBytes(output);
}

TEST(WindowModule, HeadlessRunsAndConversionsLoadNoSdl)
{
    TempFolder folder;
    writeFileBytes(folder.file("s.txt"), dismissTitle + "move 100 50\ndown left\nmove 200 80\nup\n");
    const std::vector<std::vector<std::string>> runs{
        {ZEL_BINARY, "--headless", "--script", "s.txt", "--png", "screen.png"},
        {ZEL_BINARY, "convert", "screen.png", "screen.pic"},
    };
    for (const auto& run : runs) {
        int status = -1;
        const std::string loaded = outputWith("LD_DEBUG", "libs", run, folder, &status);
        EXPECT_EQ(status, 0) << loaded;
        EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "the loader's report is missing";
        EXPECT_EQ(loaded.find("libSDL2"), std::string::npos) << run[1];
    }
    // The window run of the same program does load it.
    const std::string windowed = outputWith("LD_DEBUG", "libs", {ZEL_BINARY, "--script", "s.txt"}, folder);
    EXPECT_NE(windowed.find("libSDL2"), std::string::npos);
}

TEST(WindowModule, AProgramWithoutItsModuleSaysItCannotOpenAWindow)
{
    TempFolder folder;
    fs::copy_file(ZEL_BINARY, folder.file("zel"));
    fs::permissions(folder.file("zel"), fs::perms::owner_all);
    int status = -1;
    const std::string said = outputWith("SDL_VIDEODRIVER", "offscreen", {folder.file("zel")}, folder, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "zel: cannot open a window (the window module zel-window.so is not beside the program or "
                    "installed); to run without one use --headless --script FILE\n");
}

// The run keeps its picture in a folder of its own, so that what it leaves is no other test's
// business.
TEST(WindowModule, TheInstalledProgramFindsTheInstalledModule)
{
    TempFolder folder;
    const std::string prefix = folder.file("prefix");
    ASSERT_EQ(std::system(("cmake --install '" ZEL_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null").c_str()), 0);
    writeFileBytes(folder.file("s.txt"), dismissTitle + "move 100 50\ndown left\nmove 200 80\nup\nhold 1\n");
    int status = -1;
    const std::string said =
        outputWith("SDL_VIDEODRIVER", "offscreen",
                   {prefix + "/bin/zel", "--script", "s.txt", "--dump-screen", "screen.bin", "--recovery-dir", "kept"},
                   folder, &status);
    EXPECT_EQ(status, 0) << said;
    const ZelRun headless = runZel(dismissTitle + "move 100 50\ndown left\nmove 200 80\nup\nhold 1\n");
    EXPECT_EQ(readFileBytes(folder.file("screen.bin")), std::string(headless.screen.begin(), headless.screen.end()));
}

}  // namespace
