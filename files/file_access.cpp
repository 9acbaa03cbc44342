#include "files/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "services/error.h"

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

// The folder part of a name, with its closing slash ("" for a name in the working folder).
std::string folderPrefix(const std::string& name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string folderOf(const std::string& name)
{
    const std::string prefix = folderPrefix(name);
    return prefix.empty() ? "." : prefix;
}

bool folderExists(const std::string& name)
{
    struct stat status {};
    return stat(folderOf(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The file errors for the host's failures. `otherwise` covers what has no closer number.
int errorNumberFor(int errnoValue, const std::string& name, int otherwise)
{
    switch (errnoValue) {
    case ENOENT: return folderExists(name) ? 53 : 76;
    case ENOTDIR:
    case ELOOP: return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return 75;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return 67;
    case EWOULDBLOCK: return 70;
    case ENAMETOOLONG: return 64;
    default: return otherwise;
    }
}

// A directory is refused like a read-only file; devices, pipes and sockets count as device names.
void checkKindOfFile(const struct stat& status, DeviceNameError deviceError)
{
    if (S_ISDIR(status.st_mode)) raiseError(75);
    if (!S_ISREG(status.st_mode)) raiseError(static_cast<int>(deviceError));
}

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0) close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The new file beside the target; removed when the object goes unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const std::string& folder, const std::string& name)
    {
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder + ".zel-save-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".tmp";
            const int descriptor = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (descriptor >= 0) {
                descriptor_ = descriptor;
                return;
            }
            if (errno != EEXIST) raiseError(errorNumberFor(errno, name, 75));
        }
        raiseError(67);
    }
    ~TemporaryFile()
    {
        if (descriptor_ >= 0) close(descriptor_);
        if (!renamed_) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    void closeFile()
    {
        const int result = close(std::exchange(descriptor_, -1));
        if (result != 0) raiseError(61);
    }
    void markRenamed() { renamed_ = true; }

private:
    std::string path_;
    int descriptor_ = -1;
    bool renamed_ = false;
};

// A symbolic link is followed, so that saving through it replaces the file it names.
std::string fileToReplace(const std::string& name)
{
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    std::error_code failed;
    const auto target = std::filesystem::canonical(name, failed);
    return failed ? name : target.string();
}

void writeWhole(int descriptor, std::string_view piece)
{
    const ssize_t written = write(descriptor, piece.data(), piece.size());
    if (written < 0 || static_cast<std::size_t>(written) != piece.size()) raiseError(61);
}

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

void replaceFile(const std::string& name, std::span<const std::string_view> pieces, DeviceNameError deviceError)
{
    checkFileName(name, deviceError);
    const std::string target = fileToReplace(name);

    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) raiseError(errorNumberFor(errno, name, 75));
    if (exists) checkKindOfFile(existing, deviceError);

    // The old file stays open for writing until the new one is in place: opening it asks the
    // host whether this user may write it, and the descriptor holds the exclusive lock.
    const Descriptor old(exists ? open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1);
    if (exists && old.get() < 0) raiseError(errorNumberFor(errno, name, 75));
    if (exists && flock(old.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) raiseError(70);

    TemporaryFile temporary(folderPrefix(target), name);
    for (const auto piece : pieces) writeWhole(temporary.descriptor(), piece);
    if (exists) {
        // The owner is kept where this user may give files away; elsewhere the file becomes ours.
        // The mode comes after the owner, since a change of owner clears the set-id bits.
        [[maybe_unused]] const int ownerKept = fchown(temporary.descriptor(), existing.st_uid, existing.st_gid);
        if (fchmod(temporary.descriptor(), existing.st_mode & 07777) != 0) raiseError(75);
    }
    if (fsync(temporary.descriptor()) != 0) raiseError(61);
    temporary.closeFile();
    if (rename(temporary.path().c_str(), target.c_str()) != 0) raiseError(errorNumberFor(errno, name, 75));
    temporary.markRenamed();

    const Descriptor folder(open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) fsync(folder.get());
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
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

ReadableFile openForReading(const std::string& name, DeviceNameError deviceError)
{
    checkFileName(name, deviceError);
    ReadableFile file(open(existingFileName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.descriptor() < 0) raiseError(errorNumberFor(errno, name, 53));
    struct stat status {};
    if (fstat(file.descriptor(), &status) != 0) raiseError(53);
    checkKindOfFile(status, deviceError);
    if (flock(file.descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) raiseError(70);
    return file;
}
