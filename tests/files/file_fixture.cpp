#include "tests/files/file_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "services/error.h"

void InTempFolder::SetUp()
{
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
            const rlimit files{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            setrlimit(RLIMIT_NOFILE, &files);
            while (open("/dev/null", O_RDONLY) >= 0) {
            }
        }
        _exit(errorOf(operation));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
