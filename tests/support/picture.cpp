#include "tests/support/picture.h"

#include <sstream>

int pixelOf(const DisplayMemory& memory, int x, int y)
{
    return (memory[rowOffset(y) + x / 8] >> (7 - x % 8)) & 1;
}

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
            message << "first difference at pixel (" << left + c << ", " << top + r << "): expected '"
                    << expected[r][c] << "', got '" << actual[r][c] << "'\nactual rows from (" << left << ", "
                    << top << "):\n";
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
            message << "first difference at pixel (" << x << ", " << y << "): expected "
                    << pixelOf(expected, x, y) << ", got " << pixelOf(actual, x, y) << "\nactual near it:\n";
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
