// Saves and keeps killed at random moments, checked after every kill. Three series:
//   atomic    a child process saves a picture over the one in a folder of its own and is sent
//             SIGKILL, SIGTERM, SIGINT or SIGHUP after a random delay. After every kill the file
//             must be the old or the new picture, whole, and after every save that ends nothing
//             else may be left in the folder. (SIGKILL between linking the new file in under a
//             hidden name and renaming it over the old one leaves that name, which the next save
//             removes; those are counted.) Half the saves go to a file with a second hard link,
//             which is written in place after a copy of the old picture is kept; the copy must be
//             gone after a save that ends or is stopped by a signal it can catch.
//   in-place  every save goes to a file with a second hard link and is sent SIGKILL; then the
//             next start settles what it left. The file must then be the old or the new picture
//             whole, and no kept copy may be left; the files the kill left torn are counted.
//   keeps     a child keeps picture after picture in a recovery folder and is sent SIGKILL; then
//             the next start tidies the folder. No hidden scrap may be left, and the picture it
//             offers must be the last one the child finished keeping or the one it was keeping.
// --slow-writes cuts every write of the child into pieces of 512 bytes with a pause before each,
// as a slow disk would, so that kills land in the middle of writes.
//   zel_save_crash [--series atomic|in-place|keeps] [--kills N] [--seed S] [--slow-writes]
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/kept_copies.h"
#include "files/picture_file.h"
#include "hosts/picture_keeper.h"
#include "hosts/recovery_folder.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

volatile bool slowWrites = false;  // in this process, now
bool childrenWriteSlowly = false;  // --slow-writes

}  // namespace

// Every write of the program's code in this process comes here, so that a child can be slowed.
// (The C library's own declaration names its parameters in its reserved style.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t length)
{
    if (slowWrites && length > 0) {
        ::usleep(100);
        length = std::min<std::size_t>(length, 512);
    }
    return ::syscall(SYS_write, descriptor, bytes, length);
}

