// Whole-file replacement. The usual way: the new bytes go to an unnamed file in the target's
// folder (a hidden named one where the file system has no unnamed files), which is flushed and
// then linked or renamed over the name, so the name always holds the old or the new file whole.
// Where renaming would change what the old file is, it is written in place over a kept copy.
#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "files/file_paths.h"
#include "files/kept_copies.h"
#include "files/stopping_signals.h"
#include "files/write_redirection.h"

namespace {

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0) close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// What a stopping signal must undo while a replacement runs: a named new file to remove from its
// folder, or the old bytes to put back from the kept copy. Each part is filled in before its flag
// is set and its flag cleared before it is given up, so the handler only sees whole values.
struct PendingUndo {
    volatile sig_atomic_t scrapSet = 0;
    int scrapFolder = -1;
    char scrapName[64] = {};
    volatile sig_atomic_t copySet = 0;
    char copyPath[PATH_MAX] = {};
    char recordPath[PATH_MAX] = {};
    volatile sig_atomic_t restoreSet = 0;
    int restoreTarget = -1;
    const char* restoreBytes = nullptr;
    std::size_t restoreLength = 0;
};
// At rest between replacements.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: each replacement sets and clears it
PendingUndo pending;

void undoPending()
{
    if (pending.scrapSet) unlinkat(pending.scrapFolder, pending.scrapName, 0);
    // Without the old bytes back the copy stays where the user (and the next start) can find it.
    const bool restored =
        !pending.restoreSet || putBytesBack(pending.restoreTarget, pending.restoreBytes, pending.restoreLength);
    if (pending.copySet && restored) {
        unlink(pending.copyPath);
        unlink(pending.recordPath);
    }
    pending.scrapSet = 0;
    pending.restoreSet = 0;
    pending.copySet = 0;
}

// For the length of one replacement a stopping signal undoes what is pending.
class PendingUndoGuard {
public:
    PendingUndoGuard() = default;
    ~PendingUndoGuard()
    {
        pending.scrapSet = 0;
        pending.restoreSet = 0;
        pending.copySet = 0;
    }
    PendingUndoGuard(const PendingUndoGuard&) = delete;
    PendingUndoGuard& operator=(const PendingUndoGuard&) = delete;

private:
    StoppingSignalGuard signals_{undoPending};
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: a DeferredFolderFlushes holds it
std::unique_ptr<std::vector<std::string>> deferredFolders;

void flushFolder(int folder)
{
    if (deferredFolders) return;
    fsync(folder);
}

void deferFolderFlush(const std::string& path)
{
    if (std::find(deferredFolders->begin(), deferredFolders->end(), path) == deferredFolders->end()) {
        deferredFolders->push_back(path);
    }
}

// The file a name stands for: symbolic links followed one by one, also to a name that does not
// exist yet, so that saving through a dangling link creates the file it names.
std::string followLinks(const std::string& name, DeviceNameError deviceError)
{
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::array<char, PATH_MAX> link{};
        const ssize_t length = readlink(path.c_str(), link.data(), link.size() - 1);
        if (length <= 0) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, path));
        const std::string next(link.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderPrefix(path) + next;
    }
    raiseError(76);
}

bool inGroup(gid_t group)
{
    if (getegid() == group) return true;
    std::array<gid_t, 256> groups{};
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(count, 0), group) != groups.begin() + std::max(count, 0);
}

// A new file made by this user can be given the old file's owner and group.
bool ownerCanBeKept(const struct stat& existing)
{
    if (geteuid() == 0) return true;
    return existing.st_uid == geteuid() && inGroup(existing.st_gid);
}

void writeWhole(int descriptor, std::string_view piece)
{
    std::size_t done = 0;
    while (done < piece.size()) {
        const ssize_t written = write(descriptor, piece.data() + done, piece.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0)
            raiseError(
                fileErrorNumber(errno, FileStep::Write, DeviceNameError::IllegalFunctionCall, FolderOnPath::Exists));
        if (written == 0) raiseError(61);
        done += static_cast<std::size_t>(written);
    }
}

void writePieces(int descriptor, std::span<const std::string_view> pieces)
{
    for (const auto piece : pieces) writeWhole(descriptor, piece);
}

void flushFile(int descriptor)
{
    if (fsync(descriptor) != 0)
        raiseError(fileErrorNumber(errno, FileStep::Write, DeviceNameError::IllegalFunctionCall, FolderOnPath::Exists));
}

