#include "files/frame_writer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <system_error>

#include "files/png_image.h"

namespace {

constexpr std::uint64_t longestDelay = 65535;

// The eight pixels (0 or 1, leftmost first) of each byte of display memory, in memory order.
const std::array<std::uint64_t, 256>& pixelsOfByte()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> made{};
        for (int byte = 0; byte < 256; ++byte) {
            std::array<std::uint8_t, 8> pixels{};
            for (int bit = 0; bit < 8; ++bit) pixels[bit] = (byte >> (7 - bit)) & 1;
            std::memcpy(&made[byte], pixels.data(), 8);
        }
        return made;
    }();
    return table;
}

constexpr std::uint64_t unchangedPixels = 0x0101010101010101ULL * unchangedPixel;

// The first view row that shows screen row `row`.
int firstViewRowOf(int row)
{
    int viewRow = row * viewHeight / screenHeight;
    while (viewRow > 0 && screenRowOfViewRow(viewRow - 1) >= row) --viewRow;
    while (screenRowOfViewRow(viewRow) < row) ++viewRow;
    return viewRow;
}

}  // namespace

FrameWriter::FrameWriter(int scale, GifWriter::Sink sink)
    : scale_(scale), gif_(screenWidth * scale, viewHeight * scale, std::move(sink))
{
    try {
        for (std::uint64_t first = 0; first < coderCount; ++first) {
            coders_.emplace_back([this, first] { codeOnThread(first); });
        }
    } catch (const std::system_error&) {
        // The frames are coded as they are added.
        {
            const std::scoped_lock held(lock_);
            stopping_ = true;
        }
        coderWake_.notify_all();
        for (std::thread& coder : coders_) coder.join();
        coders_.clear();
        stopping_ = false;
    }
}

FrameWriter::~FrameWriter()
{
    {
        const std::scoped_lock held(lock_);
        stopping_ = true;
    }
    coderWake_.notify_all();
    for (std::thread& coder : coders_) coder.join();
}

bool FrameWriter::codingDue(std::uint64_t index) const
{
    const std::uint64_t added = added_;
    return index < added && (added - index >= wakeAfter || adderWaiting_ || finishing_);
}

void FrameWriter::codeOnThread(std::uint64_t first)
{
    try {
        GifFrameCoder coder;
        for (std::uint64_t index = first;;) {
            {
                std::unique_lock held(lock_);
                ++codersWaiting_;
                coderWake_.wait(held, [&] { return stopping_ || codingDue(index) || (finishing_ && index >= added_); });
                --codersWaiting_;
            }
            const std::uint64_t until = added_;
            if (stopping_ || index >= until) return;
            for (; index < until; index += coderCount) {
                Waiting& frame = waiting_[index % ringSize];
                code(frame, coder);
                frame.done = true;
                if (adderWaiting_) {
                    const std::scoped_lock held(lock_);
                    adderWake_.notify_one();
                }
                if (stopping_) return;
            }
        }
    } catch (...) {
        const std::scoped_lock held(lock_);
        failure_ = std::current_exception();
        adderWake_.notify_one();
    }
}

void FrameWriter::writeCoded()
{
    while (written_ < added_ && waiting_[written_ % ringSize].done) {
        gif_.put(waiting_[written_ % ringSize].coded);
        ++written_;
    }
}

void FrameWriter::waitForOldest()
{
    const Waiting& oldest = waiting_[written_ % ringSize];
    adderWaiting_ = true;
    std::unique_lock held(lock_);
    if (!oldest.done && !failure_) {
        if (codersWaiting_ > 0) coderWake_.notify_all();
        adderWake_.wait(held, [&] { return oldest.done || failure_; });
    }
    adderWaiting_ = false;
    if (failure_) std::rethrow_exception(failure_);
}

