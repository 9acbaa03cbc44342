// The browser host: the page (zel-page.js) keeps the canvas, the input events and the sound; this
// side paints the screen into the canvas's pixels, maps the events to the pointer and the keys,
// and yields to the browser (through asyncify) whenever the program waits.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>

#include "hosts/key_names.h"
#include "hosts/pause_lengths.h"
#include "hosts/picture_keeper.h"
#include "hosts/pointer.h"
#include "hosts/screen/frame_painter.h"
#include "hosts/screen/screen_layout.h"
#include "hosts/tone_log.h"
#include "hosts/touch_pointer.h"
#include "hosts/web/web_touch.h"
#include "hosts/window_loader.h"

// The JavaScript bodies keep their own layout.
// clang-format off
EM_JS(int, zelCanvasWidth, (), { return Module.zelPage.canvasWidth(); });
EM_JS(int, zelCanvasHeight, (), { return Module.zelPage.canvasHeight(); });
EM_JS(void, zelShowPixels, (const void* pixels, int width, int height, int x, int y, int w, int h), {
    const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    Module.zelPage.show(image, x, y, w, h);
});
EM_JS(int, zelTakeEvent, (int* fields, char* text, int textBytes), {
    const event = Module.zelPage.takeEvent();
    if (!event) return 0;
    HEAP32[fields >> 2] = event.x || 0;
    HEAP32[(fields >> 2) + 1] = event.y || 0;
    HEAP32[(fields >> 2) + 2] = event.button || 0;
    stringToUTF8(event.text || "", text, textBytes);
    return event.kind;
});
// The page's test hook reads display memory where the program keeps it.
EM_JS(void, zelShowDisplayMemory, (const void* memory, int bytes), {
    Module.zelPage.readDisplayMemory = memory ? function() { return HEAPU8.slice(memory, memory + bytes); } : null;
});
// `idle`: a read found nothing new and the program waits for input (the test hook counts these);
// `shown`: the canvas shows the program's screen, no frame is pending.
EM_ASYNC_JS(void, zelWait, (double milliseconds, int idle, int shown), {
    await Module.zelPage.wait(milliseconds, idle, shown);
});
EM_JS(void, zelSound, (int frequencyHz, int durationTicks), { Module.zelPage.sound(frequencyHz, durationTicks); });
EM_JS(void, zelBeep, (), { Module.zelPage.beep(); });
EM_JS(void, zelProgramEnded, (), { Module.zelPage.programEnded(); });
// The stem of this tab's kept files, written into `stem`: each tab keeps its picture apart.
EM_JS(void, zelKeepStem, (char* stem, int stemBytes), { stringToUTF8(Module.zelStore.keepStem, stem, stemBytes); });
// From here on a flush queues its store and returns at once: the program's end cannot wait.
EM_JS(void, zelEndWaits, (), { Module.zelStore.endWaits(); });
EM_JS(void, zelConsoleLine, (const char* text), { Module.zelPage.consoleLine(UTF8ToString(text)); });
EM_JS(void, zelShowStatus, (const char* text), { Module.zelPage.showStatus(UTF8ToString(text)); });
// The path of the next file dropped on the page, written into `path`; its length, 0 when none waits.
EM_JS(int, zelTakeDroppedFile, (char* path, int pathBytes), {
    const dropped = Module.zelPage.droppedFiles.shift();
    if (!dropped) return 0;
    stringToUTF8(dropped, path, pathBytes);
    return lengthBytesUTF8(dropped);
});
// clang-format on

