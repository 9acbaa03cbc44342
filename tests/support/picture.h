// Pictures for tests, built pixel by pixel independently of the program's drawing: screen regions
// as rows of '#' (white) and '.' (black), rectangles, text from the glyph table and read back
// through it, display memory to and from bytes and picture files, and the names of tables of
// cases. regionIs and sameScreen print the first differing pixel and the rows around it.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/display_memory.h"

int pixelOf(const DisplayMemory& memory, int x, int y);
void setPixelOf(DisplayMemory& memory, int x, int y, int value);

std::vector<std::string> regionRows(const DisplayMemory& memory, int left, int top, int width, int height);

// Draws the rows into memory with their top-left pixel at (left, top).
void drawRows(DisplayMemory& memory, int left, int top, const std::vector<std::string>& rows);

::testing::AssertionResult regionIs(const DisplayMemory& memory, int left, int top,
                                    const std::vector<std::string>& expected);

// Every visible pixel of the two screens is equal; on failure names the first difference.
::testing::AssertionResult sameScreen(const DisplayMemory& actual, const DisplayMemory& expected);

int countWhite(const DisplayMemory& memory, int left, int top, int right, int bottom);

// Rectangles, corners inclusive and clipped to the screen: each pixel for which `white` holds
// becomes white and the others black; filled in one colour; or only the outline in one colour.
void paintRect(DisplayMemory& memory, int left, int top, int right, int bottom,
               const std::function<bool(int, int)>& white);
void fillRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour);
void outlineRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour);

// The rows of `text` as printed in 8 x 8 cells: the glyph table, one character after another.
std::vector<std::string> textRows(std::string_view text);

// Writes `text` into whole cells from text row `row`, column `column` (both from 1).
void printExpected(DisplayMemory& memory, int row, int column, std::string_view text);

// Reads `length` cells from text row `row`, column `column` back as text, each cell matched
// pixel by pixel against the glyphs, printable ASCII first (a blank cell reads as a space);
// '~' stands for a cell that matches no glyph.
std::string textAt(const DisplayMemory& memory, int row, int column, int length);

// The 7 bytes a saved picture starts with: 0xFD, segment 0xB800, offset 0, length 0x4000.
inline const std::string pictureHeader("\xFD\x00\xB8\x00\x00\x00\x40", 7);

std::string bytesOf(const DisplayMemory& memory);
std::string pictureFileOf(const DisplayMemory& memory);  // the header and every byte
// The first 16,384 bytes as display memory; missing ones are black.
DisplayMemory memoryOf(std::string_view bytes);
// The screen a run dumped into the file at `path`; a failure unless it holds exactly one screen.
DisplayMemory dumpedScreen(const std::string& path);

// Names each case of a table after its `name` (or the case itself, when it is a string), every
// character but letters and digits as '_'.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        std::string name;
        if constexpr (requires { info.param.name; }) name = info.param.name;
        else name = info.param;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};