// Linking an unnamed file by its descriptor needs a privilege; through /proc it does not.
bool linkUnnamedFile(int file, int folder, const char* name)
{
    if (linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    const std::string procPath = "/proc/self/fd/" + std::to_string(file);
    return linkat(AT_FDCWD, procPath.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// The new file in the target's folder: unnamed until it is linked in, or named and hidden where
// the file system has no unnamed files. Removed when the object goes unless it was put in place.
class NewFile {
public:
    NewFile(int folder, const std::string& target, DeviceNameError deviceError)
        : folder_(folder), target_(target), deviceError_(deviceError)
    {
        descriptor_ = Descriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (descriptor_.get() >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            raiseError(fileErrorNumber(errno, FileStep::Create, deviceError, target));
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            nameScrap();
            descriptor_ =
                Descriptor(openat(folder, pending.scrapName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
            if (descriptor_.get() >= 0) return;
            pending.scrapSet = 0;
            if (errno != EEXIST) raiseError(fileErrorNumber(errno, FileStep::Create, deviceError, target));
        }
        raiseError(67);
    }
    ~NewFile() { undoPending(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int descriptor() const { return descriptor_.get(); }
    bool unnamed() const { return !pending.scrapSet; }
    int releaseDescriptor() { return descriptor_.release(); }

    void closeFile()
    {
        if (close(descriptor_.release()) != 0) raiseError(61);
    }

    // A named file is renamed over the target. An unnamed one is linked in under the target's
    // name when nothing has it, else under a hidden name that is then renamed over the target.
    void putInPlace(bool targetExists)
    {
        const std::string last = lastPartOf(target_);
        if (!pending.scrapSet) {
            if (!targetExists && linkUnnamed(last.c_str())) return closeFile();
            nameScrap();
            if (!linkUnnamed(pending.scrapName))
                raiseError(fileErrorNumber(errno, FileStep::Create, deviceError_, target_));
        }
        closeFile();
        if (renameat(folder_, pending.scrapName, folder_, last.c_str()) != 0) {
            raiseError(fileErrorNumber(errno, FileStep::Create, deviceError_, target_));
        }
        pending.scrapSet = 0;
    }

private:
    void nameScrap()
    {
        // Going back would give again a name that a killed save of this process may have left.
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: names files a killed save leaves
        static unsigned serial = 0;
        pending.scrapSet = 0;
        std::snprintf(pending.scrapName, sizeof pending.scrapName, ".zel-save-%ld-%u.tmp", static_cast<long>(getpid()),
                      ++serial);
        pending.scrapFolder = folder_;
        pending.scrapSet = 1;
    }

    bool linkUnnamed(const char* name) { return linkUnnamedFile(descriptor_.get(), folder_, name); }

    int folder_;
    std::string target_;
    DeviceNameError deviceError_;
    Descriptor descriptor_;
};

// The folders (device, inode) that removeScrapOfEndedPrograms has swept in this run.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetFiles
std::vector<std::pair<dev_t, ino_t>> swept;

// A program killed between linking its new file in under a hidden name and renaming it over the
// target leaves that name behind (no call replaces a name with an unnamed file at once). The
// first save of a run into a folder removes such names of programs no longer running.
void removeScrapOfEndedPrograms(int folder)
{
    struct stat status {};
    if (fstat(folder, &status) != 0) return;
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (std::find(swept.begin(), swept.end(), identity) != swept.end()) return;
    swept.push_back(identity);
    const int listing = dup(folder);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        long pid = 0;
        unsigned serial = 0;
        char end = 0;
        if (std::sscanf(entry->d_name, ".zel-save-%ld-%u.tm%c", &pid, &serial, &end) != 3 || end != 'p') continue;
        if (pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

std::string wholeFileOf(int descriptor)
{
    std::string bytes;
    std::array<char, 65536> buffer;
    for (off_t at = 0;;) {
        const ssize_t got = pread(descriptor, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            raiseError(
                fileErrorNumber(errno, FileStep::Read, DeviceNameError::IllegalFunctionCall, FolderOnPath::Exists));
        if (got == 0) return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
}

std::string absolutePath(const std::string& path)
{
    if (path.starts_with('/')) return path;
    std::array<char, PATH_MAX> working{};
    if (!getcwd(working.data(), working.size())) raiseError(64);
    return std::string(working.data()) + "/" + path;
}

// The old file written over with the new bytes; on a failure its old bytes come back.
void writeInPlace(int old, const std::string& target, std::span<const std::string_view> pieces)
{
    settleInterruptedSaves(std::cerr);
    const std::string oldBytes = wholeFileOf(old);
    KeptCopy copy(absolutePath(target));
    std::snprintf(pending.copyPath, sizeof pending.copyPath, "%s", copy.copyPath().c_str());
    std::snprintf(pending.recordPath, sizeof pending.recordPath, "%s", copy.recordPath().c_str());
    pending.copySet = 1;
    try {
        copy.write(oldBytes, pieces);
    } catch (const ZelError&) {
        pending.copySet = 0;
        throw;
    }
    pending.restoreTarget = old;
    pending.restoreBytes = oldBytes.data();
    pending.restoreLength = oldBytes.size();
    pending.restoreSet = 1;
    try {
        if (lseek(old, 0, SEEK_SET) != 0) raiseError(57);
        writePieces(old, pieces);
        off_t total = 0;
        for (const auto piece : pieces) total += static_cast<off_t>(piece.size());
        if (ftruncate(old, total) != 0) raiseError(61);
        flushFile(old);
    } catch (const ZelError&) {
        // Until the old bytes are back, a stopping signal puts them back itself.
        const bool back = putBytesBack(old, oldBytes.data(), oldBytes.size());
        if (!back) pending.copySet = 0;
        pending.restoreSet = 0;
        if (back) copy.remove();
        else copy.keep();
        pending.copySet = 0;
        throw;
    }
    pending.restoreSet = 0;
    copy.remove();
    pending.copySet = 0;
}

}  // namespace

PendingReplacement startReplaceFile(const std::string& name, std::span<const std::string_view> pieces,
                                    DeviceNameError deviceError)
{
    checkFileName(name, deviceError);
    const std::string target = followLinks(writeTargetOf(name), deviceError);

    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, target));
    if (exists) checkKindOfFile(existing.st_mode, deviceError);

    const PendingUndoGuard guard;
    const Descriptor folder(open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, target));

    // The old file stays open until the new one is in place: opening it asks the host whether
    // this user may write it, and the descriptor holds the exclusive lock.
    Descriptor old;
    if (exists) {
        old = Descriptor(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (old.get() < 0 && errno == EACCES)
            old = Descriptor(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (old.get() < 0) raiseError(fileErrorNumber(errno, FileStep::Open, deviceError, target));
        if (flock(old.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) raiseError(70);
    }

    const bool folderWritable = faccessat(folder.get(), ".", W_OK, AT_EACCESS) == 0;
    if (folderWritable) removeScrapOfEndedPrograms(folder.get());
    if (exists && (existing.st_nlink > 1 || !ownerCanBeKept(existing) || !folderWritable)) {
        writeInPlace(old.get(), target, pieces);
        return {};
    }

    NewFile file(folder.get(), target, deviceError);
    writePieces(file.descriptor(), pieces);
    if (deferredFolders) deferFolderFlush(folderOf(target));
    if (!exists && file.unnamed() && deferredFolders) {
        const int folderCopy = dup(folder.get());
        if (folderCopy < 0) raiseError(67);
        return PendingReplacement(folderCopy, file.releaseDescriptor(), lastPartOf(target), target, deviceError);
    }
    if (exists) {
        // The mode comes after the owner, since a change of owner clears the set-id bits.
        [[maybe_unused]] const int ownerKept = fchown(file.descriptor(), existing.st_uid, existing.st_gid);
        if (fchmod(file.descriptor(), existing.st_mode & 07777) != 0) raiseError(75);
    }
    flushFile(file.descriptor());
    file.putInPlace(exists);
    flushFolder(folder.get());
    return {};
}

void replaceFile(const std::string& name, std::span<const std::string_view> pieces, DeviceNameError deviceError)
{
    startReplaceFile(name, pieces, deviceError).finish();
}

PendingReplacement::PendingReplacement(int folder, int file, std::string last, std::string target,
                                       DeviceNameError deviceError)
    : folder_(folder), file_(file), last_(std::move(last)), target_(std::move(target)), deviceError_(deviceError)
{
}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), file_(std::exchange(other.file_, -1)), last_(std::move(other.last_)),
      target_(std::move(other.target_)), deviceError_(other.deviceError_)
{
}

PendingReplacement::~PendingReplacement()
{
    if (file_ >= 0) close(file_);
    if (folder_ >= 0) close(folder_);
}

void PendingReplacement::finish()
{
    if (file_ < 0) return;
    const Descriptor file(std::exchange(file_, -1));
    const Descriptor folder(std::exchange(folder_, -1));
    flushFile(file.get());
    if (!linkUnnamedFile(file.get(), folder.get(), last_.c_str())) {
        raiseError(fileErrorNumber(errno, FileStep::Create, deviceError_, target_));
    }
}

DeferredFolderFlushes::DeferredFolderFlushes() { deferredFolders = std::make_unique<std::vector<std::string>>(); }

DeferredFolderFlushes::~DeferredFolderFlushes()
{
    const auto folders = std::move(deferredFolders);
    for (const std::string& path : *folders) {
        const Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) fsync(folder.get());
    }
}

void forgetSweptFolders() { swept.clear(); }
