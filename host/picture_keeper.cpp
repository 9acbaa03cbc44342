#include "host/picture_keeper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Signature FD, segment B800h, offset 0, length 4000h: the header every saved picture has.
constexpr char pictureHeader[] = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};

constexpr std::string_view quitStem = "last-quit";

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteEndSignal(int number) { caughtSignal = number; }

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

// Writes `bytes` to a new file in the folder, flushes it to disk and renames it over `name`, so
// that the name always holds a whole file. The new file is written unnamed where the file system
// allows it and given its temporary name only to be renamed, so a kill while it is written leaves
// nothing behind. Locked: the new file is locked before it takes the name and its descriptor is
// returned open; otherwise -1.
int replaceWhole(const fs::path& folder, const std::string& name, std::string_view bytes, KeepOpen keep)
{
    const fs::path target = folder / name;
    const fs::path temporary = folder / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = descriptor >= 0;
    if (!unnamed) descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) fail("cannot create " + temporary.string());
    try {
        if (keep == KeepOpen::Locked && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
            fail("cannot lock " + temporary.string());
        writeAll(descriptor, bytes, temporary);
        if (::fsync(descriptor) != 0) fail("cannot flush " + temporary.string());
        if (unnamed) {
            const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
            ::unlink(temporary.c_str());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
                fail("cannot name " + temporary.string());
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot rename to " + target.string());
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
    if (keep == KeepOpen::Locked) return descriptor;
    ::close(descriptor);
    return -1;
}

bool processRuns(const std::string& number)
{
    char* end = nullptr;
    const long pid = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether nobody holds the lock of a .txt (the program that wrote it has ended).
bool lockIsFree(const fs::path& about)
{
    const int descriptor = ::open(about.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0;
    ::close(descriptor);
    return free;
}

// What ended programs may have left besides their pictures: a temporary file of a keep that a
// kill cut short (.NAME.PID.tmp, its program gone), a .txt whose picture never came or went.
void removeScrap(const fs::path& folder)
{
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        std::error_code ignored;
        if (name.front() == '.' && path.extension() == ".tmp") {
            if (!processRuns(path.stem().extension().string().substr(1))) fs::remove(path, ignored);
        } else if (path.extension() == ".txt") {
            if (!fs::exists(fs::path(path).replace_extension(".pic"), ignored) && lockIsFree(path))
                fs::remove(path, ignored);
        }
    }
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
        if (path.extension() != ".pic" || path.filename().string().front() == '.') continue;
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
}

PictureKeeper::~PictureKeeper()
{
    if (!finished_ && pending()) keep();
    if (aboutLock_ >= 0) ::close(aboutLock_);
}

fs::path PictureKeeper::picturePath() const { return folder_ / (stem_ + ".pic"); }

bool PictureKeeper::pending() const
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
    if (!pending()) pendingSince_.reset();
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
    if (how == PictureStore::Loaded && pending()) keep();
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
    if (!pending()) return;
    if (!pendingSince_) pendingSince_ = now;
    if (now - lastChange_ >= keepAfterQuiet || now - *pendingSince_ >= keepAtLatest) keep();
}

void PictureKeeper::keepNow()
{
    if (pending()) keep();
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
        std::error_code failed;
        if (fs::create_directories(folder_, failed)) fs::permissions(folder_, fs::perms::owner_all, failed);
        if (failed) throw std::system_error(failed, "cannot create " + folder_.string());
        if (!scrapRemoved_) removeScrap(folder_);
        scrapRemoved_ = true;
        writeAbout();
        std::string bytes(pictureHeader, sizeof pictureHeader);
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
