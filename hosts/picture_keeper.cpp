#include "hosts/picture_keeper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <system_error>

#include "hosts/recovery_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view quitStem = "last-quit";

// What the signal handler needs, which the keeper and OutputMayBlock set and clear as they come
// and go, and the signal the run ends with.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): kept: set and cleared as the run's objects go
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t outputMayBlock = 0;
const PictureKeeper* signalKeeper = nullptr;  // the keeper of the run, the last one made
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void noteEndSignal(int number)
{
    caughtSignal = number;
    if (!outputMayBlock) return;
    if (signalKeeper) signalKeeper->keepFromSignal();
    ::_exit(128 + number);
}

bool writeAllFromSignal(int descriptor, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void writeAll(int descriptor, std::string_view bytes, const fs::path& path)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail("cannot write " + path.string());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

enum class KeepOpen { No, Locked };

// Something at this program's own temporary name can only be a keep of an earlier program of the
// same number that a kill cut short if it is a regular file of this user with no other name; it
// is removed then. Anything else there is not the keeper's and stays as it is.
bool removedOwnScrap(const fs::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_uid != ::geteuid())
        return false;
    return ::unlink(path.c_str()) == 0;
}

// Tries to give a new file a name that nothing has; once more after removing the own scrap there.
template <typename Attempt>
bool tookNewName(const fs::path& temporary, Attempt attempt)
{
    return attempt() || (errno == EEXIST && removedOwnScrap(temporary) && attempt());
}

// Writes `bytes` to a new file in the folder, flushes it to disk and renames it over `name`, so
// that the name always holds a whole file. The new file is written unnamed where the file system
// allows it and given its temporary name only to be renamed, so a kill while it is written leaves
// nothing behind; where it must be named first, the name is a new file (never a link, pipe or
// file someone put there). Locked: the new file is locked before it takes the name and its
// descriptor is returned open; otherwise -1.
int replaceWhole(const fs::path& folder, const std::string& name, std::string_view bytes, KeepOpen keep)
{
    const fs::path target = folder / name;
    const fs::path temporary = folder / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = descriptor >= 0;
    const auto createNamed = [&] {
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        return descriptor >= 0;
    };
    if (!unnamed && !tookNewName(temporary, createNamed)) fail("cannot create " + temporary.string());
    bool named = !unnamed;
    try {
        if (keep == KeepOpen::Locked && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
            fail("cannot lock " + temporary.string());
        writeAll(descriptor, bytes, temporary);
        if (::fsync(descriptor) != 0) fail("cannot flush " + temporary.string());
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        const auto linkNamed = [&] {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (unnamed && !(named = tookNewName(temporary, linkNamed))) fail("cannot name " + temporary.string());
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot rename to " + target.string());
    } catch (...) {
        ::close(descriptor);
        if (named) ::unlink(temporary.c_str());
        throw;
    }
    if (keep == KeepOpen::Locked) return descriptor;
    ::close(descriptor);
    return -1;
}

std::string localTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts));
}

