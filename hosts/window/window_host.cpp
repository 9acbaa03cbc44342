#include "hosts/window/window_host.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <thread>

#include "hosts/pause_lengths.h"
#include "hosts/picture_keeper.h"
#include "hosts/pointer.h"
#include "hosts/screen/frame_painter.h"
#include "hosts/screen/screen_layout.h"
#include "hosts/screen/status_band.h"
#include "hosts/script_player.h"
#include "hosts/tone_log.h"
#include "hosts/tone_synth.h"
#include "hosts/touch_pointer.h"
#include "hosts/window/key_map.h"
#include "hosts/window/quit_question.h"
#include "hosts/window/window_touch.h"
#include "hosts/window/x_errors.h"
#include "hosts/window/x_properties.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto frameInterval = std::chrono::microseconds(16'667);
// Waiting for input: a frame at most while the screen keeps changing; once it has been still for
// a while, longer (any event still wakes the wait at once).
constexpr int busyWaitLimitMs = 17;
constexpr int quietWaitLimitMs = 1000;
constexpr auto stillBeforeQuiet = 250ms;
// The sound device closes when no tone has sounded for this long, and opens again for the next.
constexpr auto speakerRestAfter = 2s;
// At the end the last entry plays out, ramp and all, unless it would take longer than this.
constexpr auto playOutLimit = 3s;

// Until the title ends, when an earlier run left a picture unsaved.
constexpr std::string_view leftUnsavedNotice = "ZEL \u2014 a picture from an earlier run was not saved: R recovers it";

