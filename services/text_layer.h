// Text on the graphics screen: an 80 x 25 grid of 8 x 8 cells over the picture, a text cursor
// (row 1 .. 25, column 1 .. 81), printing that replaces whole cells, and scrolling of rows
// 1 .. 24. setTextCursor raises error 5 outside 1 .. 25 / 1 .. 80.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int textGridColumns = 80;
inline constexpr int textGridRows = 25;
inline constexpr int scrollingRows = 24;                         // rows 1 .. 24 scroll; row 25 lies below them
inline constexpr int bottomTextRowTop = (textGridRows - 1) * 8;  // pixel rows 192 .. 199

using Glyph = std::array<std::uint8_t, 8>;  // eight rows, bit 7 leftmost, set bits white

// The code page 437 glyph set, taken at build time from a console font (cmake/font.cmake).
const Glyph& glyph(unsigned char code);

void homeTextCursor();  // row 1, column 1; entering the graphics mode calls it
void setTextCursor(int row, int column);
int textCursorRow();
int textCursorColumn();

void printText(std::string_view text);
void printLine(std::string_view text);
void printNumberLine(int number);
