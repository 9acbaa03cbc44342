#include "files/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "base/error.h"
#include "files/file_paths.h"
#include "files/write_redirection.h"

namespace {

constexpr std::array<std::string_view, 9> deviceNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                      "LPT1", "LPT2", "LPT3", "PIPE"};
constexpr std::string_view forbiddenCharacters = "*?\"+,:;<=>[]|";

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isLetter(char c) { return upperAscii(c) >= 'A' && upperAscii(c) <= 'Z'; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool isDeviceName(const std::string& name)
{
    if (name.size() < 5 || name[4] != ':') return false;
    for (const auto device : deviceNames) {
        if (sameIgnoringCase(std::string_view(name).substr(0, 4), device)) return true;
    }
    return false;
}

bool folderExists(const std::string& name)
{
    struct stat status {};
    return stat(folderOf(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

constexpr FileErrorReason reasons[] = {
    {5, "a device name, or not a file"},
    {52, "a name the program does not take"},
    {53, "no such file"},
    {54, "shorter than its header says"},
    {57, "a device error while reading or writing"},
    {61, "the disk is full"},
    {64, "a name the program does not take"},
    {67, "no more files can be created"},
    {68, "a device name, or not a file"},
    {70, "locked by another program"},
    {75, "access refused"},
    {76, "no such folder"},
};

// `name` itself when something of that name exists; otherwise the one entry of its folder whose
// last part equals it without regard to ASCII case, when there is exactly one.
std::string existingFileName(const std::string& name)
{
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 || errno != ENOENT) return name;
    const std::string prefix = folderPrefix(name);
    const std::string last = name.substr(prefix.size());
    if (last.empty()) return name;

    DIR* folder = opendir(folderOf(name).c_str());
    if (!folder) return name;
    std::string match;
    int matches = 0;
    while (const dirent* entry = readdir(folder)) {
        if (sameIgnoringCase(entry->d_name, last)) {
            match = entry->d_name;
            ++matches;
        }
    }
    closedir(folder);
    return matches == 1 ? prefix + match : name;
}

}  // namespace

std::span<const FileErrorReason> fileErrorReasons() { return reasons; }

const char* fileErrorReason(int number)
{
    for (const FileErrorReason& entry : reasons) {
        if (entry.number == number) return entry.reason;
    }
    return nullptr;
}

int fileErrorNumber(int errnoValue, FileStep step, DeviceNameError deviceError, FolderOnPath folder)
{
    if (errnoValue == EIO || step == FileStep::Read) return 57;
    if (step == FileStep::Write) return 61;
    switch (errnoValue) {
    case ENOENT: return folder == FolderOnPath::Exists ? 53 : 76;
    case ENOTDIR:
    case ELOOP: return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EEXIST: return 75;
    case EMFILE:
    case ENFILE: return 67;
    case ENOSPC:
    case EDQUOT: return step == FileStep::Create ? 67 : 61;
    case EWOULDBLOCK: return 70;
    case ENAMETOOLONG: return 64;
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP: return static_cast<int>(deviceError);
    default: return step == FileStep::Open ? 53 : 75;
    }
}

int fileErrorNumber(int errnoValue, FileStep step, DeviceNameError deviceError, const std::string& name)
{
    return fileErrorNumber(errnoValue, step, deviceError,
                           folderExists(name) ? FolderOnPath::Exists : FolderOnPath::Missing);
}

void checkKindOfFile(unsigned mode, DeviceNameError deviceError)
{
    if (S_ISDIR(mode)) raiseError(75);
    if (!S_ISREG(mode)) raiseError(static_cast<int>(deviceError));
}

void checkFileName(const std::string& name, DeviceNameError deviceError)
{
    if (name.empty()) raiseError(52);
    if (isDeviceName(name)) raiseError(static_cast<int>(deviceError));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool driveColon = c == ':' && i == 1 && isLetter(name[0]);
        if (static_cast<unsigned char>(c) < 0x20) raiseError(64);
        if (forbiddenCharacters.find(c) != std::string_view::npos && !driveColon) raiseError(64);
    }
}

ReadableFile::~ReadableFile()
{
    if (descriptor_ >= 0) close(descriptor_);
}

std::size_t ReadableFile::read(std::span<std::uint8_t> bytes)
{
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(descriptor_, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            raiseError(
                fileErrorNumber(errno, FileStep::Read, DeviceNameError::IllegalFunctionCall, FolderOnPath::Exists));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

ReadableFile openForReading(const std::string& name, DeviceNameError deviceError)
{
    checkFileName(name, deviceError);
    // Opening without waiting keeps a pipe with no writer from holding the program up; the kind
    // of file is then checked on what was opened.
    ReadableFile file(open(existingFileName(readSourceOf(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.descriptor() < 0) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, name));
    struct stat status {};
    if (fstat(file.descriptor(), &status) != 0) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, name));
    checkKindOfFile(status.st_mode, deviceError);
    if (flock(file.descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) raiseError(70);
    return file;
}

namespace {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetFiles
std::string failedFile;
}  // namespace

void noteFailedFile(const std::string& name) { failedFile = name; }

std::string takeFailedFile() { return std::exchange(failedFile, std::string()); }