// The letterbox around the picture: dark grey, so that the picture's black edge shows.
constexpr Uint8 letterboxGrey = 0x30;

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
    return static_cast<int>(std::clamp<long long>(left, 0, busyWaitLimitMs));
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
    void consoleLine(std::string_view text) override { writeStandardOutputLine(text); }
    void pauseSteps(PauseKind kind, int steps) override;
    void showStatus(std::string_view text) override;
    void showKeyWait(KeyWait wait) override;
    std::string takeDroppedFile() override;
    void pictureWhole(const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureWhole(picture, keeperTime());
    }
    void pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture) override
    {
        if (keeper_) keeper_->pictureStored(name, how, picture);
    }
    std::optional<std::string> recoveredPictureName(std::string_view path) override
    {
        return keeper_ ? keeper_->recoveredName(path) : std::nullopt;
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
    // The audio device is open only while there is something to sound: idle, it costs nothing.
    bool openSpeaker();
    void wakeSpeaker();
    void restSpeakerWhenSilent();
    // The last entry taken and its ramp reach the device before it closes.
    void playOut();

    // Events: takes what waits, or waits up to timeoutMs for the first one when asked to.
    void takeEvents(int timeoutMs = 0);
    void handle(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void moveToWindowPoint(int windowX, int windowY);
    void askToQuit();
    [[noreturn]] void windowDestroyed();
    UnsavedPicture unsavedPicture() const { return keeper_ ? UnsavedPicture::KeptForRecovery : UnsavedPicture::Lost; }
    void answerQuestion(QuitAnswer answer);
    void handleQuestion(const SDL_Event& event);
    // The rest of the key or click that answered the question: its repeats, its text and its
    // release, which the program never sees.
    bool restOfAnswer(const SDL_Event& event);
    void toggleFullScreen();
    // R while the notice of a picture left unsaved shows: the picture is dropped on the program,
    // which loads it after the title as it loads any dropped file, and the keeper takes it over
    // as with zel --recover. The key goes on to the program and ends the title.
    void recoverLeftPicture();
    void setShownStatus(std::string_view text);
    // The pointer's press latch: a press between two polls is kept for the second, but not one made
    // while the program waits for a key or pauses.
    void closeLatch();
    // The output size the window really has, and the layout of the screen in it.
    bool outputSize(int& width, int& height);
    // Without a title bar (full screen, or no window manager) the status shows in a band below the
    // picture.
    StatusPlace statusPlace() const;
    OutputRect pictureLayout(int width, int height) const { return layOutOutput(width, height, statusPlace()).picture; }

    // Showing the screen: when it changed, at most once a frame. Returns when a pending change
    // may be shown (Clock::time_point{} when none is pending).
    Clock::time_point presentIfChanged();
    void present();
    // A read that found nothing new waits for input, or for the next frame with a change to show.
    void idleWait();
    int waitLimitMs() const;
    // What the window shows: display memory, with the quit question over it while it is asked.
    const DisplayMemory* shownSource();
    // With a script: the read after one that took an event waits for the next frame.
    void paceScript();

    std::optional<ScriptPlayer> player_;
    ToneLog toneLog_;
    std::optional<PictureKeeper> keeper_;
    Clock::time_point started_ = Clock::now();
    // A display that goes away ends the run, with the picture kept first.
    XErrorWatch xErrors_{[this] {
        if (keeper_) keeper_->keepNow();
    }};
    SDL_Window* window_ = nullptr;
    bool soundAvailable_ = false;
    SDL_AudioDeviceID audio_ = 0;  // 0 while the speaker rests
    std::optional<ToneSynth> synth_;
    Clock::time_point speakerWoken_{};
    ToneSource* toneSource_ = nullptr;
    GlyphOf glyphOf_ = nullptr;

    const DisplayMemory* memory_ = nullptr;
    DisplayMemory shown_{};
    DisplayMemory composed_{};  // display memory with the question over it
    bool wholeWindowStale_ = true;
    Clock::time_point lastPresent_{};
    Clock::time_point lastActivity_{};  // the latest input or change of the screen
    OutputRect layout_;
    std::optional<FramePainter> painter_;
    SDL_Surface* shadow_ = nullptr;  // when the window's pixels are not 32-bit

    Pointer pointer_;
    TouchPointer touch_;
    std::deque<std::string> keys_;
    int pressedSincePoll_ = 0;         // buttons that went down since the last poll
    bool latchOpen_ = false;           // the program polls: presses are kept for its next poll
    int keyReadsSincePoll_ = 0;        // two in a row are a key wait
    bool toggleHeld_ = false;          // a button has stayed down since the end of the latest toggle pause
    Clock::time_point toggleEnded_{};  // when the latest toggle pause ended
    bool inputArrived_ = true;         // since the last poll: the first poll never waits
    SDL_Rect windowed_{};              // where the window was before full screen
    XWindowManager windowManager_ = XWindowManager::Absent;
    std::optional<QuitAnswer> question_;     // the highlighted answer while the quit question shows
    std::optional<SDL_Scancode> answerKey_;  // the key that answered, until it goes up
    Uint8 answerButton_ = 0;                 // the button that answered, until it goes up
    std::deque<std::string> droppedFiles_;
    std::optional<LeftPicture> leftUnsaved_;  // offered for R until the title ends
    std::string status_;                      // as shown
    std::string programStatus_;               // as the program gave it last
    std::uint64_t scriptEventsTaken_ = 0;
    bool scriptPaceDue_ = false;
    Clock::time_point nextScriptStep_{};
};

WindowHost::WindowHost(std::optional<Script> script, const HostOptions& options)
    : toneLog_(options.toneLogPath), glyphOf_(options.glyphOf), leftUnsaved_(options.leftUnsaved),
      status_(leftUnsaved_ && !options.recoveryFolder.empty() ? std::string(leftUnsavedNotice) : "ZEL")
{
    if (script) player_.emplace(std::move(*script));
    if (!options.recoveryFolder.empty()) {
        keeper_.emplace(options.recoveryFolder, options.recovering);
        catchEndSignals();
    }
    // SDL hands the title bar's UTF-8 text to X in the encoding of the locale's character type,
    // and drops a text it cannot convert: the character type is taken from the environment, or
    // C.UTF-8 where that is not UTF-8.
    if (!std::setlocale(LC_CTYPE, "") || std::string_view(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Without a runtime folder no Wayland compositor can be reached, and trying prints a complaint.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
    // Only video and events: with a joystick or sensor subsystem the event wait spins.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = SDL_getenv("DISPLAY");
        const std::string reason = SDL_GetError();
        throw HostUnavailable(noWindow((display ? std::string("no display at ") + display : std::string("no display")) +
                                       (reason.empty() ? "" : ": " + reason)));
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
    playOut();
    if (audio_) SDL_CloseAudioDevice(audio_);
    if (shadow_) SDL_FreeSurface(shadow_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowHost::openWindow()
{
    OutputSize size{640, 480};
    SDL_Rect display, usable;
    if (SDL_GetDisplayBounds(0, &display) == 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0)
        size = firstWindowSize({display.w, display.h}, {usable.w, usable.h});
    window_ = SDL_CreateWindow(status_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) throw HostUnavailable(noWindow(SDL_GetError()));
    setStandardWindowName(window_, status_);
    windowManager_ = windowManagerOf(window_);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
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
    soundAvailable_ = true;
    if (!openSpeaker()) {
        std::cerr << "zel: no sound (" << SDL_GetError() << ")" << std::endl;
        soundAvailable_ = false;
        return;
    }
    speakerWoken_ = Clock::now();
}

bool WindowHost::openSpeaker()
{
    SDL_AudioSpec wanted{}, obtained{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = &WindowHost::audioCallback;
    wanted.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio_) return false;
    synth_.emplace(obtained.freq);
    if (toneSource_) synth_->attach(*toneSource_);
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void WindowHost::wakeSpeaker()
{
    speakerWoken_ = Clock::now();
    if (audio_ || !soundAvailable_) return;
    // A device that cannot open again leaves the queue to the clock that needs none.
    if (!openSpeaker()) {
        soundAvailable_ = false;
        synth_.reset();
    }
}

void WindowHost::restSpeakerWhenSilent()
{
    if (!audio_ || !synth_->silent() || Clock::now() - speakerWoken_ < speakerRestAfter) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

void WindowHost::playOut()
{
    if (!audio_) return;
    const Clock::time_point limit = Clock::now() + playOutLimit;
    while (!synth_->silent() && Clock::now() < limit) std::this_thread::sleep_for(1ms);
    // The fill that ended in silence is on its way to the device once the next one has begun.
    const std::uint64_t empty = synth_->emptyTakes();
    while (synth_->emptyTakes() == empty && Clock::now() < limit) std::this_thread::sleep_for(1ms);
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
    // The black screen of the mode switch takes no frame's turn: the title drawn next shows at once.
    lastPresent_ = {};
}

void WindowHost::leaveGraphics()
{
    if (keeper_) keeper_->finishRun();
    memory_ = nullptr;
    wholeWindowStale_ = true;
    present();
}

// The notice of a picture left unsaved stays over the program's status until the title's wait
// for a key ends; the program's status shows from then on.
void WindowHost::showStatus(std::string_view text)
{
    programStatus_ = text;
    if (leftUnsaved_ && keeper_) return;
    setShownStatus(text);
}

void WindowHost::showKeyWait(KeyWait wait)
{
    touch_.setKeyWait(wait);
    if (wait != KeyWait::Meaningful || !leftUnsaved_) return;
    leftUnsaved_.reset();
    setShownStatus(programStatus_);
}

void WindowHost::setShownStatus(std::string_view text)
{
    if (text == status_) return;
    status_ = text;
    SDL_SetWindowTitle(window_, status_.c_str());
    setStandardWindowName(window_, status_);
    if (statusPlace() == StatusPlace::Band) wholeWindowStale_ = true;
}

std::string WindowHost::takeDroppedFile()
{
    if (droppedFiles_.empty()) return {};
    std::string path = std::move(droppedFiles_.front());
    droppedFiles_.pop_front();
    return path;
}

void WindowHost::takeEvents(int timeoutMs)
{
    SDL_Event event;
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&event, timeoutMs)) handle(event);
    while (SDL_PollEvent(&event)) handle(event);
    touch_.pass(SDL_GetTicks(), keys_);
}

bool WindowHost::restOfAnswer(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: return answerKey_.has_value();
    case SDL_KEYDOWN: return answerKey_ == event.key.keysym.scancode;
    case SDL_KEYUP:
        if (answerKey_ != event.key.keysym.scancode) return false;
        answerKey_.reset();
        return true;
    case SDL_MOUSEBUTTONUP:
        if (answerButton_ != event.button.button) return false;
        answerButton_ = 0;
        return true;
    default: return false;
    }
}

void WindowHost::handle(const SDL_Event& event)
{
    if (event.type == SDL_SYSWMEVENT) {
        if (destroysWindow(event.syswm, window_)) windowDestroyed();
        return;
    }
    if (restOfAnswer(event)) return;
    if (question_) {
        handleQuestion(event);
        return;
    }
    if (!player_ && takeWindowTouch(event, window_, statusPlace(), touch_)) {
        inputArrived_ = true;
        lastActivity_ = Clock::now();
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT: handleWindowEvent(event.window); return;
    case SDL_MOUSEMOTION: moveToWindowPoint(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        moveToWindowPoint(event.button.x, event.button.y);
        if (player_) break;
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            pointer_.press(buttonBit(event.button.button));
            if (latchOpen_) pressedSincePoll_ |= buttonBit(event.button.button);
        } else {
            pointer_.release(buttonBit(event.button.button));
            toggleHeld_ = false;
        }
        break;
    case SDL_KEYDOWN: {
        if (event.key.keysym.sym == SDLK_r && !(event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT))) recoverLeftPicture();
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
    case SDL_DROPFILE:
        if (event.drop.file) {
            if (!player_) droppedFiles_.emplace_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    default: return;
    }
    inputArrived_ = true;
    lastActivity_ = Clock::now();
}

// While the question shows, every input is its own: nothing reaches the program, and only a
// release changes the pointer (so that no button stays held by a release the program missed).
void WindowHost::handleQuestion(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        // A second close while the question shows leaves it as it is.
        if (event.window.event != SDL_WINDOWEVENT_CLOSE) handleWindowEvent(event.window);
        return;
    case SDL_MOUSEBUTTONDOWN: {
        if (event.button.button != SDL_BUTTON_LEFT) return;
        int width = 0, height = 0;
        if (!outputSize(width, height)) return;
        int windowWidth = 1, windowHeight = 1;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        const OutputRect layout = pictureLayout(width, height);
        const int x = screenColumnAt(
            layout, static_cast<int>(static_cast<long long>(event.button.x) * width / std::max(1, windowWidth)));
        const int y = screenRowAt(
            layout, static_cast<int>(static_cast<long long>(event.button.y) * height / std::max(1, windowHeight)));
        if (const std::optional<QuitAnswer> answer = quitAnswerAt(x, y)) {
            answerButton_ = event.button.button;
            answerQuestion(*answer);
        }
        return;
    }
    case SDL_MOUSEBUTTONUP: pointer_.release(buttonBit(event.button.button)); return;
    case SDL_KEYDOWN:
        if (event.key.repeat) return;
        answerKey_ = event.key.keysym.scancode;
        switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_n: answerQuestion(QuitAnswer::No); return;
        case SDLK_y: answerQuestion(QuitAnswer::Yes); return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: answerQuestion(*question_); return;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_TAB: question_ = *question_ == QuitAnswer::Yes ? QuitAnswer::No : QuitAnswer::Yes; return;
        default: return;
        }
    default: return;
    }
}

void WindowHost::handleWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: askToQuit(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: windowManager_ = windowManagerOf(window_); [[fallthrough]];
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED: wholeWindowStale_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A release outside the window may never arrive; no button stays held without focus.
        answerKey_.reset();
        answerButton_ = 0;
        if (!player_ && pointer_.state().buttons) {
            pointer_.setButtons(0);
            toggleHeld_ = false;
            inputArrived_ = true;
        }
        break;
    default: break;
    }
}

StatusPlace WindowHost::statusPlace() const
{
    const bool full = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS);
    return full || windowManager_ == XWindowManager::Absent ? StatusPlace::Band : StatusPlace::TitleBar;
}

bool WindowHost::outputSize(int& width, int& height)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return false;
    width = surface->w;
    height = surface->h;
    return true;
}

