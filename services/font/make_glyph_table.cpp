// Build step: turns an 8 x 8 PSF console font into the C++ glyph table of the text layer, one
// glyph for each of the 256 character codes in code page 437 order. Usage:
//   make_glyph_table FONT.psf[.gz] OUTPUT.cpp
// A font that is not 8 x 8, or cannot be read, stops the build with a message and no output.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/font/psf_font.h"

namespace {

// The character each code shows, as a Unicode code point; 0 .. 31 and 127 are the display's
// pictures for control codes.
// Sixteen codes a row, as the code page is usually drawn.
// clang-format off
constexpr std::array<char32_t, 256> codePage437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

struct Substitute {
    int code;
    std::vector<char32_t> codePoints;  // tried in order when the font lacks the code's own character
};

// Near look-alikes: blanks for the null and the no-break space, the other triangle shapes, and
// the plain letter for an accented one.
const std::vector<Substitute> substitutes = {
    {0, {0x0020}},   {16, {0x25B6, 0x25B8}}, {17, {0x25C0, 0x25C2}}, {134, {0x0061}}, {141, {0x0069}},
    {143, {0x0041}}, {149, {0x006F}},        {152, {0x0079}},        {230, {0x03BC}}, {249, {0x00B7}},
    {250, {0x2219}}, {254, {0x25AE}},        {255, {0x0020}},
};

// The last resorts for a code the font cannot show: its replacement character, then "?".
constexpr char32_t replacementCharacter = 0xFFFD;

struct Choice {
    int glyph;
    std::string source;
};

std::string hexCodePoint(char32_t codePoint)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(codePoint));
    return text;
}

std::optional<Choice> glyphFor(const PsfFont& font, char32_t codePoint, const std::string& how)
{
    const auto found = font.glyphOfCodePoint.find(codePoint);
    if (found == font.glyphOfCodePoint.end()) return std::nullopt;
    return Choice{found->second, hexCodePoint(codePoint) + how};
}

Choice chooseGlyph(const PsfFont& font, int code)
{
    if (font.glyphOfCodePoint.empty()) return {code, "glyph " + std::to_string(code)};
    if (auto own = glyphFor(font, codePage437[code], "")) return *own;
    for (const Substitute& substitute : substitutes) {
        if (substitute.code != code) continue;
        for (char32_t codePoint : substitute.codePoints)
            if (auto near = glyphFor(font, codePoint, " (look-alike)")) return *near;
    }
    for (char32_t last : {replacementCharacter, char32_t('?')})
        if (auto resort = glyphFor(font, last, " (not in the font)")) return *resort;
    return {-1, "blank (not in the font)"};
}

void writeTable(const PsfFont& font, const std::string& fontPath, std::ostream& out)
{
    out << "// Generated at build time by make_glyph_table from " << fontPath << ".\n"
        << "#include \"services/text_layer.h\"\n\n"
        << "namespace {\n\n"
        << "const std::array<Glyph, 256> glyphTable = {{\n";
    for (int code = 0; code < 256; ++code) {
        const Choice choice = chooseGlyph(font, code);
        out << "    {{";
        for (int row = 0; row < 8; ++row) {
            const int bits = choice.glyph < 0 ? 0 : font.glyphs[std::size_t(choice.glyph)][std::size_t(row)];
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", bits);
            out << text << (row < 7 ? ", " : "");
        }
        out << "}},  // " << code << ": " << choice.source << "\n";
    }
    out << "}};\n\n"
        << "}  // namespace\n\n"
        << "const Glyph& glyph(unsigned char code) { return glyphTable[code]; }\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_glyph_table FONT.psf[.gz] OUTPUT.cpp\n";
        return 2;
    }
    try {
        const PsfFont font = readPsfFont(argv[1]);
        if (font.width != 8 || font.height != 8)
            throw std::runtime_error(std::string(argv[1]) + ": glyphs are " + std::to_string(font.width) + " x " +
                                     std::to_string(font.height) + "; the text layer needs an 8 x 8 font");
        if (font.glyphOfCodePoint.empty() && font.glyphs.size() < 256)
            throw std::runtime_error(std::string(argv[1]) + ": fewer than 256 glyphs and no Unicode table");
        const std::string temporary = std::string(argv[2]) + ".part";
        {
            std::ofstream out(temporary);
            writeTable(font, argv[1], out);
            if (!out) throw std::runtime_error(temporary + ": cannot be written");
        }
        if (std::rename(temporary.c_str(), argv[2]) != 0)
            throw std::runtime_error(std::string(argv[2]) + ": cannot be written");
    } catch (const std::exception& failure) {
        std::cerr << "make_glyph_table: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
