// Saves killed at random moments: a child process saves a picture over the one in a folder of
// its own and is sent SIGKILL, SIGTERM, SIGINT or SIGHUP after a random delay. After every kill
// the file must be the old or the new picture, whole, and after every save that ends nothing else
// may be left in the folder. (SIGKILL between linking the new file in under a hidden name and
// renaming it over the old one leaves that name, which the next save removes; those are counted.)
// Half the saves go to a file with a second hard link, which is written in place after a copy of
// the old picture is kept; the copy must be gone after a save that ends or is stopped by a signal
// it can catch, and after SIGKILL the file is whole or the copy holds the old picture.
//   zel_save_crash [--kills N] [--seed S]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "files/picture_file.h"
#include "services/display_memory.h"
#include "services/error.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

// Picture number n: every byte of display memory depends on n, so any mix of two is seen.
std::string pictureBytes(unsigned n)
{
    std::string bytes = pictureHeader;
    for (int i = 0; i < displayMemoryBytes; ++i) bytes += static_cast<char>((i * 31 + n * 17 + (i >> 8) * n) & 0xFF);
    return bytes;
}

void showPicture(unsigned n)
{
    const std::string bytes = pictureBytes(n);
    std::copy(bytes.begin() + 7, bytes.end(), displayMemory().begin());
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Counts {
    long saves = 0;
    long kills = 0;
    long finished = 0;
    long damaged = 0;
    long scrap = 0;
    long sweptScrap = 0;
    long copiesLeft = 0;
    long linksSplit = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    long kills = 200;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--kills") kills = std::atol(argv[i + 1]);
        else if (option == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    TempFolder folder;
    const std::string pictures = folder.file("pictures");
    const std::string state = folder.file("state");
    std::filesystem::create_directory(pictures);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string target = pictures + "/picture.pic";
    const std::string other = folder.file("other-name.pic");

    std::mt19937 random(seed);
    const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT, SIGHUP};
    Counts counts;
    unsigned current = 0;
    writeFileBytes(target, pictureBytes(current));
    int delayMicroseconds = 400;
    std::string awaitingSweep;
    while (counts.kills < kills) {
        const bool linked = counts.saves % 2 == 1;
        if (linked && !std::filesystem::exists(other)) std::filesystem::create_hard_link(target, other);
        if (!linked && std::filesystem::exists(other)) std::filesystem::remove(other);
        const unsigned next = current + 1;
        const pid_t child = fork();
        if (child == 0) {
            showPicture(next);
            try {
                writePictureFile(target);
            } catch (const ZelError& error) {
                _exit(error.number());
            }
            _exit(0);
        }
        ++counts.saves;
        // Delays spread over the whole length of a save, which the finished saves measure.
        const int delay = std::uniform_int_distribution<int>(0, delayMicroseconds)(random);
        const int signal = signals[std::uniform_int_distribution<int>(0, 4)(random)];
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            ++counts.finished;
            if (WEXITSTATUS(status) != 0) std::printf("save_crash: a save raised error %d\n", WEXITSTATUS(status));
            delayMicroseconds = std::max(delayMicroseconds * 9 / 10, 50);
        } else {
            ++counts.kills;
            delayMicroseconds = std::min(delayMicroseconds * 11 / 10, 200'000);
        }

        const std::string now = readFileBytes(target);
        const bool caught = WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL;
        if (now == pictureBytes(next)) {
            current = next;
        } else if (now != pictureBytes(current)) {
            // After SIGKILL in the middle of an in-place write, the kept copy has the old picture.
            bool copyHoldsOld = false;
            if (std::filesystem::exists(state + "/zel")) {
                for (const auto& entry : std::filesystem::directory_iterator(state + "/zel")) {
                    if (readFileBytes(entry.path().string()) == pictureBytes(current)) copyHoldsOld = true;
                }
            }
            if (!linked || caught || !copyHoldsOld) {
                ++counts.damaged;
                std::printf("save_crash: save %ld (%s, signal %d) left a damaged picture of %zu bytes\n", counts.saves,
                            linked ? "in place" : "renamed", WIFSIGNALED(status) ? WTERMSIG(status) : 0, now.size());
            }
            writeFileBytes(target, pictureBytes(current));
        }
        if (linked && readFileBytes(other) != readFileBytes(target)) {
            ++counts.linksSplit;
            std::filesystem::remove(other);
        }
        const std::vector<std::string> expected{"picture.pic"};
        const std::vector<std::string> left = entriesOf(pictures);
        // A hidden name a SIGKILL left stays until a save gets far enough to remove it.
        const bool sweepDue = left.size() == 2 && left[0].starts_with(".zel-save-");
        if (left != expected && sweepDue && WIFSIGNALED(status)) {
            if (WTERMSIG(status) == SIGKILL && left[0] != awaitingSweep) ++counts.sweptScrap;
            awaitingSweep = left[0];
        } else if (left != expected) {
            ++counts.scrap;
            for (const auto& name : left) {
                if (name == "picture.pic") continue;
                std::printf("save_crash: save %ld (%s, signal %d) left %s\n", counts.saves,
                            linked ? "in place" : "renamed", WIFSIGNALED(status) ? WTERMSIG(status) : 0, name.c_str());
                std::filesystem::remove(pictures + "/" + name);
            }
        }
        if (std::filesystem::exists(state + "/zel") && !std::filesystem::is_empty(state + "/zel")) {
            if (caught || WIFEXITED(status)) ++counts.copiesLeft;
            std::filesystem::remove_all(state + "/zel");
        }
    }
    std::printf("save_crash: seed %u, %ld saves, %ld killed, %ld finished, %ld damaged pictures, %ld with scrap "
                "left, %ld with a copy left after a caught signal or an ended save, %ld hard links split, %ld hidden "
                "names left by SIGKILL for the next save to remove\n",
                seed, counts.saves, counts.kills, counts.finished, counts.damaged, counts.scrap, counts.copiesLeft,
                counts.linksSplit, counts.sweptScrap);
    return counts.damaged || counts.scrap || counts.copiesLeft || counts.linksSplit ? 1 : 0;
}