void WindowHost::moveToWindowPoint(int windowX, int windowY)
{
    if (player_) return;
    int windowWidth = 1, windowHeight = 1, width = 0, height = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (!outputSize(width, height) || windowWidth <= 0 || windowHeight <= 0) return;
    const OutputRect layout = pictureLayout(width, height);
    const int outputX = static_cast<int>(static_cast<long long>(windowX) * width / windowWidth);
    const int outputY = static_cast<int>(static_cast<long long>(windowY) * height / windowHeight);
    pointer_.moveTo(screenColumnAt(layout, outputX), screenRowAt(layout, outputY));
}

// A picture that equals the one last loaded or saved (or the start) closes at once; a run that
// keeps nothing cannot tell, and asks.
// Another client destroyed the window, with no question asked: nothing shows or reaches the program
// any more, and the run ends as at a hangup, with the picture kept.
void WindowHost::windowDestroyed()
{
    if (keeper_) keeper_->keepNow();
    std::cerr << "zel: the window was destroyed by another program" << std::endl;
    throw ProgramExit{1};
}

void WindowHost::askToQuit()
{
    if (keeper_ && !keeper_->unsaved()) throw ProgramExit{0};
    question_ = QuitAnswer::No;
    SDL_ShowCursor(SDL_ENABLE);
    wholeWindowStale_ = true;
    presentIfChanged();
}

