#include "tests/files/file_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "base/error.h"

const std::string expectedLoaderProgram = "1000 REM   **** Screen Loader v1.0 ****\r\n"
                                          "1005 REM   CGA 640x200 Black/White Only\r\n"
                                          "1010 REM\r\n"
                                          "1020 REM  'Zel' Computer Art Package By\r\n"
                                          "1030 REM        The ZEL developers\r\n"
                                          "1040 REM       for the ZEL project\r\n"
                                          "1050 REM\r\n"
                                          "1060 REM This Routine Can be used with\r\n"
                                          "1070 REM GW-Basic, Microsoft QuickBasic,\r\n"
                                          "1080 REM Microsoft Basic Compiler etc...\r\n"
                                          "1090 REM\r\n"
                                          "1100 REM Loading Screen Data into the Wrong\r\n"
                                          "1110 REM Segment/Address can crash your system!\r\n"
                                          "1120 REM\r\n"
                                          "1130 REM a$ = Picture File Name\r\n"
                                          "1140 REM Kick it!...\r\n"
                                          "1150 REM               -oOo-\r\n"
                                          "1190 IF A$=\"\" THEN INPUT \"Filename\";a$\r\n"
                                          "1200 DEF SEG = &hb000: REM <-- Screen Data Seg Offset\r\n"
                                          "1210 BLOAD a$:         REM <-- Get Binary Data!\r\n"
                                          "1220 DEF SEG:          REM <-- Restore Basic Seg/Addr\r\n"
                                          "1299 RETURN:           REM <-- Return From gosub\r\n";

void InTempFolder::SetUp()
{
    FreshProgramTest::SetUp();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.path());
}

void InTempFolder::TearDown() { std::filesystem::current_path(previous_); }

std::vector<std::string> InTempFolder::entries(const std::string& subfolder) const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file(subfolder))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ZelError& error) {
        return error.number();
    }
    return 0;
}

int errorInChild(ChildLimit limit, long value, const std::function<void()>& operation)
{
    const pid_t child = fork();
    if (child == 0) {
        if (limit == ChildLimit::FileSizeBytes) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            setrlimit(RLIMIT_FSIZE, &size);
        } else {
            // The sanitizer's type check needs a free descriptor the first time it meets a class
            // with a vtable; meeting ZelError once now keeps it from failing once they run out.
            errorOf([] { raiseError(0); });
            const rlimit files{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            setrlimit(RLIMIT_NOFILE, &files);
            while (open("/dev/null", O_RDONLY) >= 0) {}
        }
        _exit(errorOf(operation));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
