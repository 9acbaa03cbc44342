// The files a run writes its output to (--dump-screen, --png, --record, --tone-log): each must be
// a regular file or a new one, and is refused at once with one line when it is a pipe or a
// device; a run that cannot finish its output leaves no file of it; an end signal ends a run
// whose console output waits for a reader that never reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string drawBox = "move 100 50\ndown left\nmove 200 80\nup\n";

// The exit status of a run, or -1 when it has not ended after a minute (it is then killed).
int statusUnlessItHangs(int pid)
{
    for (int tries = 0; tries < 6000; ++tries) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

struct OutputCase {
    const char* option;
    const char* lineStart;  // the one line, up to the reason
    const char* lineEnd;
};

enum class Kind { PipeWithoutReader, PipeWithReader, Device };

TEST(Outputs, APipeOrDeviceNamedForAnyOutputIsRefusedAtOnceWithOneLine)
{
    const OutputCase cases[] = {
        {"--dump-screen", "zel: cannot write the screen dump ", " (error 5)"},
        {"--png", "zel: cannot write the PNG ", " (error 5)"},
        {"--record", "zel: cannot create the recording ", " (not a regular file)"},
        {"--tone-log", "zel: ", ": cannot write the tone log (not a regular file)"},
    };
    for (const Kind kind : {Kind::PipeWithoutReader, Kind::PipeWithReader, Kind::Device}) {
        for (const OutputCase& c : cases) {
            SCOPED_TRACE(std::string(c.option) + (kind == Kind::Device ? " /dev/null" : " a pipe") +
                         (kind == Kind::PipeWithReader ? " with a reader" : ""));
            TempFolder folder;
            writeFileBytes(folder.file("s.txt"), dismissTitle + drawBox);
            std::string target = "/dev/null";
            int reader = -1;
            if (kind != Kind::Device) {
                target = folder.file("pipe");
                ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
                if (kind == Kind::PipeWithReader) reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
            }
            const int pid = startProcess({ZEL_BINARY, "--headless", "--script", "s.txt", c.option, target},
                                         folder.path(), folder.file("output.txt"));
            EXPECT_EQ(statusUnlessItHangs(pid), 1);
            if (reader >= 0) close(reader);
            EXPECT_EQ(readFileBytes(folder.file("output.txt")), c.lineStart + target + c.lineEnd + "\n");
            struct stat status {};
            EXPECT_EQ(lstat(target.c_str(), &status), 0);
            EXPECT_FALSE(S_ISREG(status.st_mode));
        }
    }
}

TEST(Outputs, ADumpThatCannotBeWrittenWhollyLeavesNoFileAndAnEarlierOneAsItWas)
{
    TempFolder folder;
    writeFileBytes(folder.file("s.txt"), dismissTitle + drawBox);
    writeFileBytes(folder.file("old.bin"), "an earlier dump");
    // A full disk: no file of the run may grow past 8 KB, and the signal for that is ignored.
    rlimit outer{};
    getrlimit(RLIMIT_FSIZE, &outer);
    const rlimit limited{8192, outer.rlim_max};
    const auto outerAction = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    const ZelRun fresh = runZelWith({"--headless", "--script", "s.txt", "--dump-screen", "new.bin"}, &folder);
    const ZelRun over = runZelWith({"--headless", "--script", "s.txt", "--dump-screen", "old.bin"}, &folder);
    setrlimit(RLIMIT_FSIZE, &outer);
    signal(SIGXFSZ, outerAction);
    EXPECT_EQ(fresh.exitStatus, 1);
    EXPECT_EQ(fresh.output, "zel: cannot write the screen dump new.bin (error 61)\n");
    EXPECT_FALSE(fs::exists(folder.file("new.bin")));
    EXPECT_EQ(over.exitStatus, 1);
    EXPECT_EQ(readFileBytes(folder.file("old.bin")), "an earlier dump");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.bin", "s.txt"}));
}

// The text tool's prompt beeps at every Up key, and headless each beep is a console line: with
// standard output a pipe nobody reads, the program soon waits in a write.
TEST(Outputs, SigtermEndsARunWaitingToWriteAConsoleLineAndKeepsThePicture)
{
    const ZelRun plain = runZel(dismissTitle + drawBox + "hold 1\n");
    TempFolder folder;
    std::string script = dismissTitle + drawBox + chooseTool(12) + "move 300 150\ndown left\n";
    for (int i = 0; i < 40000; ++i) script += "key Up\n";
    writeFileBytes(folder.file("s.txt"), script);
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    const int pid = fork();
    if (pid == 0) {
        dup2(console[1], 1);
        const int errors = open(folder.file("errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, 2);
        if (chdir(folder.path().c_str()) != 0) _exit(126);
        execl(ZEL_BINARY, ZEL_BINARY, "--headless", "--script", "s.txt", "--recovery-dir", "kept", nullptr);
        _exit(127);
    }
    close(console[1]);
    int waiting = 0;
    for (int tries = 0; tries < 6000 && waiting < 60000; ++tries) {
        std::this_thread::sleep_for(10ms);
        ioctl(console[0], FIONREAD, &waiting);
    }
    EXPECT_GE(waiting, 60000) << "the console never filled";
    kill(pid, SIGTERM);
    EXPECT_EQ(statusUnlessItHangs(pid), 143);
    close(console[0]);
    const std::string kept = readFileBytes(folder.file("kept/zel-" + std::to_string(pid) + ".pic"));
    ASSERT_EQ(kept.size(), pictureHeader.size() + plain.screen.size());
    DisplayMemory picture{};
    std::copy(kept.begin() + static_cast<long>(pictureHeader.size()), kept.end(), picture.begin());
    EXPECT_TRUE(sameScreen(picture, plain.screen));
}

}  // namespace
