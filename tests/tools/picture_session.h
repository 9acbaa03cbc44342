// End-to-end runs that start from a given picture: the picture is written as a picture file into
// a test folder of its own and named on the program's command line, and the screens a script
// dumps along the way are read back from that folder.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "services/display_memory.h"
#include "services/text_layer.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

class PictureSession {
public:
    explicit PictureSession(const DisplayMemory& picture)
    {
        std::string bytes{'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};
        bytes.append(picture.begin(), picture.end());
        writeFileBytes(folder_.file(pictureName), bytes);
    }

    ZelRun run(const std::string& script, std::vector<std::string> options = {}) const
    {
        options.push_back(pictureName);
        return runZel(script, options, &folder_);
    }

    // A screen the script wrote with `dump NAME`.
    DisplayMemory dumped(const std::string& name) const
    {
        DisplayMemory memory{};
        const std::string bytes = readFileBytes(folder_.file(name));
        EXPECT_EQ(bytes.size(), memory.size()) << "no screen dumped as " << name;
        std::copy_n(bytes.begin(), std::min(bytes.size(), memory.size()), memory.begin());
        return memory;
    }

private:
    static constexpr const char* pictureName = "PIC.PIC";
    TempFolder folder_;
};

// Presses the left button at (x1, y1), drags to (x2, y2) and releases there.
inline std::string dragFrom(int x1, int y1, int x2, int y2)
{
    return "move " + std::to_string(x1) + " " + std::to_string(y1) + "\ndown left\nmove " + std::to_string(x2) +
           " " + std::to_string(y2) + "\nup\n";
}

inline std::string moveTo(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

// Writes the text's glyphs into the cells from text row `row`, column `column`, as printing does.
inline void drawText(DisplayMemory& memory, int row, int column, const std::string& text)
{
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const Glyph& shape = glyph(static_cast<unsigned char>(text[i]));
        for (int k = 0; k < 8; ++k) memory[rowOffset(8 * (row - 1) + k) + column - 1 + i] = shape[k];
    }
}

// The text's glyphs fill the cells from text row `row`, column `column`.
inline ::testing::AssertionResult showsText(const DisplayMemory& memory, int row, int column,
                                            const std::string& text)
{
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const Glyph& expected = glyph(static_cast<unsigned char>(text[i]));
        for (int k = 0; k < 8; ++k) {
            const int byte = memory[rowOffset(8 * (row - 1) + k) + column - 1 + i];
            if (byte == expected[k]) continue;
            return ::testing::AssertionFailure()
                   << "character " << i << " ('" << text[i] << "') of \"" << text << "\" differs in glyph row " << k;
        }
    }
    return ::testing::AssertionSuccess();
}
