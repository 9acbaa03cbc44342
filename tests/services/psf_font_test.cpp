#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "services/font/psf_font.h"
#include "tests/support/zel_run.h"

namespace {

using Bytes = std::string;

Bytes word32(std::uint32_t value)
{
    return {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24)};
}

struct Psf2Header {
    std::uint32_t headerSize = 32;
    std::uint32_t flags = 1;
    std::uint32_t count = 2;
    std::uint32_t glyphBytes = 8;
    std::uint32_t height = 8;
    std::uint32_t width = 8;
};

Bytes psf2(const Psf2Header& h, const Bytes& rest)
{
    return word32(0x864AB572) + word32(0) + word32(h.headerSize) + word32(h.flags) + word32(h.count) +
           word32(h.glyphBytes) + word32(h.height) + word32(h.width) + rest;
}

// Two 8 x 8 glyphs, then the table: glyph 0 is 'A' and U+00E9 and also the sequence "AB";
// glyph 1 is U+2500.
const Bytes twoGlyphs = Bytes(8, '\x11') + Bytes(8, '\x22');
const Bytes twoGlyphTable = "A\xC3\xA9\xFE"
                            "AB\xFF"
                            "\xE2\x94\x80\xFF";

// 256 glyphs of height 8, glyph g filled with byte g, each listing code point 0x100 + g.
Bytes psf1WithTable()
{
    Bytes font = {'\x36', '\x04', '\x02', '\x08'};
    for (int g = 0; g < 256; ++g) font += Bytes(8, char(g));
    for (int g = 0; g < 256; ++g) font += Bytes{char(g), '\x01', '\xFF', '\xFF'};
    return font;
}

void writeGzip(const std::string& path, const Bytes& bytes)
{
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

TEST(PsfFont, ReadsBothVersionsPlainOrCompressed)
{
    TempFolder folder;
    writeFileBytes(folder.file("v2.psf"), psf2({}, twoGlyphs + twoGlyphTable));
    const PsfFont v2 = readPsfFont(folder.file("v2.psf"));
    EXPECT_EQ(v2.width, 8);
    EXPECT_EQ(v2.height, 8);
    ASSERT_EQ(v2.glyphs.size(), 2u);
    EXPECT_EQ(v2.glyphs[1], std::vector<std::uint8_t>(8, 0x22));
    const std::map<char32_t, int> expected{{U'A', 0}, {U'\u00E9', 0}, {U'\u2500', 1}};
    EXPECT_EQ(v2.glyphOfCodePoint, expected);

    writeGzip(folder.file("v1.psf.gz"), psf1WithTable());
    const PsfFont v1 = readPsfFont(folder.file("v1.psf.gz"));
    ASSERT_EQ(v1.glyphs.size(), 256u);
    EXPECT_EQ(v1.glyphs[200], std::vector<std::uint8_t>(8, 200));
    EXPECT_EQ(v1.glyphOfCodePoint.at(0x100 + 77), 77);
}

TEST(PsfFont, RefusesMalformedFontsWithTheFileAndTheFault)
{
    struct Case {
        const char* label;
        Bytes bytes;
        const char* fault;
    };
    const Case cases[] = {
        {"a width that overflows the row size", psf2({.width = 0x7FFFFFFF}, twoGlyphs),
         "inconsistent PSF version 2 header"},
        {"glyphs wider than 64", psf2({.width = 65}, twoGlyphs), "inconsistent PSF version 2 header"},
        {"a height and width far out of range", psf2({.height = 0x80000000, .width = 0xFFFFFFF9}, twoGlyphs),
         "inconsistent PSF version 2 header"},
        {"no glyphs", psf2({.count = 0}, ""), "inconsistent PSF version 2 header"},
        {"a glyph size that disagrees", psf2({.glyphBytes = 9}, twoGlyphs), "inconsistent PSF version 2 header"},
        {"a header shorter than 32", psf2({.headerSize = 31}, twoGlyphs), "inconsistent PSF version 2 header"},
        {"a header larger than the file", psf2({.headerSize = 0xFFFFFFFF}, twoGlyphs), "ends inside its glyph bitmaps"},
        {"version 2 cut in its glyphs", psf2({}, Bytes(12, '\x01')), "ends inside its glyph bitmaps"},
        {"version 2 cut in its table", psf2({}, twoGlyphs + "A\xFF"), "ends inside its Unicode table"},
        {"a stray UTF-8 continuation byte", psf2({}, twoGlyphs + "\x80\xFF\xFF"), "malformed Unicode table"},
        {"a UTF-8 sequence cut by the end", psf2({}, twoGlyphs + "A\xFF\xE2\x94"), "malformed Unicode table"},
        {"version 1 of height 0", Bytes{'\x36', '\x04', '\x00', '\x00'}, "height 0"},
        {"version 1 cut in its glyphs", Bytes{'\x36', '\x04', '\x00', '\x08'} + Bytes(100, '\x01'),
         "ends inside its glyph bitmaps"},
        {"version 1 cut in its table", psf1WithTable().substr(0, 4 + 2048 + 6), "ends inside its Unicode table"},
        {"no font at all", "hello, world", "is not a PSF console font"},
    };
    TempFolder folder;
    const std::string path = folder.file("bad.psf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFileBytes(path, c.bytes);
        try {
            readPsfFont(path);
            ADD_FAILURE() << "the font was accepted";
        } catch (const std::runtime_error& refused) {
            const std::string message = refused.what();
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

// What is not a regular file is refused before anything is read from it, and a file that goes on
// and on is read no further than the largest font could be.
TEST(PsfFont, RefusesWhatIsNotARegularFileAndStopsAtTheLargestFont)
{
    TempFolder folder;
    ASSERT_EQ(mkfifo(folder.file("pipe.psf").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.file("folder.psf"));
    // 3 GB of zero bytes that take no room on the disk.
    writeFileBytes(folder.file("huge.psf"), "");
    std::filesystem::resize_file(folder.file("huge.psf"), 3ull << 30);
    const std::pair<std::string, const char*> cases[] = {
        {folder.file("pipe.psf"), "is not a regular file"},
        {folder.file("folder.psf"), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {folder.file("huge.psf"), "is larger than any PSF font (over 64 MB)"},
    };
    for (const auto& [path, fault] : cases) {
        try {
            readPsfFont(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(std::string(refused.what()), path + ": " + fault);
        }
    }
}

}  // namespace