namespace {

constexpr double frameMs = 1000.0 / 60;
// A poll that finds nothing new waits for input this long at most while a button is held (the
// airbrush sprays by polls), and much longer otherwise: only input or a pending frame wakes it.
constexpr double heldWaitMs = 17;
constexpr double idleWaitMs = 1000;
// Tones are taken from the queue this far ahead of their time, so the sound never runs dry.
constexpr double toneLeadMs = 40;
constexpr double tickMs = 1000.0 * 2048 / 1'193'180;
constexpr std::uint32_t blackPixel = 0xff000000;
constexpr std::uint32_t whitePixel = 0xffffffff;
constexpr std::uint32_t letterboxPixel = 0xff202020;

enum class PageEvent { None, Move, Down, Up, Key, Resize, FocusLost, Dropped, Touch, Tools };

int buttonBit(int domButton)
{
    switch (domButton) {
    case 0: return 1;
    case 2: return 2;
    case 1: return 4;
    default: return 0;
    }
}

class WebHost final : public Host {
public:
    explicit WebHost(const HostOptions& options) : toneLog_(options.toneLogPath), startedMs_(emscripten_get_now())
    {
        std::array<char, 64> stem{};
        zelKeepStem(stem.data(), stem.size());
        if (!options.recoveryFolder.empty()) keeper_.emplace(options.recoveryFolder, options.recovering, stem.data());
    }
    // The program has returned from main, whose status asyncify does not pass on: the page
    // learns of the end from here. The keeper's last keep runs below the standard library's
    // frames, which a wait cannot pass through.
    ~WebHost() override
    {
        zelEndWaits();
        keeper_.reset();
        zelProgramEnded();
    }

    void enterGraphics(const DisplayMemory& memory) override
    {
        memory_ = &memory;
        zelShowDisplayMemory(memory.data(), static_cast<int>(memory.size()));
        // Shown at the next wait: the browser shows nothing before the program yields to it.
        wholeCanvasStale_ = true;
    }
    void leaveGraphics() override
    {
        if (keeper_) keeper_->finishRun();
        memory_ = nullptr;
        zelShowDisplayMemory(nullptr, 0);
        wholeCanvasStale_ = true;
        present();
    }
    HostMouse readMouse() override;
    void setMousePosition(int x, int y) override { pointer_.moveTo(x, y); }
    void setMouseVerticalRange(int minY, int maxY) override { pointer_.setVerticalRange(minY, maxY); }
    std::string readKey() override;
    void attachToneSource(ToneSource& source) override { toneSource_ = &source; }
    void waitForPlayer() override;
    void toneQueued(const ToneEntry& entry) override { toneLog_.write(entry); }
    void beep() override { zelBeep(); }
    void consoleLine(std::string_view text) override
    {
        std::cout << text << std::endl;
        zelConsoleLine(std::string(text).c_str());
    }
    void pauseSteps(PauseKind kind, int steps) override;
    void showStatus(std::string_view text) override;
    void showKeyWait(KeyWait wait) override { touch_.setKeyWait(wait); }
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
    KeeperTime keeperTime() const { return KeeperTime(static_cast<std::int64_t>(emscripten_get_now() - startedMs_)); }
    // The kept picture is written when it is due, at every wait (the page stores the folder).
    void keepWhenDue()
    {
        if (keeper_) keeper_->tick(keeperTime());
    }
    void takeEvents();
    void handle(PageEvent kind, const std::array<int, 3>& fields, const char* text);
    // Takes the entries whose time has come (a little ahead); true when one was taken.
    bool playTones();
    // Showing the screen: when it changed, at most once a frame. Returns how long until a
    // pending change may be shown (0 when none is pending).
    double presentIfChanged();
    void present();
    // Whether the canvas shows the program's screen as it is, no frame pending.
    bool screenShown() const;
    // A read that found nothing new waits for input, a pending frame or the next tone.
    void idleWait();

    ToneLog toneLog_;
    ToneSource* toneSource_ = nullptr;
    double playerFreeAtMs_ = 0;  // when the entry taken last has played out

    const DisplayMemory* memory_ = nullptr;
    DisplayMemory shown_{};
    bool wholeCanvasStale_ = true;
    double lastPresentMs_ = -frameMs;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::unique_ptr<std::uint32_t[]> pixels_;  // the canvas's, filled wholly when it is stale
    FramePainter painter_{blackPixel, whitePixel};