void WindowHost::answerQuestion(QuitAnswer answer)
{
    if (answer == QuitAnswer::Yes) throw ProgramExit{0};
    question_.reset();
    SDL_ShowCursor(SDL_DISABLE);
    wholeWindowStale_ = true;
}

// Full screen: a window manager that makes windows full screen is asked to, since it knows its
// own frame; without one, a borderless window over the whole display, which is the size the X
// server gives it. Either way back to the same place and size.
void WindowHost::toggleFullScreen()
{
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window_, 0);
    } else if (flags & SDL_WINDOW_BORDERLESS) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    } else if ((windowManager_ = windowManagerOf(window_)) == XWindowManager::MakesFullScreen) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_RaiseWindow(window_);
    }
    wholeWindowStale_ = true;
}

void WindowHost::recoverLeftPicture()
{
    if (!leftUnsaved_ || !keeper_ || player_) return;
    droppedFiles_.push_back(leftUnsaved_->picture.string());
    keeper_->recoverLater(*std::move(leftUnsaved_));
    leftUnsaved_.reset();
}

void WindowHost::closeLatch()
{
    pressedSincePoll_ = 0;
    latchOpen_ = false;
}

const DisplayMemory* WindowHost::shownSource()
{
    if (!question_) return memory_;
    if (memory_) composed_ = *memory_;
    else composed_.fill(0);
    drawQuitQuestion(composed_, *question_, unsavedPicture(), glyphOf_);
    return &composed_;
}

