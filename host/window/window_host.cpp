#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/picture_keeper.h"
#include "host/pointer.h"
#include "host/script_player.h"
#include "host/tone_log.h"
#include "host/tone_synth.h"
#include "host/screen/frame_painter.h"
#include "host/window/key_map.h"
#include "host/screen/screen_layout.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto frameInterval = std::chrono::microseconds(16'667);
constexpr auto pauseStep = std::chrono::microseconds(200);
constexpr int waitLimitMs = 17;

int buttonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

std::string noWindow(const std::string& reason)
{
    return "zel: cannot open a window (" + reason + "); to run without one use --headless --script FILE";
}

int millisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, waitLimitMs));
}

class WindowHost final : public Host {
public:
    WindowHost(std::optional<Script> script, const HostOptions& options);
    ~WindowHost() override;

    void enterGraphics(const DisplayMemory& memory) override;
    void leaveGraphics() override;
    HostMouse readMouse() override;
    void setMousePosition(int x, int y) override;
    void setMouseVerticalRange(int minY, int maxY) override;
    std::string readKey() override;
    void attachToneSource(ToneSource& source) override;
    void waitForPlayer() override;
    void toneQueued(const ToneEntry& entry) override
    {
        toneLog_.write(entry);
        wakeSpeaker();
    }
    void beep() override;
    void consoleLine(std::string_view text) override { std::cout << text << std::endl; }
    void pauseSteps(int steps) override;
    void pictureWhole(const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureWhole(picture, keeperTime());
    }
    void pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureStored(name, how, picture);
    }

private:
    KeeperTime keeperTime() const { return std::chrono::duration_cast<KeeperTime>(Clock::now() - started_); }
    // At every call from the program: the picture is kept when due, and a caught SIGTERM or
    // SIGHUP keeps it at once and ends the run.
    void keepWhenDue()
    {
        if (keeper_) keeper_->tick(keeperTime());
    }

    void openWindow();
    void openAudio();
    static void audioCallback(void* host, Uint8* stream, int bytes);
    // The audio device runs only while there is something to sound: idle, it costs nothing.
    void wakeSpeaker();
    void restSpeakerWhenSilent();

    // Events: takes what waits, or waits up to timeoutMs for the first one when asked to.
    void takeEvents(int timeoutMs = 0);
    void handle(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void moveToWindowPoint(int windowX, int windowY);
    void askToQuit();
    void toggleFullScreen();

    // Showing the screen: when it changed, at most once a frame. Returns when a pending change
    // may be shown (Clock::time_point{} when none is pending).
    Clock::time_point presentIfChanged();
    void present();
    // A read that found nothing new waits for input, or for the next frame with a change to show.
    void idleWait();
    // With a script: the read after one that took an event waits for the next frame.
    void paceScript();

    std::optional<ScriptPlayer> player_;
    ToneLog toneLog_;
    std::optional<PictureKeeper> keeper_;
    Clock::time_point started_ = Clock::now();
    SDL_Window* window_ = nullptr;
    SDL_AudioDeviceID audio_ = 0;
    std::optional<ToneSynth> synth_;
    bool speakerRunning_ = false;
    Clock::time_point speakerWoken_{};
    ToneSource* toneSource_ = nullptr;

    const DisplayMemory* memory_ = nullptr;
    DisplayMemory shown_{};
    bool wholeWindowStale_ = true;
    Clock::time_point lastPresent_{};
    ScreenLayout layout_;
    std::optional<FramePainter> painter_;
    SDL_Surface* shadow_ = nullptr;  // when the window's pixels are not 32-bit

    Pointer pointer_;
    std::deque<std::string> keys_;
    int pressedSincePoll_ = 0;  // buttons that went down since the last poll
    bool inputArrived_ = true;  // since the last poll: the first poll never waits
    std::uint64_t scriptEventsTaken_ = 0;
    bool scriptPaceDue_ = false;
    Clock::time_point nextScriptStep_{};
};

