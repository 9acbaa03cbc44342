#include "files/gif_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Two colours and the transparent one fit in two bits.
constexpr int minimumCodeSize = 2;
constexpr int clearCode = 1 << minimumCodeSize;
constexpr int endCode = clearCode + 1;
constexpr int largestCode = 4095;
constexpr int longestCodeBits = 12;

void putWord(std::string& out, int value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// Codes packed from the lowest bit up, cut into sub-blocks of at most 255 bytes. The pending
// bits are stored whole at the block's end each time, and the end moves on by the bytes they
// filled, so that putting a code takes no branch (the block has room for a word beyond it).
class CodeStream {
public:
    explicit CodeStream(std::string& out) : out_(out) {}
    void put(int code, int bits)
    {
        pending_ |= static_cast<std::uint64_t>(code) << pendingBits_;
        pendingBits_ += bits;
        std::memcpy(block_.data() + blockLength_, &pending_, sizeof pending_);
        const int filled = pendingBits_ >> 3;
        blockLength_ += filled;
        pending_ >>= 8 * filled;
        pendingBits_ &= 7;
        if (blockLength_ >= 255) closeBlock();
    }
    void finish()
    {
        if (pendingBits_ > 0) block_[blockLength_++] = static_cast<std::uint8_t>(pending_);
        while (blockLength_ > 0) closeBlock();
        out_ += '\0';
    }

private:
    // Writes the first (at most) 255 bytes as a sub-block and keeps those beyond.
    void closeBlock()
    {
        const int length = std::min(blockLength_, 255);
        out_ += static_cast<char>(length);
        out_.append(reinterpret_cast<const char*>(block_.data()), length);
        std::memmove(block_.data(), block_.data() + length, blockLength_ - length);
        blockLength_ -= length;
    }

    std::string& out_;
    std::uint64_t pending_ = 0;
    int pendingBits_ = 0;
    std::array<std::uint8_t, 255 + 8> block_{};
    int blockLength_ = 0;
};

// The length of the run of pixels of value `value` from `at`, counted up to `most`:
// eight pixels compared at once, where the first that differs is the lowest byte of their
// difference that is not zero (words may be read beyond `most`, never beyond the pixels).
std::size_t runFrom(std::span<const std::uint8_t> pixels, std::size_t at, std::uint8_t value, std::size_t most)
{
    const std::size_t last = std::min(pixels.size(), at + most);
    std::size_t end = at;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t same = 0x0101010101010101ULL * value;
        while (end + 8 <= pixels.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, pixels.data() + end, 8);
            if (const std::uint64_t difference = word ^ same; difference != 0) {
                return std::min(end + static_cast<std::size_t>(std::countr_zero(difference) / 8), last) - at;
            }
            end += 8;
            if (end >= last) return last - at;
        }
    }
    while (end < last && pixels[end] == value) ++end;
    return end - at;
}

}  // namespace

// The table of strings: for each code, the code of its string followed by each pixel value (0
// where there is none); and for each value, the codes of its runs (the strings of that value
// alone), which a run of pixels follows in one step instead of pixel by pixel.
struct LzwTables {
    std::array<std::array<std::uint16_t, 4>, largestCode + 1> longer;
    std::array<std::array<std::uint16_t, largestCode + 2>, 4> runCode;  // by value, then length
    std::array<int, 4> longestRun;

    // Forgets the strings of every code up to `newest`, the only ones in use.
    void reset(int newest)
    {
        for (int code = 0; code <= newest; ++code) longer[code].fill(0);
        for (std::uint16_t value = 0; value < 4; ++value) {
            runCode[value][1] = value;
            longestRun[value] = 1;
        }
    }
};

// Appends the LZW-coded pixels (values 0 to 3) of one image to `out` as GIF data sub-blocks,
// with the leading minimum code size and the closing empty block.
void GifFrameCoder::appendImageData(std::span<const std::uint8_t> pixels, std::string& out)
{
    out += static_cast<char>(minimumCodeSize);
    CodeStream codes(out);
    LzwTables& table = *tables_;
    int codeBits = minimumCodeSize + 1;
    int newest = endCode;
    // A new string: the current one followed by `next`.
    const auto add = [&](int current, int next) {
        codes.put(current, codeBits);
        table.longer[current][next] = static_cast<std::uint16_t>(++newest);
        if (newest >= (1 << codeBits) && codeBits < longestCodeBits) ++codeBits;
        if (newest < largestCode) return false;
        codes.put(clearCode, codeBits);
        table.reset(newest);
        codeBits = minimumCodeSize + 1;
        newest = endCode;
        return true;
    };
    codes.put(clearCode, codeBits);
    const std::size_t count = pixels.size();
    std::size_t i = 0;
    int current = 0;
    while (i < count) {
        // A string starts with the pixel at i. The longest run of its value the table has is
        // followed in one step, as far as the pixels go on alike.
        const int value = pixels[i] & 3;
        const int longest = table.longestRun[value];
        const std::size_t run = runFrom(pixels, i + 1, static_cast<std::uint8_t>(value), longest - 1);
        const int runLength = 1 + static_cast<int>(run);
        current = table.runCode[value][runLength];
        i += runLength;
        if (i == count) break;
        // Then the strings the table has, pixel by pixel, as far as they go.
        int next = pixels[i] & 3;
        int known = table.longer[current][next];
        const bool mixed = known != 0;
        while (known != 0) {
            current = known;
            if (++i == count) break;
            next = pixels[i] & 3;
            known = table.longer[current][next];
        }
        if (i == count) break;
        // A run one longer than the table's longest is a run the table now has.
        if (!add(current, next) && !mixed && next == value)
            table.runCode[value][++table.longestRun[value]] = static_cast<std::uint16_t>(newest);
    }
    if (count > 0) codes.put(current, codeBits);
    codes.put(endCode, codeBits);
    codes.finish();
    table.reset(newest);
}

GifWriter::GifWriter(int width, int height, Sink sink) : sink_(std::move(sink))
{
    std::string header = "GIF89a";
    putWord(header, width);
    putWord(header, height);
    // A global palette of four entries (black, white, and two never seen), one bit of colour resolution.
    header += static_cast<char>(0x81);
    header += '\0';
    header += '\0';
    header.append("\x00\x00\x00\xff\xff\xff\x80\x80\x80\x80\x80\x80", 12);
    // Loop for ever.
    header.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    sink_(header);
}

GifFrameCoder::GifFrameCoder() : tables_(std::make_unique<LzwTables>()) { tables_->reset(largestCode); }

GifFrameCoder::~GifFrameCoder() = default;

void GifFrameCoder::code(GifRectangle area, int delayHundredths, const GifRowSource& rows, std::string& out)
{
    // The graphic control: the frame stays under the next one (disposal 1), for its delay, with
    // its unchanged pixels transparent.
    out.append("\x21\xf9\x04\x05", 4);
    putWord(out, delayHundredths);
    out += static_cast<char>(unchangedPixel);
    out += '\0';
    out += '\x2c';
    putWord(out, area.left);
    putWord(out, area.top);
    putWord(out, area.width);
    putWord(out, area.height);
    out += '\0';
    pixels_.resize(static_cast<std::size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
        rows(y, std::span(pixels_).subspan(static_cast<std::size_t>(y) * area.width, area.width));
    }
    appendImageData(pixels_, out);
}

void GifWriter::frame(Rectangle area, int delayHundredths, const RowSource& rows)
{
    out_.clear();
    coder_.code(area, delayHundredths, rows, out_);
    sink_(out_);
}

void GifWriter::finish() { sink_(";"); }
