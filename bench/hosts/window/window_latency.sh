#!/usr/bin/env bash
# Measures the window host's pacing under Xvfb, once without a sound device and once with SDL's
# disk audio driver as the device: the processor time of the idle main loop (all threads, from
# the scheduler's nanosecond counts) and of a tool loop waiting for movement, and the time from
# an injected pointer move to the moved crosshair in the X server's framebuffer; then what waking
# the resting sound device costs the next cue (open to first callback), and the time from starting
# the program to its title in the framebuffer. Needs xvfb, xdotool,
# libx11-dev and libsdl2-dev.
#   bench/hosts/window/window_latency.sh [path/to/zel] [trials]
set -euo pipefail

zel=$(realpath "${1:-build/zel}")
trials=${2:-40}
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
cleanup() {
  [[ -n "${zel_pid:-}" ]] && kill "$zel_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The probe moves the X pointer into the window and spins on the server's framebuffer (a file
# that Xvfb maps) until the pixels around the new position change.
cat >"$work/probe.cpp" <<'PROBE'
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

static unsigned be32(const unsigned char* p) { return unsigned(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int trials = std::atoi(argv[3]);
    int fd = open(argv[2], O_RDONLY);
    struct stat info;
    fstat(fd, &info);
    auto* fb = static_cast<const unsigned char*>(mmap(nullptr, info.st_size, PROT_READ, MAP_SHARED, fd, 0));
    const unsigned headerSize = be32(fb), bytesPerLine = be32(fb + 48), colours = be32(fb + 76);
    const unsigned char* pixels = fb + headerSize + colours * 12;

    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int originX, originY;
    Window child;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &originX, &originY, &child);

    auto region = [&](int x, int y) {
        std::vector<unsigned char> copy;
        for (int row = std::max(0, y - 24); row < std::min(attributes.height, y + 24); ++row)
            copy.insert(copy.end(), pixels + (originY + row) * bytesPerLine + 4 * (originX + std::max(0, x - 24)),
                        pixels + (originY + row) * bytesPerLine + 4 * (originX + std::min(attributes.width, x + 24)));
        return copy;
    };
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        const int x = attributes.width * (trial % 2 ? 3 : 1) / 4 + trial, y = attributes.height / 2 + trial;
        const auto before = region(x, y);
        const auto start = std::chrono::steady_clock::now();
        XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        XFlush(display);
        double microseconds = -1;
        while (true) {
            const double elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (region(x, y) != before) { microseconds = elapsed; break; }
            if (elapsed > 500'000) break;
        }
        if (microseconds >= 0) latencies.push_back(microseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    if (std::getenv("PROBE_ALL")) for (double l : latencies) std::printf("%.0f ", l);
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) { std::puts("no change reached the framebuffer"); return 1; }
    std::printf("move to framebuffer: %zu of %d moves seen; median %.2f ms, 90%% %.2f ms, worst %.2f ms\n",
                latencies.size(), trials, latencies[latencies.size() / 2] / 1000,
                latencies[latencies.size() * 9 / 10] / 1000, latencies.back() / 1000);
}
PROBE
g++ -std=c++20 -O2 "$work/probe.cpp" -o "$work/probe" -lX11

# The time from starting the program to the first white pixel of its title on the black root.
cat >"$work/title.cpp" <<'TITLE'
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

static unsigned be32(const unsigned char* p) { return unsigned(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

int main(int argc, char** argv)
{
    int fd = open(argv[2], O_RDONLY);
    struct stat info;
    fstat(fd, &info);
    auto* fb = static_cast<const unsigned char*>(mmap(nullptr, info.st_size, PROT_READ, MAP_SHARED, fd, 0));
    const unsigned headerSize = be32(fb), colours = be32(fb + 76);
    const auto* pixels = reinterpret_cast<const unsigned*>(fb + headerSize + colours * 12);
    const std::size_t count = (info.st_size - headerSize - colours * 12) / 4;
    std::vector<double> times;
    for (int trial = 0; trial < std::atoi(argv[3]); ++trial) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) { execl(argv[1], argv[1], "--recovery-dir", argv[4], static_cast<char*>(nullptr)); _exit(127); }
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            bool white = false;
            for (std::size_t i = 0; i < count && !white; i += 7) white = (pixels[i] & 0xffffff) == 0xffffff;
            if (white) { times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()); break; }
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) { std::puts("the title never showed"); return 1; }
    std::printf("start to title on screen: median %.1f ms, best %.1f ms (%zu starts)\n", times[times.size() / 2], times[0], times.size());
}
TITLE
g++ -std=c++20 -O2 "$work/title.cpp" -o "$work/title"

cat >"$work/wake.cpp" <<'WAKE'
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

static std::atomic<bool> called{false};
static void fill(void*, Uint8* stream, int bytes) { SDL_memset(stream, 0, bytes); called = true; }

int main()
{
    if (SDL_Init(SDL_INIT_AUDIO) != 0) { std::printf("no audio: %s\n", SDL_GetError()); return 1; }
    std::vector<double> costs;
    for (int trial = 0; trial < 20; ++trial) {
        SDL_AudioSpec wanted{}, obtained{};
        wanted.freq = 48000; wanted.format = AUDIO_S16SYS; wanted.channels = 1; wanted.samples = 512;
        wanted.callback = fill;
        called = false;
        const auto start = std::chrono::steady_clock::now();
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!device) { std::printf("cannot open: %s\n", SDL_GetError()); return 1; }
        SDL_PauseAudioDevice(device, 0);
        while (!called) std::this_thread::sleep_for(std::chrono::microseconds(50));
        costs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        SDL_CloseAudioDevice(device);
    }
    std::sort(costs.begin(), costs.end());
    std::printf("waking the sound device (%s): median %.2f ms, worst %.2f ms\n", SDL_GetCurrentAudioDriver(),
                costs[costs.size() / 2], costs.back());
    SDL_Quit();
}
WAKE
g++ -std=c++20 -O2 "$work/wake.cpp" -o "$work/wake" $(pkg-config --cflags --libs sdl2)

