#include "files/kept_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "files/file_access.h"

namespace {

constexpr auto plainError = DeviceNameError::IllegalFunctionCall;
constexpr std::size_t longestRecord = std::size_t{1} << 26;

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The state folder's path without making it; "" when neither variable names a home.
std::string stateFolderPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/zel";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.local/state/zel";
}

void writeAllOf(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) raiseError(fileErrorNumber(errno, FileStep::Write, plainError, FolderOnPath::Exists));
        if (written == 0) raiseError(61);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes the pieces to a new file that takes `name` in `folder` only once it is whole and
// flushed, the folder flushed after it: unnamed until then where the file system allows it,
// else under a hidden name of its own that a failure removes.
void writeWholeNew(const std::string& folder, const std::string& name, std::span<const std::string_view> pieces)
{
    const Descriptor place(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (place.get() < 0) raiseError(fileErrorNumber(errno, FileStep::Open, plainError, FolderOnPath::Missing));
    const std::string hidden = "." + name + ".tmp";
    int opened = ::openat(place.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = opened >= 0;
    if (!unnamed)
        opened = ::openat(place.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0) raiseError(fileErrorNumber(errno, FileStep::Create, plainError, FolderOnPath::Exists));
    const Descriptor file(opened);
    try {
        for (const std::string_view piece : pieces) writeAllOf(file.get(), piece);
        if (::fsync(file.get()) != 0)
            raiseError(fileErrorNumber(errno, FileStep::Write, plainError, FolderOnPath::Exists));
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        const bool placed =
            unnamed ? ::linkat(file.get(), "", place.get(), name.c_str(), AT_EMPTY_PATH) == 0 ||
                          ::linkat(AT_FDCWD, self.c_str(), place.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0
                    : ::renameat(place.get(), hidden.c_str(), place.get(), name.c_str()) == 0;
        if (!placed) raiseError(fileErrorNumber(errno, FileStep::Create, plainError, FolderOnPath::Exists));
    } catch (const ZelError&) {
        if (!unnamed) ::unlinkat(place.get(), hidden.c_str(), 0);
        throw;
    }
    ::fsync(place.get());
}

struct SaveNumber {
    long pid;
    unsigned serial;
};

// saving-PID-N.record.
std::optional<SaveNumber> recordNumber(const char* name)
{
    SaveNumber number{};
    int end = 0;
    if (std::sscanf(name, "saving-%ld-%u.record%n", &number.pid, &number.serial, &end) != 2 || name[end] != '\0' ||
        number.pid <= 0)
        return std::nullopt;
    return number;
}

// .saving-PID-N.record.tmp or .saving-PID-N-NAME.tmp.
std::optional<SaveNumber> hiddenNumber(const std::string& name)
{
    SaveNumber number{};
    int end = 0;
    if (!name.ends_with(".tmp") ||
        std::sscanf(name.c_str(), ".saving-%ld-%u%n", &number.pid, &number.serial, &end) != 2 || number.pid <= 0 ||
        (name[end] != '.' && name[end] != '-'))
        return std::nullopt;
    return number;
}

std::string copyPrefix(SaveNumber number)
{
    return "saving-" + std::to_string(number.pid) + "-" + std::to_string(number.serial) + "-";
}

// A save of this number is no longer under way: its program has ended (this program has none
// under way while it looks).
bool saveEnded(SaveNumber number)
{
    return number.pid == ::getpid() || (::kill(static_cast<pid_t>(number.pid), 0) != 0 && errno == ESRCH);
}

std::optional<std::string> readWhole(const std::string& path)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > longestRecord)
        return std::nullopt;
    std::string bytes;
    std::array<char, 65536> buffer;
    for (ssize_t got; (got = ::read(file.get(), buffer.data(), buffer.size())) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

// Whether `now` is what an in-place write of `fresh` over `old` leaves when it stops part-way:
// the first bytes new, the rest old, the length the old one's or that of the new bytes written.
bool partWritten(std::string_view now, std::string_view old, std::string_view fresh)
{
    std::size_t newAtStart = 0;
    while (newAtStart < now.size() && newAtStart < fresh.size() && now[newAtStart] == fresh[newAtStart]) ++newAtStart;
    if (now.size() > old.size()) return newAtStart == now.size();
    if (now.size() < old.size()) return false;
    std::size_t oldFrom = now.size();
    while (oldFrom > 0 && now[oldFrom - 1] == old[oldFrom - 1]) --oldFrom;
    return oldFrom <= newAtStart;
}

bool putBack(const std::string& target, const std::string& old)
{
    const Descriptor file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    return file.get() >= 0 && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
           putBytesBack(file.get(), old.data(), old.size());
}

void settleOne(const std::string& folder, const std::string& recordName, SaveNumber number,
               const std::vector<std::string>& names, std::ostream& told)
{
    const std::string recordPath = folder + "/" + recordName;
    const std::optional<std::string> record = readWhole(recordPath);
    const std::size_t end = record ? record->find('\0') : std::string::npos;
    std::string copyName;
    for (const std::string& name : names) {
        if (name.starts_with(copyPrefix(number))) copyName = name;
    }
    // Without its copy, a record is of a write that never began.
    if (copyName.empty() || end == std::string::npos) {
        if (copyName.empty()) ::unlink(recordPath.c_str());
        return;
    }
    const std::string target = record->substr(0, end);
    const std::string_view fresh = std::string_view(*record).substr(end + 1);
    const std::string copyPath = folder + "/" + copyName;
    const std::optional<std::string> old = readWhole(copyPath);
    if (!old) return;
    const std::optional<std::string> now = readWhole(target);
    bool copyGoes = false;
    if (!now) {
        told << "zel: " << target << " is gone since a save of it was cut short; its earlier bytes stay in " << copyPath
             << "\n";
    } else if (*now == fresh || *now == *old) {
        told << "zel: " << target << " is whole (" << (*now == fresh ? "saved" : "not yet written")
             << ") though its save was cut short; the kept copy " << copyPath << " is removed\n";
        copyGoes = true;
    } else if (!partWritten(*now, *old, fresh)) {
        told << "zel: " << target << " changed after a save of it was cut short; its earlier bytes stay in " << copyPath
             << "\n";
    } else if (putBack(target, *old)) {
        told << "zel: " << target << " was left part-written by a save cut short; its earlier bytes are back from "
             << copyPath << "\n";
        copyGoes = true;
    } else {
        told << "zel: " << target << " was left part-written by a save cut short and cannot be mended; its earlier "
             << "bytes stay in " << copyPath << "\n";
        return;
    }
    if (copyGoes) ::unlink(copyPath.c_str());
    ::unlink(recordPath.c_str());
}

}  // namespace

std::string stateFolder()
{
    std::string folder = stateFolderPath();
    if (folder.empty()) raiseError(75);
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
            raiseError(fileErrorNumber(errno, FileStep::Create, plainError, FolderOnPath::Exists));
    }
    return folder;
}

KeptCopy::KeptCopy(const std::string& target) : target_(target), folder_(stateFolder())
{
    // Going back would give again the name of a copy that a failure of this process left.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: names copies a failure may leave
    static unsigned serial = 0;
    const std::string number = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    recordName_ = "saving-" + number + ".record";
    copyName_ = "saving-" + number + "-" + target.substr(target.rfind('/') + 1);
    if (folder_.size() + copyName_.size() + 2 >= PATH_MAX || copyName_.size() > NAME_MAX) raiseError(64);
    recordPath_ = folder_ + "/" + recordName_;
    copyPath_ = folder_ + "/" + copyName_;
}

void KeptCopy::write(std::string_view old, std::span<const std::string_view> pieces)
{
    std::vector<std::string_view> record{target_, std::string_view("\0", 1)};
    record.insert(record.end(), pieces.begin(), pieces.end());
    writeWholeNew(folder_, recordName_, record);
    const std::string_view oldPieces[] = {old};
    writeWholeNew(folder_, copyName_, oldPieces);
}

KeptCopy::~KeptCopy()
{
    if (!kept_) remove();
}

void KeptCopy::remove()
{
    ::unlink(copyPath_.c_str());
    ::unlink(recordPath_.c_str());
    kept_ = true;
}

void KeptCopy::keep() { kept_ = true; }

void settleInterruptedSaves(std::ostream& told)
{
    const std::string folder = stateFolderPath();
    DIR* entries = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!entries) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& name : names) {
        if (const std::optional<SaveNumber> number = recordNumber(name.c_str()); number && saveEnded(*number))
            settleOne(folder, name, *number, names, told);
        // A hidden name is a record or copy that a kill cut short before it took its name.
        if (const std::optional<SaveNumber> number = hiddenNumber(name); number && saveEnded(*number))
            ::unlink((folder + "/" + name).c_str());
    }
}

bool putBytesBack(int target, const char* bytes, std::size_t length)
{
    for (std::size_t done = 0; done < length;) {
        const ssize_t put = ::pwrite(target, bytes + done, length - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return ::ftruncate(target, static_cast<off_t>(length)) == 0 && ::fsync(target) == 0;
}
