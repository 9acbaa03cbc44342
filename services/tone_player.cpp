#include "services/tone_player.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "base/error.h"
#include "base/host.h"
#include "services/host_link.h"
#include "services/rounding.h"

namespace {

constexpr int queueCapacity = 38;
constexpr int maxUnits = 65535;

// The single-producer single-consumer ring of pending entries. The program's thread appends and
// may ask for the queue to be emptied; the host's player, possibly on its own audio thread, takes.
// One slot stays free so that head == tail always means empty. Emptying is done by the consumer:
// the producer posts the tail it wants the head moved to and from then on counts from there.
// Slots are atomic words, so a take that races with an emptying reads a whole entry at worst
// one that was meant to be dropped.
class ToneQueue : public ToneSource {
public:
    bool takeToneEntry(ToneEntry& entry) override
    {
        const int discardTo = discardTo_.exchange(noDiscard, std::memory_order_acquire);
        if (discardTo != noDiscard) head_.store(discardTo, std::memory_order_release);
        const int head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        entry = unpack(slots_[std::size_t(head)].load(std::memory_order_relaxed));
        head_.store(next(head), std::memory_order_release);
        return true;
    }

    int queuedEntries() const
    {
        const int discardTo = discardTo_.load(std::memory_order_acquire);
        const int head = discardTo != noDiscard ? discardTo : head_.load(std::memory_order_acquire);
        const int tail = tail_.load(std::memory_order_relaxed);
        return (tail - head + slotCount) % slotCount;
    }

    bool full() const { return queuedEntries() == queueCapacity; }

    // Only called when not full.
    void append(const ToneEntry& entry)
    {
        const int tail = tail_.load(std::memory_order_relaxed);
        slots_[std::size_t(tail)].store(pack(entry), std::memory_order_relaxed);
        tail_.store(next(tail), std::memory_order_release);
    }

    void discardPending() { discardTo_.store(tail_.load(std::memory_order_relaxed), std::memory_order_release); }

    // Back to empty; only while no player takes entries on another thread.
    void reset()
    {
        head_.store(0);
        tail_.store(0);
        discardTo_.store(noDiscard);
    }

private:
    static constexpr int slotCount = queueCapacity + 1;
    static constexpr int noDiscard = -1;
    static int next(int index) { return (index + 1) % slotCount; }
    static std::uint32_t pack(const ToneEntry& entry)
    {
        return std::uint32_t(entry.frequencyHz) << 16 | entry.durationTicks;
    }
    static ToneEntry unpack(std::uint32_t word)
    {
        return {static_cast<std::uint16_t>(word >> 16), static_cast<std::uint16_t>(word & 0xFFFF)};
    }

    std::array<std::atomic<std::uint32_t>, slotCount> slots_{};
    std::atomic<int> head_{0};
    std::atomic<int> tail_{0};
    std::atomic<int> discardTo_{noDiscard};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

enum class Articulation { Normal, Legato, Staccato };
enum class PlayMode { Foreground, Background };

struct PlayerState {
    int tempo = 120;
    int length = 4;
    int octave = 4;
    Articulation articulation = Articulation::Normal;
    PlayMode mode = PlayMode::Foreground;
};

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by resetTonePlayer
ToneQueue queue;
PlayerState state;
unsigned attachedBinding = 0;  // 0: attached to no host yet
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The queue is attached to a host the first time the player needs that host, so a newly bound
// host (a test's, or the program's after start) is always the one that plays.
Host& playerHost()
{
    Host& current = host();
    if (attachedBinding != hostBinding()) {
        current.attachToneSource(queue);
        attachedBinding = hostBinding();
    }
    return current;
}

std::uint16_t ticksForUnits(int units) { return static_cast<std::uint16_t>(std::min(maxUnits, units + units / 2)); }

void appendEntry(int frequencyHz, int units)
{
    Host& player = playerHost();
    while (queue.full()) player.waitForPlayer();
    const ToneEntry entry{static_cast<std::uint16_t>(frequencyHz), ticksForUnits(units)};
    queue.append(entry);
    player.toneQueued(entry);
}

void waitUntilPlayedOut()
{
    Host& player = playerHost();
    while (queue.queuedEntries() > 0) player.waitForPlayer();
}

// Octave 6 from C to B; lower octaves halve it, rounding half up.
constexpr std::array<int, 12> octave6Hz = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

int noteFrequencyHz(int octave, int semitone)
{
    const int shift = 6 - octave;
    const int top = octave6Hz[std::size_t(semitone)];
    if (shift == 0) return top;
    return (top >> shift) + ((top >> (shift - 1)) & 1);
}

// A sound of one note length. The parts are worked out before anything is queued, so that a
// failing command queues nothing.
struct Sound {
    int frequencyHz;  // 0: a rest
    int length;
    int dots;
};

void queueSound(const Sound& sound)
{
    int units = 96000 / (state.tempo * sound.length);
    for (int dot = 0, extra = units; dot < sound.dots; ++dot) {
        extra /= 2;
        units += extra;
    }
    if (sound.frequencyHz == 0) {
        appendEntry(0, units);
        return;
    }
    int toneUnits = units;
    int silenceUnits = 0;
    if (state.articulation == Articulation::Normal) {
        toneUnits = 7 * units / 8;
        silenceUnits = units / 8;
    } else if (state.articulation == Articulation::Staccato) {
        toneUnits = 3 * units / 4;
        silenceUnits = units / 4;
    }
    appendEntry(sound.frequencyHz, std::max(1, toneUnits));
    if (silenceUnits > 0) appendEntry(0, silenceUnits);
}

class ToneStringParser {
public:
    explicit ToneStringParser(std::string_view text) : text_(text) {}

