// The row moves under getImage and putImage, for rectangles within the screen, edges in order,
// whose rows are stored one after another, ceil(width / 8) bytes each. Two forms give the same bytes: the plain
// moves, portable C++ on 64-bit words, and the fast moves, which on x86-64 processors with AVX2
// move whole rows, rows of 9 to 32 bytes and the long middles of shifted puts 32 bytes at a time
// (elsewhere they are the plain moves). Puts may read up to eight bytes past the image's end.
#pragma once
#include <cstdint>

#include "base/screen_geometry.h"
#include "services/put_action.h"

void capturePlainRows(std::uint8_t* rows, const ScreenRect& area, int rowBytes);
void putPlainRows(PutAction action, const ScreenRect& area, const std::uint8_t* image, int rowBytes);

// True where the fast moves use the vector registers.
bool fastRowMovesAvailable();
void captureFastRows(std::uint8_t* rows, const ScreenRect& area, int rowBytes);
void putFastRows(PutAction action, const ScreenRect& area, const std::uint8_t* image, int rowBytes);