WindowHost::WindowHost(std::optional<Script> script, const HostOptions& options) : toneLog_(options.toneLogPath)
{
    if (script) player_.emplace(std::move(*script), [this](std::string_view text) { consoleLine(text); });
    if (!options.recoveryFolder.empty()) {
        keeper_.emplace(options.recoveryFolder, options.recovering);
        catchEndSignals();
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Without a runtime folder no Wayland compositor can be reached, and trying prints a complaint.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
    // Only video and events: with a joystick or sensor subsystem the event wait spins.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = SDL_getenv("DISPLAY");
        throw HostUnavailable(noWindow(display ? std::string("no display at ") + display : "no display"));
    }
    try {
        // Without a display SDL falls back to drivers that show nothing; those only when asked for.
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER"))
            throw HostUnavailable(noWindow("no display"));
        openWindow();
    } catch (...) {
        SDL_Quit();
        throw;
    }
    openAudio();
}

WindowHost::~WindowHost()
{
    if (audio_) SDL_CloseAudioDevice(audio_);
    if (shadow_) SDL_FreeSurface(shadow_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowHost::openWindow()
{
    int width = 1280, height = 960;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int fitHeight = std::min({height, usable.h * 9 / 10, usable.w * 9 / 10 * 3 / 4});
        height = std::max(fitHeight, 200);
        width = height * 4 / 3;
    }
    window_ = SDL_CreateWindow("ZEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) throw HostUnavailable(noWindow(SDL_GetError()));
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
}

void WindowHost::openAudio()
{
    // Without sound card devices only a sound server can play, and probing the cards prints noise.
    std::error_code ignored;
    if (!SDL_getenv("SDL_AUDIODRIVER") && !std::filesystem::exists("/dev/snd", ignored))
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::cerr << "zel: no sound (" << SDL_GetError() << ")" << std::endl;
        return;
    }
    SDL_AudioSpec wanted{}, obtained{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = &WindowHost::audioCallback;
    wanted.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio_) {
        std::cerr << "zel: no sound (" << SDL_GetError() << ")" << std::endl;
        return;
    }
    synth_.emplace(obtained.freq);
}

void WindowHost::wakeSpeaker()
{
    speakerWoken_ = Clock::now();
    if (!audio_ || speakerRunning_) return;
    SDL_PauseAudioDevice(audio_, 0);
    speakerRunning_ = true;
}

void WindowHost::restSpeakerWhenSilent()
{
    if (!speakerRunning_ || !synth_->silent() || Clock::now() - speakerWoken_ < 1s) return;
    SDL_PauseAudioDevice(audio_, 1);
    speakerRunning_ = false;
}

void WindowHost::audioCallback(void* host, Uint8* stream, int bytes)
{
    auto& self = *static_cast<WindowHost*>(host);
    self.synth_->fill(reinterpret_cast<std::int16_t*>(stream), bytes / static_cast<int>(sizeof(std::int16_t)));
}

void WindowHost::enterGraphics(const DisplayMemory& memory)
{
    memory_ = &memory;
    if (player_) player_->showDisplay(memory);
    wholeWindowStale_ = true;
    presentIfChanged();
}

void WindowHost::leaveGraphics()
{
    if (keeper_) keeper_->finishRun();
    memory_ = nullptr;
    wholeWindowStale_ = true;
    present();
}

void WindowHost::takeEvents(int timeoutMs)
{
    SDL_Event event;
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&event, timeoutMs)) handle(event);
    while (SDL_PollEvent(&event)) handle(event);
}

void WindowHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        return;
    case SDL_MOUSEMOTION:
        moveToWindowPoint(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        moveToWindowPoint(event.button.x, event.button.y);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            pointer_.press(buttonBit(event.button.button));
            pressedSincePoll_ |= buttonBit(event.button.button);
        } else {
            pointer_.release(buttonBit(event.button.button));
        }
        break;
    case SDL_KEYDOWN: {
        const MappedKey key = mapKeyDown(event.key.keysym.sym, event.key.keysym.mod);
        if (key.action == KeyAction::ToggleFullScreen) {
            if (!event.key.repeat) toggleFullScreen();
            return;
        }
        if (key.action == KeyAction::Key && !player_) keys_.push_back(key.code);
        break;
    }
    case SDL_TEXTINPUT:
        if (!player_)
            for (const char c : printableKeys(event.text.text)) keys_.emplace_back(1, c);
        break;
    default:
        return;
    }
    inputArrived_ = true;
}

