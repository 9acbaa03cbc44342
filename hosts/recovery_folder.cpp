#include "hosts/recovery_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view quitStem = "last-quit";
constexpr std::size_t longestId = 40;

constexpr std::size_t pidDigits = 10;
constexpr std::size_t stampDigits = 16;

bool allDigits(std::string_view text, std::size_t mostDigits)
{
    return !text.empty() && text.size() <= mostDigits && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isStem(std::string_view stem)
{
    if (stem == quitStem) return true;
    if (stem.starts_with("left-")) {
        const std::size_t dash = stem.find('-', 5);
        if (dash == std::string_view::npos || !allDigits(stem.substr(5, dash - 5), stampDigits)) return false;
        stem.remove_prefix(dash + 1);
    }
    if (!stem.starts_with("zel-")) return false;
    const std::string_view id = stem.substr(4);
    return !id.empty() && id.size() <= longestId &&
           id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// "STEM.pic" or "STEM.txt" split in two; nullopt for anything else.
std::optional<KeptName> parseVisible(std::string_view name)
{
    if (name.size() < 5) return std::nullopt;
    const std::string_view extension = name.substr(name.size() - 4);
    const std::string_view stem = name.substr(0, name.size() - 4);
    if ((extension != ".pic" && extension != ".txt") || !isStem(stem)) return std::nullopt;
    return KeptName{std::string(stem), std::string(extension), std::nullopt};
}

bool processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string named(const fs::path& folder) { return "the recovery folder " + folder.string(); }

// Why others could change what is kept in the folder; "" when only this user can. A wasm build
// runs as user 0 whoever starts it, and the page's folder lives in the browser: there the
// owner and mode tell nothing.
std::string sharedWithOthers([[maybe_unused]] const fs::path& folder, [[maybe_unused]] const struct stat& status)
{
#ifndef __EMSCRIPTEN__
    if (status.st_uid != ::geteuid())
        return named(folder) + " belongs to another user: pictures are kept only in a folder of your own";
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return named(folder) + " may be written by other users (mode " + mode +
               "): pictures are kept only where you alone can write";
    }
#endif
    return "";
}

std::string writeMarker(const fs::path& folder)
{
    const fs::path marker = folder / recoveryMarkerName;
    const int descriptor = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST) return "";
        return named(folder) + " cannot be marked as ZEL's (" + std::strerror(errno) + ")";
    }
    constexpr std::string_view text = "ZEL keeps unsaved pictures here and touches no other file.\n";
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    return written ? "" : named(folder) + " cannot be marked as ZEL's";
}

std::string makeFolder(const fs::path& folder)
{
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (!failed) fs::permissions(folder, fs::perms::owner_all, failed);
    if (failed) return named(folder) + " cannot be made (" + failed.message() + ")";
    return writeMarker(folder);
}

bool isWholePicture(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    char header[sizeof keptPictureHeader] = {};
    const bool whole = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                       static_cast<std::size_t>(status.st_size) == keptPictureBytes &&
                       ::read(descriptor, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                       std::memcmp(header, keptPictureHeader, sizeof header) == 0;
    ::close(descriptor);
    return whole;
}

bool lockIsFree(const fs::path& about)
{
    const int descriptor = ::open(about.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0;
    ::close(descriptor);
    return free;
}

// A left hidden picture takes its stem's name when nothing newer is there.
bool takesItsName(const fs::path& scrap, const fs::path& target)
{
    std::error_code failed;
    const fs::file_time_type written = fs::last_write_time(scrap, failed);
    if (failed) return false;
    const fs::file_time_type current = fs::last_write_time(target, failed);
    return failed || written >= current;
}

}  // namespace

std::optional<KeptName> parseKeptName(std::string_view name)
{
    if (!name.starts_with('.')) return parseVisible(name);
    // .NAME.PID.tmp
    if (!name.ends_with(".tmp")) return std::nullopt;
    const std::string_view inner = name.substr(1, name.size() - 5);
    const std::size_t dot = inner.rfind('.');
    if (dot == std::string_view::npos || !allDigits(inner.substr(dot + 1), pidDigits)) return std::nullopt;
    std::optional<KeptName> kept = parseVisible(inner.substr(0, dot));
    if (kept) kept->writerPid = std::stol(std::string(inner.substr(dot + 1)));
    return kept;
}

std::string readyRecoveryFolder(const fs::path& folder, FolderMaking making)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) return named(folder) + " cannot be reached (" + std::strerror(errno) + ")";
        return making == FolderMaking::MakeWhenMissing ? makeFolder(folder) : "";
    }
    if (!S_ISDIR(status.st_mode)) return named(folder) + " is not a folder";
    if (std::string shared = sharedWithOthers(folder, status); !shared.empty()) return shared;
    std::error_code failed;
    if (fs::is_regular_file(fs::symlink_status(folder / recoveryMarkerName, failed))) return "";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (name != recoveryMarkerName && !parseKeptName(name))
            return named(folder) + " holds files ZEL did not put there (" + name +
                   " among them): name a new or empty folder";
    }
    if (failed) return named(folder) + " cannot be read (" + failed.message() + ")";
    return writeMarker(folder);
}

void tidyRecoveryFolder(const fs::path& folder)
{
    std::vector<std::pair<std::string, KeptName>> found;
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        std::string name = entry.path().filename().string();
        if (std::optional<KeptName> kept = parseKeptName(name)) found.emplace_back(std::move(name), std::move(*kept));
    }
    for (const auto& [name, kept] : found) {
        const fs::path path = folder / name;
        const fs::path target = folder / (kept.stem + kept.extension);
        std::error_code ignored;
        if (kept.writerPid) {
            if (processRuns(*kept.writerPid)) continue;
            const bool newer = kept.extension == ".pic" && isWholePicture(path) && !stemRuns(folder, kept.stem) &&
                               takesItsName(path, target);
            if (!newer || ::rename(path.c_str(), target.c_str()) != 0) fs::remove(path, ignored);
        } else if (kept.extension == ".txt") {
            if (!fs::exists(folder / (kept.stem + ".pic"), ignored) && lockIsFree(path)) fs::remove(path, ignored);
        }
    }
}

bool stemRuns(const fs::path& folder, const std::string& stem)
{
    const int about = ::open((folder / (stem + ".txt")).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (about < 0) return false;
    const bool running = ::flock(about, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(about);
    return running;
}