Clock::time_point WindowHost::presentIfChanged()
{
    const DisplayMemory* source = shownSource();
    const bool changed = source && std::memcmp(source->data(), shown_.data(), shown_.size()) != 0;
    if (!changed && !wholeWindowStale_) return {};
    lastActivity_ = Clock::now();
    const Clock::time_point allowed = lastPresent_ + frameInterval;
    if (Clock::now() < allowed) return allowed;
    present();
    return {};
}

void WindowHost::present()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const DisplayMemory* source = shownSource();
    const OutputLayout output = layOutOutput(surface->w, surface->h, statusPlace());
    const OutputRect layout = output.picture;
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
    if (layout.width() != layout_.width() || layout.height() != layout_.height()) wholeWindowStale_ = true;
    // Only the rows and columns that changed since the last showing go to the window.
    ScreenRect area{0, 0, screenWidth - 1, screenHeight - 1};
    if (!wholeWindowStale_) {
        const std::optional<ScreenRect> changed = source ? changedArea(*source, shown_) : std::nullopt;
        if (!changed) return;
        area = *changed;
    }
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (wholeWindowStale_) {
        const Uint32 grey = SDL_MapRGB(target->format, letterboxGrey, letterboxGrey, letterboxGrey);
        SDL_FillRect(target, nullptr, source ? grey : SDL_MapRGB(target->format, 0, 0, 0));
        if (!source) shown_.fill(0);
        if (source)
            paintStatusBand(output, status_, glyphOf_, grey, SDL_MapRGB(target->format, 255, 255, 255),
                            static_cast<std::uint32_t*>(target->pixels), target->pitch / 4);
    }
    if (source) {
        painter_->paint(*source, layout, static_cast<std::uint32_t*>(target->pixels), target->pitch / 4, area.top,
                        area.bottom);
        shown_ = *source;
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    const OutputRect sent =
        wholeWindowStale_ ? OutputRect{0, 0, surface->w - 1, surface->h - 1} : outputAreaOf(layout, area);
    SDL_Rect rect{sent.left, sent.top, sent.width(), sent.height()};
    if (!direct) {
        SDL_Rect onWindow = rect;
        SDL_BlitSurface(shadow_, &rect, surface, &onWindow);
    }
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    layout_ = layout;
    wholeWindowStale_ = false;
    lastPresent_ = Clock::now();
}

int WindowHost::waitLimitMs() const
{
    if (const std::optional<double> due = touch_.msUntilDue(SDL_GetTicks()))
        return std::clamp(static_cast<int>(std::ceil(*due)), 1, busyWaitLimitMs);
    if (Clock::now() - lastActivity_ < stillBeforeQuiet) return busyWaitLimitMs;
    int limit = quietWaitLimitMs;
    // A sounding speaker is looked at again when it may rest.
    if (audio_) {
        const auto untilRest =
            std::chrono::ceil<std::chrono::milliseconds>(speakerWoken_ + speakerRestAfter - Clock::now());
        limit = static_cast<int>(std::clamp<long long>(untilRest.count(), busyWaitLimitMs, limit));
    }
    return limit;
}