namespace {

namespace fs = std::filesystem;

// Picture number n: every byte of display memory depends on n, so any mix of two is seen.
DisplayMemory pictureMemory(unsigned n)
{
    DisplayMemory memory{};
    for (int i = 0; i < displayMemoryBytes; ++i)
        memory[i] = static_cast<std::uint8_t>((i * 31 + n * 17 + (i >> 8) * n) & 0xFF);
    return memory;
}

std::string pictureBytes(unsigned n) { return pictureFileOf(pictureMemory(n)); }

void showPicture(unsigned n) { displayMemory() = pictureMemory(n); }

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Options {
    std::string series = "atomic";
    long kills = 200;
    unsigned seed = 1;
};

// Kills at random moments spread over the whole length of what the child does, which the
// children that finish measure.
class KillTimer {
public:
    explicit KillTimer(unsigned seed, int startMicroseconds) : random_(seed), delayMicroseconds_(startMicroseconds) {}
    int nextDelay() { return std::uniform_int_distribution<int>(0, delayMicroseconds_)(random_); }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    void childFinished() { delayMicroseconds_ = std::max(delayMicroseconds_ * 9 / 10, 50); }
    void childKilled() { delayMicroseconds_ = std::min(delayMicroseconds_ * 11 / 10, 200'000); }

private:
    std::mt19937 random_;
    int delayMicroseconds_;
};

// Starts `work` in a child, sends it `signal` after the timer's delay and returns its status.
template <typename Work>
int killedChild(KillTimer& timer, int signal, Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(timer.nextDelay()));
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) timer.childFinished();
    else timer.childKilled();
    return status;
}

void saveOrExit(const std::string& target)
{
    try {
        writePictureFile(target);
    } catch (const ZelError& error) {
        _exit(error.number());
    }
}

int atomicSeries(const Options& options, const std::string& work)
{
    const std::string pictures = work + "/pictures";
    const std::string state = work + "/state";
    fs::create_directory(pictures);
    const std::string target = pictures + "/picture.pic";
    const std::string other = work + "/other-name.pic";

    KillTimer timer(options.seed, 400);
    const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT, SIGHUP};
    long saves = 0, kills = 0, finished = 0, damaged = 0, scrap = 0, sweptScrap = 0, copiesLeft = 0, linksSplit = 0;
    unsigned current = 0;
    writeFileBytes(target, pictureBytes(current));
    std::string awaitingSweep;
    while (kills < options.kills) {
        const bool linked = saves % 2 == 1;
        if (linked && !fs::exists(other)) fs::create_hard_link(target, other);
        if (!linked && fs::exists(other)) fs::remove(other);
        const unsigned next = current + 1;
        ++saves;
        const int status = killedChild(timer, signals[timer.pick(5)], [&] {
            showPicture(next);
            saveOrExit(target);
        });
        if (WIFEXITED(status)) {
            ++finished;
            if (WEXITSTATUS(status) != 0) std::printf("save_crash: a save raised error %d\n", WEXITSTATUS(status));
        } else {
            ++kills;
        }

        const std::string now = readFileBytes(target);
        const bool caught = WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL;
        if (now == pictureBytes(next)) {
            current = next;
        } else if (now != pictureBytes(current)) {
            // After SIGKILL in the middle of an in-place write, the kept copy has the old picture.
            bool copyHoldsOld = false;
            if (fs::exists(state + "/zel")) {
                for (const auto& entry : fs::directory_iterator(state + "/zel")) {
                    if (readFileBytes(entry.path().string()) == pictureBytes(current)) copyHoldsOld = true;
                }
            }
            if (!linked || caught || !copyHoldsOld) {
                ++damaged;
                std::printf("save_crash: save %ld (%s, signal %d) left a damaged picture of %zu bytes\n", saves,
                            linked ? "in place" : "renamed", WIFSIGNALED(status) ? WTERMSIG(status) : 0, now.size());
            }
            writeFileBytes(target, pictureBytes(current));
        }
        if (linked && readFileBytes(other) != readFileBytes(target)) {
            ++linksSplit;
            fs::remove(other);
        }
        const std::vector<std::string> expected{"picture.pic"};
        const std::vector<std::string> left = entriesOf(pictures);
        // A hidden name a SIGKILL left stays until a save gets far enough to remove it.
        const bool sweepDue = left.size() == 2 && left[0].starts_with(".zel-save-");
        if (left != expected && sweepDue && WIFSIGNALED(status)) {
            if (WTERMSIG(status) == SIGKILL && left[0] != awaitingSweep) ++sweptScrap;
            awaitingSweep = left[0];
        } else if (left != expected) {
            ++scrap;
            for (const auto& name : left) {
                if (name == "picture.pic") continue;
                std::printf("save_crash: save %ld (%s, signal %d) left %s\n", saves, linked ? "in place" : "renamed",
                            WIFSIGNALED(status) ? WTERMSIG(status) : 0, name.c_str());
                fs::remove(pictures + "/" + name);
            }
        }
        if (fs::exists(state + "/zel") && !fs::is_empty(state + "/zel")) {
            if (caught || WIFEXITED(status)) ++copiesLeft;
            fs::remove_all(state + "/zel");
        }
    }
    std::printf("save_crash: atomic saves, seed %u, %ld saves, %ld killed, %ld finished, %ld damaged pictures, %ld "
                "with scrap left, %ld with a copy left after a caught signal or an ended save, %ld hard links split, "
                "%ld hidden names left by SIGKILL for the next save to remove\n",
                options.seed, saves, kills, finished, damaged, scrap, copiesLeft, linksSplit, sweptScrap);
    return damaged || scrap || copiesLeft || linksSplit ? 1 : 0;
}

int inPlaceSeries(const Options& options, const std::string& work)
{
    const std::string state = work + "/state/zel";
    const std::string target = work + "/picture.pic";
    const std::string other = work + "/other-name.pic";
    KillTimer timer(options.seed, 400);
    long saves = 0, kills = 0, tornByKill = 0, copiesByKill = 0, mended = 0, damaged = 0, copiesLeft = 0;
    unsigned current = 0;
    writeFileBytes(target, pictureBytes(current));
    fs::create_hard_link(target, other);
    while (kills < options.kills) {
        const unsigned next = current + 1;
        ++saves;
        const int status = killedChild(timer, SIGKILL, [&] {
            showPicture(next);
            slowWrites = childrenWriteSlowly;
            saveOrExit(target);
        });
        if (WIFSIGNALED(status)) ++kills;
        const std::string left = readFileBytes(target);
        if (left != pictureBytes(current) && left != pictureBytes(next)) ++tornByKill;
        if (fs::exists(state) && !fs::is_empty(state)) ++copiesByKill;

        std::ostringstream told;
        settleInterruptedSaves(told);  // as the next start does
        if (told.str().find("part-written") != std::string::npos) ++mended;
        const std::string now = readFileBytes(target);
        if (now == pictureBytes(next)) {
            current = next;
        } else if (now != pictureBytes(current)) {
            ++damaged;
            std::printf("save_crash: save %ld left a damaged picture of %zu bytes after the next start: %s", saves,
                        now.size(), told.str().c_str());
            writeFileBytes(target, pictureBytes(current));
        }
        if (readFileBytes(other) != now) {
            fs::remove(other);
            fs::create_hard_link(target, other);
        }
        if (fs::exists(state) && !fs::is_empty(state)) {
            ++copiesLeft;
            for (const std::string& name : entriesOf(state))
                std::printf("save_crash: save %ld left %s\n", saves, name.c_str());
            fs::remove_all(state);
        }
    }
    std::printf("save_crash: in-place saves%s, seed %u, %ld saves, %ld killed, %ld left torn by the kill, %ld with a "
                "copy left by it, %ld mended at the next start, %ld damaged after the next start, %ld with a copy left "
                "after it\n",
                childrenWriteSlowly ? " with slowed writes" : "", options.seed, saves, kills, tornByKill, copiesByKill,
                mended, damaged, copiesLeft);
    return damaged || copiesLeft ? 1 : 0;
}