Xvfb "$display" -screen 0 1600x1200x24 -fbdir "$work" -nolisten tcp -br >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do [[ -e "$work/Xvfb_screen0" ]] && xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

cpu_ns() { cat /proc/"$zel_pid"/task/*/schedstat 2>/dev/null | awk '{ total += $1 } END { print total }'; }
cpu_percent() {  # processor time of every thread over $1 seconds, as a percentage of one core
  local before after
  before=$(cpu_ns); sleep "$1"; after=$(cpu_ns)
  awk -v t=$((after - before)) -v s="$1" 'BEGIN { printf "%.3f %%", 100 * t / 1e9 / s }'
}

measure() {  # $1: what the sound device is; the environment names the driver
  "$zel" --recovery-dir "$work/kept" >"$work/zel.log" 2>&1 &
  zel_pid=$!
  window=""
  for _ in $(seq 50); do window=$(xdotool search --class '^zel$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break; sleep 0.1; done
  [[ -n "$window" ]] || { echo "the window did not open"; cat "$work/zel.log"; exit 1; }
  xdotool mousemove --window "$window" 100 100
  sleep 1
  xdotool key space   # dismiss the title; the wipe and its cue follow, then the device rests
  sleep 4
  echo "$1: idle main loop $(cpu_percent 20) of a core"
  "$work/probe" "$window" "$work/Xvfb_screen0" "$trials"
  xdotool mousemove --window "$window" 640 480 mousedown 1   # the box tool drags and waits for movement
  sleep 0.5
  echo "$1: tool loop waiting for movement $(cpu_percent 10) of a core"
  xdotool mouseup 1
  kill "$zel_pid"; wait "$zel_pid" 2>/dev/null || true
  zel_pid=""
}

SDL_AUDIODRIVER=none measure "no sound device"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null measure "sound device (SDL disk driver)"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$work/wake" 2>/dev/null
SDL_AUDIODRIVER=none "$work/title" "$zel" "$work/Xvfb_screen0" 15 "$work/kept" 2>/dev/null