void WindowHost::idleWait()
{
    restSpeakerWhenSilent();
    const Clock::time_point pending = presentIfChanged();
    takeEvents(pending == Clock::time_point{} ? waitLimitMs() : std::max(1, millisecondsUntil(pending)));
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
        const Clock::time_point until =
            pending == Clock::time_point{} ? nextScriptStep_ : std::min(pending, nextScriptStep_);
        takeEvents(std::max(1, millisecondsUntil(until)));
    }
    presentIfChanged();
    scriptPaceDue_ = false;
    nextScriptStep_ = Clock::now() + frameInterval;
}

HostMouse WindowHost::readMouse()
{
    keepWhenDue();
    keyReadsSincePoll_ = 0;
    if (player_) {
        paceScript();
        return player_->pollMouse();
    }
    takeEvents();
    if (inputArrived_) presentIfChanged();
    else idleWait();
    // Touch gives the program one pointer step a poll, and the poll after takes the next at once.
    inputArrived_ = touch_.stepForPoll(pointer_);
    HostMouse mouse = pointer_.state();
    // A click quicker than the program's polls is still seen, by the one poll after it.
    mouse.buttons |= pressedSincePoll_;
    pressedSincePoll_ = 0;
    latchOpen_ = true;
    return mouse;
}

std::string WindowHost::readKey()
{
    keepWhenDue();
    if (player_) {
        paceScript();
        return player_->readKey();
    }
    // The second read in a row without a poll between is a key wait: a click then is no click.
    if (++keyReadsSincePoll_ >= 2) closeLatch();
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
    int windowWidth = 1, windowHeight = 1, width = 0, height = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (!outputSize(width, height)) return;
    const OutputRect layout = pictureLayout(width, height);
    const HostMouse at = pointer_.state();
    SDL_WarpMouseInWindow(window_, outputXOf(layout, at.x) * windowWidth / width,
                          outputYOf(layout, at.y) * windowHeight / height);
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
    wakeSpeaker();
    if (!synth_) {
        // No sound device: the queue plays on a clock that takes each entry when asked.
        ToneEntry played{};
        if (toneSource_) toneSource_->takeToneEntry(played);
        return;
    }
    const std::uint64_t taken = synth_->entriesTaken(), empty = synth_->emptyTakes();
    while (synth_->entriesTaken() == taken && synth_->emptyTakes() == empty) {
        keepWhenDue();
        presentIfChanged();
        std::this_thread::sleep_for(1ms);
    }
}

void WindowHost::beep()
{
    wakeSpeaker();
    if (synth_) synth_->requestBeep();
}

void WindowHost::pauseSteps(PauseKind kind, int steps)
{
    keepWhenDue();
    // A press made while the program pauses is not a click for it.
    takeEvents();
    touch_.catchUp(pointer_);
    closeLatch();
    // The toggle pause is a key's auto-repeat: it ends when the button goes up, and while it stays
    // down the next toggle follows sooner, timed from the end of the one before so that the work
    // between two pauses is part of the repeat, not added to it.
    const auto length = steps * pauseStepLength(kind, toggleHeld_);
    Clock::time_point end = Clock::now() + length;
    if (kind == PauseKind::TileToggled && toggleHeld_) end = std::max(Clock::now(), toggleEnded_ + length);
    const bool endsAtRelease = kind == PauseKind::TileToggled && !player_;
    while (Clock::now() < end && !(endsAtRelease && pointer_.state().buttons == 0)) {
        const Clock::time_point pending = presentIfChanged();
        const Clock::time_point until = pending == Clock::time_point{} ? end : std::min(pending, end);
        takeEvents(std::max(1, millisecondsUntil(until)));
        touch_.catchUp(pointer_);
    }
    if (kind == PauseKind::TileToggled) {
        toggleHeld_ = pointer_.state().buttons != 0;
        toggleEnded_ = Clock::now();
    }
    latchOpen_ = true;
}

}  // namespace

std::unique_ptr<Host> makeWindowHost(std::optional<Script> script, const HostOptions& options)
{
    return std::make_unique<WindowHost>(std::move(script), options);
}