    void playAll()
    {
        while (skipBlanks(), position_ < text_.size()) playCommand(upper(text_[position_++]));
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    bool atDigit() const { return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9'; }

    void skipBlanks()
    {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
    }

    // Digits directly after the command; values too large for any range stop growing.
    int requiredNumber(int low, int high)
    {
        if (!atDigit()) raiseError(5);
        const int value = digits();
        if (value < low || value > high) raiseError(5);
        return value;
    }

    int digits()
    {
        int value = 0;
        while (atDigit()) value = std::min(100000, value * 10 + (text_[position_++] - '0'));
        return value;
    }

    int dots()
    {
        int count = 0;
        while (position_ < text_.size() && text_[position_] == '.') ++position_, ++count;
        return count;
    }

    // A length 1 .. 64 for one note; absent or 0 keeps the current length.
    int noteLength()
    {
        if (!atDigit()) return state.length;
        const int value = digits();
        if (value > 64) raiseError(5);
        return value == 0 ? state.length : value;
    }

    void playNote(char letter)
    {
        static constexpr std::array<int, 7> semitoneOf = {9, 11, 0, 2, 4, 5, 7};  // A .. G
        int semitone = semitoneOf[std::size_t(letter - 'A')];
        const char sign = position_ < text_.size() ? text_[position_] : '\0';
        if (sign == '#' || sign == '+' || sign == '-') {
            ++position_;
            const bool sharp = sign != '-';
            if (sharp ? (letter == 'B' || letter == 'E') : (letter == 'C' || letter == 'F')) raiseError(5);
            semitone += sharp ? 1 : -1;
        }
        const int length = noteLength();
        const int dotCount = dots();
        queueSound({noteFrequencyHz(state.octave, semitone), length, dotCount});
    }

    void setMode()
    {
        switch (position_ < text_.size() ? upper(text_[position_]) : '\0') {
        case 'F': state.mode = PlayMode::Foreground; break;
        case 'B': state.mode = PlayMode::Background; break;
        case 'N': state.articulation = Articulation::Normal; break;
        case 'L': state.articulation = Articulation::Legato; break;
        case 'S': state.articulation = Articulation::Staccato; break;
        default: raiseError(5);
        }
        ++position_;
    }

    void playCommand(char command)
    {
        switch (command) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G': playNote(command); break;
        case 'M': setMode(); break;
        case 'T': state.tempo = requiredNumber(32, 255); break;
        case 'L': state.length = requiredNumber(1, 64); break;
        case 'O': state.octave = requiredNumber(0, 6); break;
        case '<': state.octave = std::max(0, state.octave - 1); break;
        case '>': state.octave = std::min(6, state.octave + 1); break;
        case 'N': {
            const int number = requiredNumber(0, 84);
            const int dotCount = dots();
            const int frequencyHz = number == 0 ? 0 : noteFrequencyHz((number - 1) / 12, (number - 1) % 12);
            queueSound({frequencyHz, state.length, dotCount});
            break;
        }
        case 'P': {
            const int length = requiredNumber(1, 64);
            queueSound({0, length, dots()});
            break;
        }
        default: raiseError(5);  // X and variables included: strings play no variables
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

void playToneString(std::string_view text)
{
    ToneStringParser(text).playAll();
    if (state.mode == PlayMode::Foreground) waitUntilPlayedOut();
}

void playTone(int frequencyHz, float durationClockTicks)
{
    if (frequencyHz < 37 || frequencyHz > 32767 || !(durationClockTicks >= 0) ||
        roundHalfEven(durationClockTicks) > maxUnits)
        raiseError(5);
    if (durationClockTicks == 0) {
        queue.discardPending();
        return;
    }
    if (state.mode == PlayMode::Foreground) waitUntilPlayedOut();
    const int units = std::min(maxUnits, roundHalfEven(22 * durationClockTicks));
    appendEntry(frequencyHz, std::max(1, units));
}

bool tonePlayerIdle() { return queue.queuedEntries() == 0; }

void waitForTonePlayerIdle()
{
    if (!tonePlayerIdle()) waitUntilPlayedOut();
}

void beep()
{
    waitForTonePlayerIdle();
    host().beep();
}

void resetTonePlayer()
{
    queue.reset();
    state = PlayerState{};
    attachedBinding = 0;
}
