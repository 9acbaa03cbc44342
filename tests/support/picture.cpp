#include "tests/support/picture.h"

#include <algorithm>
#include <sstream>

#include "services/text_layer.h"
#include "tests/support/zel_run.h"

int pixelOf(const DisplayMemory& memory, int x, int y) { return (memory[rowOffset(y) + x / 8] >> (7 - x % 8)) & 1; }

void setPixelOf(DisplayMemory& memory, int x, int y, int value)
{
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    auto& byte = memory[rowOffset(y) + x / 8];
    byte = value ? (byte | bit) : (byte & ~bit);
}

std::vector<std::string> regionRows(const DisplayMemory& memory, int left, int top, int width, int height)
{
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            const bool onScreen = x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
            row += !onScreen ? '?' : pixelOf(memory, x, y) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

void drawRows(DisplayMemory& memory, int left, int top, const std::vector<std::string>& rows)
{
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            setPixelOf(memory, left + c, top + r, rows[r][c] == '#');
        }
    }
}

::testing::AssertionResult regionIs(const DisplayMemory& memory, int left, int top,
                                    const std::vector<std::string>& expected)
{
    const int height = static_cast<int>(expected.size());
    const int width = height ? static_cast<int>(expected[0].size()) : 0;
    const auto actual = regionRows(memory, left, top, width, height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (actual[r][c] == expected[r][c]) continue;
            std::ostringstream message;
            message << "first difference at pixel (" << left + c << ", " << top + r << "): expected '" << expected[r][c]
                    << "', got '" << actual[r][c] << "'\nactual rows from (" << left << ", " << top << "):\n";
            for (const auto& row : actual) message << "  " << row << "\n";
            message << "expected:\n";
            for (const auto& row : expected) message << "  " << row << "\n";
            return ::testing::AssertionFailure() << message.str();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameScreen(const DisplayMemory& actual, const DisplayMemory& expected)
{
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (pixelOf(actual, x, y) == pixelOf(expected, x, y)) continue;
            const int left = x < 8 ? 0 : x - 8;
            const int top = y < 2 ? 0 : y - 2;
            std::ostringstream message;
            message << "first difference at pixel (" << x << ", " << y << "): expected " << pixelOf(expected, x, y)
                    << ", got " << pixelOf(actual, x, y) << "\nactual near it:\n";
            for (const auto& row : regionRows(actual, left, top, 24, 5)) message << "  " << row << "\n";
            message << "expected near it:\n";
            for (const auto& row : regionRows(expected, left, top, 24, 5)) message << "  " << row << "\n";
            return ::testing::AssertionFailure() << message.str();
        }
    }
    return ::testing::AssertionSuccess();
}

int countWhite(const DisplayMemory& memory, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) count += pixelOf(memory, x, y);
    }
    return count;
}

void paintRect(DisplayMemory& memory, int left, int top, int right, int bottom,
               const std::function<bool(int, int)>& white)
{
    for (int y = std::max(top, 0); y <= std::min(bottom, screenHeight - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, screenWidth - 1); ++x)
            setPixelOf(memory, x, y, white(x, y));
}

void fillRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour)
{
    paintRect(memory, left, top, right, bottom, [colour](int, int) { return colour != 0; });
}

void outlineRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour)
{
    fillRect(memory, left, top, right, top, colour);
    fillRect(memory, left, bottom, right, bottom, colour);
    fillRect(memory, left, top, left, bottom, colour);
    fillRect(memory, right, top, right, bottom, colour);
}

std::vector<std::string> textRows(std::string_view text)
{
    std::vector<std::string> rows(8);
    for (const char c : text) {
        const Glyph& shape = glyph(static_cast<unsigned char>(c));
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit) rows[row] += (shape[row] >> (7 - bit)) & 1 ? '#' : '.';
    }
    return rows;
}

void printExpected(DisplayMemory& memory, int row, int column, std::string_view text)
{
    drawRows(memory, 8 * (column - 1), 8 * (row - 1), textRows(text));
}

std::string textAt(const DisplayMemory& memory, int row, int column, int length)
{
    std::string text;
    for (int c = column; c < column + length; ++c) {
        const auto cell = regionRows(memory, 8 * (c - 1), 8 * (row - 1), 8, 8);
        char found = '~';
        for (int code = 32; code < 32 + 256 && found == '~'; ++code) {
            const char candidate = static_cast<char>(code % 256);
            if (cell == textRows(std::string_view(&candidate, 1))) found = candidate;
        }
        text += found;
    }
    return text;
}

std::string bytesOf(const DisplayMemory& memory)
{
    return std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
}

std::string pictureFileOf(const DisplayMemory& memory) { return pictureHeader + bytesOf(memory); }

DisplayMemory memoryOf(std::string_view bytes)
{
    DisplayMemory memory{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), memory.size()), memory.begin());
    return memory;
}

DisplayMemory dumpedScreen(const std::string& path)
{
    const std::string bytes = readFileBytes(path);
    EXPECT_EQ(bytes.size(), std::size_t{displayMemoryBytes}) << "no screen dumped at " << path;
    return memoryOf(bytes);
}
