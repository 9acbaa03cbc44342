// Opening a file the program writes its output to (a log, a recording, an export): without
// waiting, and only a regular file or a new one. A pipe, socket or device is refused at once,
// whether or not anything reads it; a regular file is emptied only once it is known to be one.
// Failures come back as a short reason for the caller's one line, never as a wait.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

struct OutputFile {
    int descriptor = -1;  // open for writing, blocking, at offset 0 of an empty file; -1 on failure
    std::string problem;  // why it could not be opened ("not a regular file", or the host's reason)
};

inline OutputFile openOutputFile(const std::string& path)
{
    constexpr const char* notRegular = "not a regular file";
    // A pipe with no reader refuses a writer that will not wait (ENXIO) instead of holding it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) return {-1, errno == ENXIO ? notRegular : std::strerror(errno)};
    struct stat status {};
    std::string problem;
    const bool statted = ::fstat(descriptor, &status) == 0;
    if (statted && !S_ISREG(status.st_mode)) problem = notRegular;
    else if (!statted || ::fcntl(descriptor, F_SETFL, 0) != 0 || ::ftruncate(descriptor, 0) != 0)
        problem = std::strerror(errno);
    if (problem.empty()) return {descriptor, ""};
    ::close(descriptor);
    return {-1, problem};
}