void WindowHost::handleWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        askToQuit();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        wholeWindowStale_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A release outside the window may never arrive; no button stays held without focus.
        if (!player_ && pointer_.state().buttons) {
            pointer_.setButtons(0);
            inputArrived_ = true;
        }
        break;
    default:
        break;
    }
}

void WindowHost::moveToWindowPoint(int windowX, int windowY)
{
    if (player_) return;
    int windowWidth = 1, windowHeight = 1;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || windowWidth <= 0 || windowHeight <= 0) return;
    const ScreenLayout layout = fitScreen(surface->w, surface->h);
    const int outputX = static_cast<int>(static_cast<long long>(windowX) * surface->w / windowWidth);
    const int outputY = static_cast<int>(static_cast<long long>(windowY) * surface->h / windowHeight);
    pointer_.moveTo(screenColumnAt(layout, outputX), screenRowAt(layout, outputY));
}

void WindowHost::askToQuit()
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, window_, "ZEL",
                                 "Quit ZEL? The picture will be lost.", 2, buttons, nullptr};
    int chosen = -1;
    // A box that cannot be shown leaves the close as the user's answer.
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen == 1) throw ProgramExit{0};
    wholeWindowStale_ = true;
}

void WindowHost::toggleFullScreen()
{
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    wholeWindowStale_ = true;
}

Clock::time_point WindowHost::presentIfChanged()
{
    const bool changed = memory_ && std::memcmp(memory_->data(), shown_.data(), shown_.size()) != 0;
    if (!changed && !wholeWindowStale_) return {};
    const Clock::time_point allowed = lastPresent_ + frameInterval;
    if (Clock::now() < allowed) return allowed;
    present();
    return {};
}

void WindowHost::present()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const ScreenLayout layout = fitScreen(surface->w, surface->h);
    const bool direct = surface->format->BytesPerPixel == 4;
    if (!direct && (!shadow_ || shadow_->w != surface->w || shadow_->h != surface->h)) {
        if (shadow_) SDL_FreeSurface(shadow_);
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
        painter_.reset();
        if (!shadow_) return;
    }
    SDL_Surface* target = direct ? surface : shadow_;
    if (!painter_) {
        painter_.emplace(SDL_MapRGB(target->format, 0, 0, 0), SDL_MapRGB(target->format, 255, 255, 255));
        wholeWindowStale_ = true;
    }
    if (layout.width != layout_.width || layout.height != layout_.height) wholeWindowStale_ = true;
    // Only the rows and columns that changed since the last showing go to the window.
    ScreenRect area{0, 0, screenWidth - 1, screenHeight - 1};
    if (!wholeWindowStale_) {
        const std::optional<ScreenRect> changed = memory_ ? changedArea(*memory_, shown_) : std::nullopt;
        if (!changed) return;
        area = *changed;
    }
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (wholeWindowStale_) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (memory_) {
        painter_->paint(*memory_, layout, static_cast<std::uint32_t*>(target->pixels), target->pitch / 4, area.top,
                        area.bottom);
        shown_ = *memory_;
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    const ScreenLayout output = wholeWindowStale_ ? ScreenLayout{0, 0, surface->w, surface->h} : outputAreaOf(layout, area);
    SDL_Rect rect{output.left, output.top, output.width, output.height};
    if (!direct) {
        SDL_Rect onWindow = rect;
        SDL_BlitSurface(shadow_, &rect, surface, &onWindow);
    }
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    layout_ = layout;
    wholeWindowStale_ = false;
    lastPresent_ = Clock::now();
}

