#include "services/font/psf_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& path, const std::string& fault)
{
    throw std::runtime_error(path + ": " + fault);
}

// The largest PSF font: 65,536 glyphs of 64 x 64 pixels and a Unicode table.
constexpr std::size_t largestFontBytes = 64u << 20;

// Only a regular file is read (opened without waiting, so a pipe cannot hold the build up), and
// no more of it than the largest font. gzread passes a file that is not compressed through
// unchanged.
Bytes readWholeFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) fail(path, "cannot be opened");
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        fail(path, "is not a regular file");
    }
    gzFile file = gzdopen(descriptor, "rb");
    if (!file) {
        close(descriptor);
        fail(path, "cannot be opened");
    }
    Bytes bytes;
    std::uint8_t chunk[16384];
    int count = 0;
    while (bytes.size() <= largestFontBytes && (count = gzread(file, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    const bool broken = count < 0;
    gzclose(file);
    if (broken) fail(path, "is not a readable gzip file");
    if (bytes.size() > largestFontBytes) fail(path, "is larger than any PSF font (over 64 MB)");
    return bytes;
}

std::uint32_t littleEndian(const Bytes& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

void readGlyphs(const std::string& path, const Bytes& bytes, std::size_t at, int count, PsfFont& font)
{
    const std::size_t glyphBytes = std::size_t(font.height) * font.bytesPerRow;
    if (bytes.size() < at + glyphBytes * count) fail(path, "ends inside its glyph bitmaps");
    for (int g = 0; g < count; ++g) {
        const auto first = bytes.begin() + std::ptrdiff_t(at + glyphBytes * g);
        font.glyphs.emplace_back(first, first + std::ptrdiff_t(glyphBytes));
    }
}

// Version 1: per glyph, 16-bit code points up to 0xFFFF; 0xFFFE starts sequences, which are skipped.
void readVersion1Table(const std::string& path, const Bytes& bytes, std::size_t at, PsfFont& font)
{
    const int count = int(font.glyphs.size());
    for (int g = 0; g < count; ++g) {
        bool inSequence = false;
        for (;;) {
            if (at + 2 > bytes.size()) fail(path, "ends inside its Unicode table");
            const auto unit = char32_t(littleEndian(bytes, at, 2));
            at += 2;
            if (unit == 0xFFFF) break;
            if (unit == 0xFFFE) inSequence = true;
            else if (!inSequence) font.glyphOfCodePoint.emplace(unit, g);
        }
    }
}

// Version 2: per glyph, UTF-8 code points up to the byte 0xFF; 0xFE starts sequences.
void readVersion2Table(const std::string& path, const Bytes& bytes, std::size_t at, PsfFont& font)
{
    const int count = int(font.glyphs.size());
    for (int g = 0; g < count; ++g) {
        bool inSequence = false;
        for (;;) {
            if (at >= bytes.size()) fail(path, "ends inside its Unicode table");
            const std::uint8_t lead = bytes[at];
            if (lead == 0xFF) {
                ++at;
                break;
            }
            if (lead == 0xFE) {
                inSequence = true;
                ++at;
                continue;
            }
            const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (length == 0 || at + length > bytes.size()) fail(path, "has a malformed Unicode table");
            char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
            for (int i = 1; i < length; ++i) {
                if ((bytes[at + i] & 0xC0) != 0x80) fail(path, "has a malformed Unicode table");
                codePoint = codePoint << 6 | (bytes[at + i] & 0x3F);
            }
            at += length;
            if (!inSequence) font.glyphOfCodePoint.emplace(codePoint, g);
        }
    }
}

}  // namespace

PsfFont readPsfFont(const std::string& path)
{
    const Bytes bytes = readWholeFile(path);
    PsfFont font;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        const std::uint8_t mode = bytes[2];
        font.width = 8;
        font.height = bytes[3];
        font.bytesPerRow = 1;
        if (font.height == 0) fail(path, "has glyphs of height 0");
        readGlyphs(path, bytes, 4, (mode & 1) ? 512 : 256, font);
        if (mode & 6) readVersion1Table(path, bytes, 4 + font.glyphs.size() * font.height, font);
        return font;
    }
    if (bytes.size() >= 32 && littleEndian(bytes, 0, 4) == 0x864AB572) {
        const std::uint32_t headerSize = littleEndian(bytes, 8, 4);
        const std::uint32_t flags = littleEndian(bytes, 12, 4);
        const std::uint32_t count = littleEndian(bytes, 16, 4);
        const std::uint32_t glyphBytes = littleEndian(bytes, 20, 4);
        const std::uint32_t height = littleEndian(bytes, 24, 4);
        const std::uint32_t width = littleEndian(bytes, 28, 4);
        if (width == 0 || height == 0 || width > 64 || height > 64 || count == 0 || count > 65536 ||
            glyphBytes != height * ((width + 7) / 8) || headerSize < 32)
            fail(path, "has an inconsistent PSF version 2 header");
        font.height = int(height);
        font.width = int(width);
        font.bytesPerRow = (font.width + 7) / 8;
        readGlyphs(path, bytes, headerSize, int(count), font);
        if (flags & 1) readVersion2Table(path, bytes, headerSize + std::size_t(count) * glyphBytes, font);
        return font;
    }
    fail(path, "is not a PSF console font");
}