void FrameWriter::add(const ScreenArea& area, std::uint64_t delayHundredths)
{
    const bool threaded = !coders_.empty();
    if (threaded) {
        writeCoded();
        // The frame's place in the ring is free once the frame a ring before it is written.
        while (added_ - written_ >= ringSize) {
            waitForOldest();
            writeCoded();
        }
    }
    Waiting& frame = waiting_[threaded ? added_ % ringSize : 0];
    frame.area = area;
    frame.delayHundredths = delayHundredths;
    frame.whole = added_ == 0;
    const int firstByte = area.left / 8;
    const int byteCount = (area.right - area.left + 1) / 8;
    const std::size_t size = static_cast<std::size_t>(byteCount) * (area.bottom - area.top + 1);
    frame.bytes.resize(size);
    frame.before.resize(size);
    std::uint8_t* bytes = frame.bytes.data();
    std::uint8_t* before = frame.before.data();
    for (int row = area.top; row <= area.bottom; ++row, bytes += byteCount, before += byteCount) {
        const int offset = rowOffset(row) + firstByte;
        std::memcpy(before, shown_.data() + offset, byteCount);
        std::memcpy(bytes, next_.data() + offset, byteCount);
        std::memcpy(shown_.data() + offset, bytes, byteCount);
    }
    if (!threaded) {
        code(frame, ownCoder_);
        gif_.put(frame.coded);
        ++added_;
        return;
    }
    frame.done = false;
    // Sleeping threads are woken once in so many frames, when some of them may be due.
    if (++added_ % wakeAfter == 0 && codersWaiting_ > 0) {
        const std::scoped_lock held(lock_);
        coderWake_.notify_all();
    }
}

void FrameWriter::finish()
{
    if (!coders_.empty()) {
        {
            const std::scoped_lock held(lock_);
            finishing_ = true;
            coderWake_.notify_all();
        }
        for (writeCoded(); written_ < added_; writeCoded()) waitForOldest();
        for (std::thread& coder : coders_) coder.join();
        coders_.clear();
    }
    gif_.finish();
}

void FrameWriter::code(Waiting& frame, GifFrameCoder& coder) const
{
    const ScreenArea& area = frame.area;
    const int scale = scale_;
    const int top = firstViewRowOf(area.top);
    const int bottom = area.bottom == screenHeight - 1 ? viewHeight : firstViewRowOf(area.bottom + 1);
    const GifWriter::Rectangle rectangle{area.left * scale, top * scale, (area.right - area.left + 1) * scale,
                                         (bottom - top) * scale};
    // The area's columns are whole bytes; each byte of a row becomes 8 x scale pixels, all of
    // them unchanged where the byte is as the GIF shows it already.
    const int byteCount = (area.right - area.left + 1) / 8;
    const bool whole = frame.whole;
    const std::array<std::uint64_t, 256>& pixelsOf = pixelsOfByte();
    // A screen row shown on several view rows is made once and copied.
    int lastScreenRow = -1;
    const std::uint8_t* lastRow = nullptr;
    const auto rows = [&](int y, std::span<std::uint8_t> row) {
        const int screenRow = screenRowOfViewRow(top + y / scale);
        if (screenRow == lastScreenRow) {
            std::memcpy(row.data(), lastRow, row.size());
            return;
        }
        lastScreenRow = screenRow;
        lastRow = row.data();
        const std::size_t at = static_cast<std::size_t>(screenRow - area.top) * byteCount;
        const std::uint8_t* source = frame.bytes.data() + at;
        const std::uint8_t* before = frame.before.data() + at;
        std::uint8_t* out = row.data();
        for (int i = 0; i < byteCount; ++i) {
            const std::uint64_t pixels = !whole && source[i] == before[i] ? unchangedPixels : pixelsOf[source[i]];
            if (scale == 1) {
                std::memcpy(out, &pixels, 8);
                out += 8;
            } else {
                for (int bit = 0; bit < 64; bit += 8) {
                    const auto pixel = static_cast<std::uint8_t>(pixels >> bit);
                    *out++ = pixel;
                    *out++ = pixel;
                }
            }
        }
    };
    frame.coded.clear();
    std::uint64_t left = frame.delayHundredths;
    do {
        const std::uint64_t delay = std::min(left, longestDelay);
        coder.code(rectangle, static_cast<int>(delay), rows, frame.coded);
        left -= delay;
    } while (left > 0);
}