    Pointer pointer_;
    TouchPointer touch_{changePageView};
    std::deque<std::string> keys_;
    int pressedSincePoll_ = 0;
    bool inputArrived_ = true;
    bool toggleHeld_ = false;
    double startedMs_;
    std::optional<PictureKeeper> keeper_;  // the last tile toggle's pause ended with the button down
    std::string status_;
};

void WebHost::takeEvents()
{
    std::array<int, 3> fields{};
    std::array<char, 16> text{};
    while (true) {
        const auto kind = static_cast<PageEvent>(zelTakeEvent(fields.data(), text.data(), text.size()));
        if (kind == PageEvent::None) break;
        handle(kind, fields, text.data());
    }
    touch_.pass(emscripten_get_now(), keys_);
}

void WebHost::handle(PageEvent kind, const std::array<int, 3>& fields, const char* text)
{
    switch (kind) {
    case PageEvent::Move:
    case PageEvent::Down:
    case PageEvent::Up: {
        // The page gives canvas pixels of the canvas as it is now, which may be newer than the
        // last painting.
        const OutputRect layout = fitScreen(zelCanvasWidth(), zelCanvasHeight());
        pointer_.moveTo(screenColumnAt(layout, fields[0]), screenRowAt(layout, fields[1]));
        if (kind == PageEvent::Down) {
            pointer_.press(buttonBit(fields[2]));
            pressedSincePoll_ |= buttonBit(fields[2]);
        } else if (kind == PageEvent::Up) {
            pointer_.release(buttonBit(fields[2]));
        }
        break;
    }
    case PageEvent::Key:
        if (const auto code = namedKeyCode(text)) keys_.push_back(*code);
        else if (std::strlen(text) == 1 && text[0] >= ' ' && text[0] < 0x7f) keys_.emplace_back(text);
        break;
    case PageEvent::Resize: wholeCanvasStale_ = true; break;
    case PageEvent::FocusLost:
        // A release outside the page may never arrive; no button stays held without focus.
        pointer_.setButtons(0);
        break;
    case PageEvent::Dropped: break;  // the file waits on the page for takeDroppedFile
    case PageEvent::Touch: touch_.touch(takePageTouch(fitScreen(zelCanvasWidth(), zelCanvasHeight()))); break;
    case PageEvent::Tools: touch_.tools(fields[2] ? ControlPhase::Down : ControlPhase::Up, emscripten_get_now()); break;
    case PageEvent::None: return;
    }
    inputArrived_ = true;
}

double WebHost::presentIfChanged()
{
    const bool changed = memory_ && std::memcmp(memory_->data(), shown_.data(), shown_.size()) != 0;
    if (!changed && !wholeCanvasStale_) return 0;
    const double left = lastPresentMs_ + frameMs - emscripten_get_now();
    if (left > 0) return left;
    present();
    return 0;
}

void WebHost::present()
{
    const int width = zelCanvasWidth(), height = zelCanvasHeight();
    if (width <= 0 || height <= 0) return;
    if (width != canvasWidth_ || height != canvasHeight_) {
        canvasWidth_ = width;
        canvasHeight_ = height;
        pixels_ = std::unique_ptr<std::uint32_t[]>(new std::uint32_t[static_cast<std::size_t>(width) * height]);
        wholeCanvasStale_ = true;
    }
    const OutputRect layout = fitScreen(width, height);
    ScreenRect area{0, 0, screenWidth - 1, screenHeight - 1};
    if (!wholeCanvasStale_) {
        const std::optional<ScreenRect> changed = memory_ ? changedArea(*memory_, shown_) : std::nullopt;
        if (!changed) return;
        area = *changed;
    }
    if (wholeCanvasStale_) std::fill_n(pixels_.get(), static_cast<std::size_t>(width) * height, letterboxPixel);
    if (memory_) {
        painter_.paint(*memory_, layout, pixels_.get(), width, area.top, area.bottom);
        shown_ = *memory_;
    }
    const OutputRect output = wholeCanvasStale_ ? OutputRect{0, 0, width - 1, height - 1} : outputAreaOf(layout, area);
    zelShowPixels(pixels_.get(), width, height, output.left, output.top, output.width(), output.height());
    wholeCanvasStale_ = false;
    lastPresentMs_ = emscripten_get_now();
}

bool WebHost::screenShown() const
{
    return !wholeCanvasStale_ && (!memory_ || std::memcmp(memory_->data(), shown_.data(), shown_.size()) == 0);
}

bool WebHost::playTones()
{
    if (!toneSource_) return false;
    bool took = false;
    const double now = emscripten_get_now();
    ToneEntry entry{};
    while (playerFreeAtMs_ <= now + toneLeadMs && toneSource_->takeToneEntry(entry)) {
        playerFreeAtMs_ = std::max(playerFreeAtMs_, now) + entry.durationTicks * tickMs;
        zelSound(entry.frequencyHz, entry.durationTicks);
        took = true;
    }
    return took;
}

void WebHost::waitForPlayer()
{
    while (!playTones()) {
        const double now = emscripten_get_now();
        // Nothing sounds and nothing was taken: the queue is empty, so there is nothing to wait for.
        if (playerFreeAtMs_ <= now + toneLeadMs) return;
        const double pending = presentIfChanged();
        const double untilRoom = playerFreeAtMs_ - toneLeadMs - now;
        zelWait(pending > 0 ? std::min(pending, untilRoom) : untilRoom, 0, screenShown() ? 1 : 0);
        takeEvents();
    }
}

void WebHost::idleWait()
{
    keepWhenDue();
    playTones();
    const double pending = presentIfChanged();
    double limit = pointer_.state().buttons ? heldWaitMs : idleWaitMs;
    if (pending > 0) limit = std::min(limit, pending);
    if (const std::optional<double> due = touch_.msUntilDue(emscripten_get_now())) limit = std::min(limit, *due);
    const double untilTone = playerFreeAtMs_ - toneLeadMs - emscripten_get_now();
    if (toneSource_ && untilTone > 0) limit = std::min(limit, untilTone);
    zelWait(std::max(1.0, limit), 1, screenShown() ? 1 : 0);
    takeEvents();
    playTones();
    presentIfChanged();
}

HostMouse WebHost::readMouse()
{
    takeEvents();
    if (inputArrived_) {
        playTones();
        presentIfChanged();
    } else {
        idleWait();
    }
    // Touch gives the program one pointer step a poll, and the poll after takes the next at once.
    inputArrived_ = touch_.stepForPoll(pointer_);
    HostMouse mouse = pointer_.state();
    // A click quicker than the program's polls is still seen, by the one poll after it.
    mouse.buttons |= pressedSincePoll_;
    pressedSincePoll_ = 0;
    return mouse;
}

std::string WebHost::readKey()
{
    takeEvents();
    if (keys_.empty()) idleWait();
    else presentIfChanged();
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void WebHost::pauseSteps(PauseKind kind, int steps)
{
    // Short pauses are kept by the clock, yielding to the browser once a frame so it shows them.
    // A press made while the program pauses is not a click for it.
    keepWhenDue();
    takeEvents();
    touch_.catchUp(pointer_);
    pressedSincePoll_ = 0;
    const double stepMs = std::chrono::duration<double, std::milli>(pauseStepLength(kind, toggleHeld_)).count();
    const double end = emscripten_get_now() + steps * stepMs;
    // The toggle pause is a key's auto-repeat: it ends when the button goes up, and while it stays
    // down the next toggle follows sooner.
    const bool endsAtRelease = kind == PauseKind::TileToggled;
    while (!(endsAtRelease && pointer_.state().buttons == 0)) {
        playTones();
        const double pending = presentIfChanged();
        const double now = emscripten_get_now();
        if (now >= end) break;
        zelWait(pending > 0 ? std::min(pending, end - now) : end - now, 0, screenShown() ? 1 : 0);
        takeEvents();
        touch_.catchUp(pointer_);
    }
    if (kind == PauseKind::TileToggled) toggleHeld_ = pointer_.state().buttons != 0;
    pressedSincePoll_ = 0;
}

void WebHost::showStatus(std::string_view text)
{
    if (text == status_) return;
    status_ = text;
    zelShowStatus(status_.c_str());
}

std::string WebHost::takeDroppedFile()
{
    std::array<char, 512> path{};
    const int length = zelTakeDroppedFile(path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    return std::string(path.data(), length);
}

}  // namespace

std::unique_ptr<Host> openWindowHost(std::optional<Script> script, const HostOptions& options)
{
    if (script) throw HostUnavailable("zel: the browser takes its input from the page, not from a script");
    return std::make_unique<WebHost>(options);
}