void WindowHost::idleWait()
{
    restSpeakerWhenSilent();
    const Clock::time_point pending = presentIfChanged();
    takeEvents(pending == Clock::time_point{} ? waitLimitMs : std::max(1, millisecondsUntil(pending)));
    presentIfChanged();
}

void WindowHost::paceScript()
{
    takeEvents();
    presentIfChanged();
    if (player_->eventsTaken() != scriptEventsTaken_) {
        scriptEventsTaken_ = player_->eventsTaken();
        scriptPaceDue_ = true;
    }
    if (!scriptPaceDue_) return;
    while (Clock::now() < nextScriptStep_) {
        const Clock::time_point pending = presentIfChanged();
        const Clock::time_point until = pending == Clock::time_point{} ? nextScriptStep_ : std::min(pending, nextScriptStep_);
        takeEvents(std::max(1, millisecondsUntil(until)));
    }
    presentIfChanged();
    scriptPaceDue_ = false;
    nextScriptStep_ = Clock::now() + frameInterval;
}

HostMouse WindowHost::readMouse()
{
    keepWhenDue();
    if (player_) {
        paceScript();
        return player_->pollMouse();
    }
    takeEvents();
    if (inputArrived_) presentIfChanged();
    else idleWait();
    inputArrived_ = false;
    HostMouse mouse = pointer_.state();
    // A click quicker than the program's polls is still seen, by the one poll after it.
    mouse.buttons |= pressedSincePoll_;
    pressedSincePoll_ = 0;
    return mouse;
}

std::string WindowHost::readKey()
{
    keepWhenDue();
    if (player_) {
        paceScript();
        return player_->readKey();
    }
    takeEvents();
    if (keys_.empty()) idleWait();
    else presentIfChanged();
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void WindowHost::setMousePosition(int x, int y)
{
    if (player_) {
        player_->setMousePosition(x, y);
        return;
    }
    pointer_.moveTo(x, y);
    if (SDL_GetMouseFocus() != window_) return;
    int windowWidth = 1, windowHeight = 1;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    const ScreenLayout layout = fitScreen(surface->w, surface->h);
    const HostMouse at = pointer_.state();
    SDL_WarpMouseInWindow(window_, outputXOf(layout, at.x) * windowWidth / surface->w,
                          outputYOf(layout, at.y) * windowHeight / surface->h);
}

void WindowHost::setMouseVerticalRange(int minY, int maxY)
{
    if (player_) player_->setMouseVerticalRange(minY, maxY);
    else pointer_.setVerticalRange(minY, maxY);
}

void WindowHost::attachToneSource(ToneSource& source)
{
    toneSource_ = &source;
    if (synth_) synth_->attach(source);
}

void WindowHost::waitForPlayer()
{
    if (!synth_) {
        // No sound device: the queue plays on a clock that takes each entry when asked.
        ToneEntry played{};
        if (toneSource_) toneSource_->takeToneEntry(played);
        return;
    }
    wakeSpeaker();
    const std::uint64_t taken = synth_->entriesTaken(), empty = synth_->emptyTakes();
    while (synth_->entriesTaken() == taken && synth_->emptyTakes() == empty) {
        keepWhenDue();
        presentIfChanged();
        std::this_thread::sleep_for(1ms);
    }
}

void WindowHost::beep()
{
    if (!synth_) return;
    synth_->requestBeep();
    wakeSpeaker();
}

void WindowHost::pauseSteps(int steps)
{
    keepWhenDue();
    const Clock::time_point end = Clock::now() + steps * pauseStep;
    while (true) {
        const Clock::time_point pending = presentIfChanged();
        const Clock::time_point now = Clock::now();
        if (now >= end) return;
        std::this_thread::sleep_until(pending == Clock::time_point{} ? end : std::min(pending, end));
    }
}

}  // namespace

std::unique_ptr<Host> makeWindowHost(std::optional<Script> script, const HostOptions& options)
{
    return std::make_unique<WindowHost>(std::move(script), options);
}