// The child keeps picture after picture, telling `progress` the number of each it starts and
// each it finished keeping.
[[noreturn]] void keepPictures(const std::string& folder, unsigned first, int progress)
{
    slowWrites = childrenWriteSlowly;
    PictureKeeper keeper(folder, std::nullopt);
    keeper.pictureWhole(DisplayMemory{}, KeeperTime(0));
    for (unsigned n = first;; ++n) {
        keeper.pictureWhole(pictureMemory(n), KeeperTime(n));
        const unsigned started[2] = {n, 0};
        ::syscall(SYS_write, progress, started, sizeof started);
        keeper.keepNow();
        const unsigned done[2] = {n, 1};
        ::syscall(SYS_write, progress, done, sizeof done);
    }
}

int keepSeries(const Options& options, const std::string& work)
{
    const std::string folder = work + "/kept";
    KillTimer timer(options.seed, 4000);
    long rounds = 0, scrapsByKill = 0, scraps = 0, lost = 0, offeredStarted = 0;
    unsigned next = 1;
    while (rounds < options.kills) {
        ++rounds;
        int progress[2];
        if (pipe(progress) != 0) return 1;
        const unsigned first = next;
        const int status = killedChild(timer, SIGKILL, [&] {
            close(progress[0]);
            keepPictures(folder, first, progress[1]);
        });
        close(progress[1]);
        unsigned started = 0, done = 0;
        for (unsigned note[2]; read(progress[0], note, sizeof note) == static_cast<ssize_t>(sizeof note);)
            (note[1] ? done : started) = note[0];
        close(progress[0]);
        next = std::max(started, first) + 1;
        if (!WIFSIGNALED(status)) continue;

        for (const std::string& name : fs::exists(folder) ? entriesOf(folder) : std::vector<std::string>{})
            if (name.starts_with('.') && name != recoveryMarkerName) ++scrapsByKill;
        // The next start.
        if (const std::string refusal = readyRecoveryFolder(folder, FolderMaking::LeaveMissing); !refusal.empty()) {
            std::printf("save_crash: %s\n", refusal.c_str());
            return 1;
        }
        tidyRecoveryFolder(folder);
        for (const std::string& name : fs::exists(folder) ? entriesOf(folder) : std::vector<std::string>{}) {
            if (!name.starts_with('.') || name == recoveryMarkerName) continue;
            ++scraps;
            std::printf("save_crash: keep round %ld left %s\n", rounds, name.c_str());
        }
        const std::vector<LeftPicture> left =
            fs::exists(folder) ? findLeftPictures(folder) : std::vector<LeftPicture>{};
        const std::string offered = left.empty() ? "" : readFileBytes(left.front().picture);
        if (started != 0 && offered == pictureBytes(started) && started != done) ++offeredStarted;
        if (done != 0 && offered != pictureBytes(done) && offered != pictureBytes(started)) {
            ++lost;
            std::printf("save_crash: keep round %ld offered no picture of %u or %u\n", rounds, done, started);
        }
        fs::remove_all(folder);
    }
    std::printf("save_crash: keeps%s, seed %u, %ld killed, %ld scraps left by the kill, %ld left after the next "
                "start, %ld with drawing lost, %ld offering the picture whose keep the kill cut short\n",
                childrenWriteSlowly ? " with slowed writes" : "", options.seed, rounds, scrapsByKill, scraps, lost,
                offeredStarted);
    return scraps || lost ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--slow-writes") childrenWriteSlowly = true;
        else if (i + 1 >= argc) break;
        else if (option == "--kills") options.kills = std::atol(argv[++i]);
        else if (option == "--seed") options.seed = static_cast<unsigned>(std::atol(argv[++i]));
        else if (option == "--series") options.series = argv[++i];
    }
    TempFolder folder;
    setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
    if (options.series == "in-place") return inPlaceSeries(options, folder.path());
    if (options.series == "keeps") return keepSeries(options, folder.path());
    return atomicSeries(options, folder.path());
}