std::string readSmallFile(int descriptor)
{
    std::string text;
    char chunk[512];
    for (ssize_t got; text.size() < 4096 && (got = ::read(descriptor, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

std::string fieldOf(const std::string& about, std::string_view key)
{
    const std::string prefix = std::string(key) + " ";
    for (std::size_t at = 0; at < about.size();) {
        const std::size_t end = std::min(about.find('\n', at), about.size());
        if (about.compare(at, prefix.size(), prefix) == 0)
            return about.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return "";
}

fs::path aboutOf(fs::path picture) { return picture.replace_extension(".txt"); }

// Removes a file and the one beside it; a missing one is no failure.
void removePair(const fs::path& picture)
{
    std::error_code ignored;
    fs::remove(picture, ignored);
    fs::remove(aboutOf(picture), ignored);
}

}  // namespace

fs::path defaultRecoveryFolder()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return fs::path(state) / "zel/recovery";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/state/zel/recovery";
    return {};
}

std::vector<LeftPicture> findLeftPictures(const fs::path& folder)
{
    std::vector<LeftPicture> left;
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        const fs::path& path = entry.path();
        const std::optional<KeptName> kept = parseKeptName(path.filename().string());
        if (!kept || kept->writerPid || kept->extension != ".pic") continue;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        LeftPicture found{path, "", "", entry.last_write_time(ignored)};
        const int about = ::open(aboutOf(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (about >= 0) {
            const bool running = ::flock(about, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            const std::string text = running ? "" : readSmallFile(about);
            ::close(about);
            if (running) continue;
            found.keptAt = fieldOf(text, "kept");
            found.name = fieldOf(text, "name");
        }
        left.push_back(std::move(found));
    }
    std::sort(left.begin(), left.end(),
              [](const LeftPicture& a, const LeftPicture& b) { return a.written > b.written; });
    return left;
}

std::string leftPicturesNotice(const std::vector<LeftPicture>& left)
{
    const LeftPicture& newest = left.front();
    std::string line = "zel: a picture left unsaved by an earlier run is in " + newest.picture.string();
    std::string about;
    if (!newest.keptAt.empty()) about = "kept " + newest.keptAt;
    if (!newest.name.empty())
        about += (about.empty() ? "" : ", ") + std::string("last loaded or saved as ") + newest.name;
    if (!about.empty()) line += " (" + about + ")";
    if (left.size() > 1) line += ", with " + std::to_string(left.size() - 1) + " older beside it";
    return line + "; zel --recover loads it";
}

std::string processKeepStem() { return "zel-" + std::to_string(::getpid()); }

PictureKeeper::PictureKeeper(fs::path folder, std::optional<LeftPicture> recovering, std::string stem)
    : folder_(std::move(folder)), stem_(std::move(stem)), recovering_(std::move(recovering))
{
    armForSignals();
}

PictureKeeper::~PictureKeeper()
{
    if (signalKeeper == this) signalKeeper = nullptr;
    if (!finished_ && unkept()) keep();
    if (aboutLock_ >= 0) ::close(aboutLock_);
}

void PictureKeeper::armForSignals()
{
    pictureText_ = picturePath().string();
    temporaryText_ = (folder_ / ("." + stem_ + ".pic." + std::to_string(::getpid()) + ".tmp")).string();
    signalKeeper = this;
}

void PictureKeeper::keepFromSignal() const
{
    if (!unkept()) return;
    const int descriptor =
        ::open(temporaryText_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    const bool whole =
        writeAllFromSignal(descriptor, keptPictureHeader, sizeof keptPictureHeader) &&
        writeAllFromSignal(descriptor, reinterpret_cast<const char*>(latest_->data()), latest_->size()) &&
        ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!whole || ::rename(temporaryText_.c_str(), pictureText_.c_str()) != 0) ::unlink(temporaryText_.c_str());
}

fs::path PictureKeeper::picturePath() const { return folder_ / (stem_ + ".pic"); }

bool PictureKeeper::unkept() const
{
    return latest_ && *latest_ != *safe_ && (!written_ || *latest_ != *written_) && failedAt_ != changes_;
}

void PictureKeeper::pictureWhole(const DisplayMemory& picture, KeeperTime now)
{
    if (latest_ && *latest_ == picture) return;
    latest_ = picture;
    if (!safe_) safe_ = picture;
    ++changes_;
    lastChange_ = now;
    if (!unkept()) pendingSince_.reset();
    else if (!pendingSince_) pendingSince_ = now;
}

void PictureKeeper::pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture)
{
    if (how == PictureStore::Loaded && recovering_ && name == recovering_->picture.string()) {
        name_ = recovering_->name;
        latest_ = picture;
        if (!safe_) safe_ = DisplayMemory{};
        ++changes_;
        keep();
        return;
    }
    // A picture about to be covered by a load is still unsaved: keep it first.
    if (how == PictureStore::Loaded && unkept()) keep();
    if (how == PictureStore::Saved) removeOwnFiles();
    name_ = std::string(name);
    safe_ = picture;
    latest_ = picture;
    ++changes_;
    pendingSince_.reset();
}

void PictureKeeper::tick(KeeperTime now)
{
    if (const int number = endSignalCaught()) {
        keepNow();
        throw ProgramExit{128 + number};
    }
    if (!unkept()) return;
    if (!pendingSince_) pendingSince_ = now;
    if (now - lastChange_ >= keepAfterQuiet || now - *pendingSince_ >= keepAtLatest) keep();
}

void PictureKeeper::keepNow()
{
    if (unkept()) keep();
}

void PictureKeeper::finishRun()
{
    if (finished_) return;
    keepNow();
    finished_ = true;
    if (!written_) return;
    // The .txt first: until the picture follows, the old last-quit.pic sits beside a locked .txt.
    const fs::path quitPicture = folder_ / (std::string(quitStem) + ".pic");
    if (::rename(aboutOf(picturePath()).c_str(), aboutOf(quitPicture).c_str()) != 0 ||
        ::rename(picturePath().c_str(), quitPicture.c_str()) != 0) {
        noteFailure(
            std::system_error(errno, std::generic_category(), "cannot rename to " + quitPicture.string()).what());
    }
}

void PictureKeeper::keep()
{
    try {
        if (const std::string refusal = readyRecoveryFolder(folder_, FolderMaking::MakeWhenMissing); !refusal.empty())
            throw std::runtime_error(refusal);
        if (!scrapRemoved_) tidyRecoveryFolder(folder_);
        scrapRemoved_ = true;
        writeAbout();
        std::string bytes(keptPictureHeader, sizeof keptPictureHeader);
        bytes.append(reinterpret_cast<const char*>(latest_->data()), latest_->size());
        replaceWhole(folder_, stem_ + ".pic", bytes, KeepOpen::No);
        written_ = latest_;
        pendingSince_.reset();
        failureSaid_ = false;
        if (recovering_) {
            removePair(recovering_->picture);
            recovering_.reset();
        }
    } catch (const std::exception& failure) {
        failedAt_ = changes_;
        noteFailure(failure.what());
    }
}

void PictureKeeper::writeAbout()
{
    std::string text = "kept " + localTime() + "\n";
    if (!name_.empty()) text += "name " + name_ + "\n";
    const int locked = replaceWhole(folder_, stem_ + ".txt", text, KeepOpen::Locked);
    if (aboutLock_ >= 0) ::close(aboutLock_);
    aboutLock_ = locked;
}

void PictureKeeper::removeOwnFiles()
{
    if (!written_ && aboutLock_ < 0) return;
    removePair(picturePath());
    if (aboutLock_ >= 0) ::close(aboutLock_);
    aboutLock_ = -1;
    written_.reset();
}

void PictureKeeper::noteFailure(const std::string& what)
{
    if (failureSaid_) return;
    failureSaid_ = true;
    const OutputMayBlock mayBlock;
    std::cerr << "zel: cannot keep the picture against a crash (" << what << ")" << std::endl;
}

void catchEndSignals()
{
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int endSignalCaught() { return caughtSignal; }

OutputMayBlock::OutputMayBlock()
{
    outputMayBlock = 1;
    // A signal that came just before waits no longer.
    if (caughtSignal) ::raise(caughtSignal);
}

OutputMayBlock::~OutputMayBlock() { outputMayBlock = 0; }

void writeStandardOutputLine(std::string_view text)
{
    const OutputMayBlock mayBlock;
    std::cout << text << std::endl;
}
