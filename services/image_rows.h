// The row moves under getImage and putImage, for rectangles within the screen whose rows are
// stored one after another, ceil(width / 8) bytes each. Two forms give the same bytes: the plain
// moves, portable C++ on 64-bit words, and the fast moves, which on x86-64 processors with AVX2
// move whole rows, rows of 9 to 32 bytes and the long middles of shifted puts 32 bytes at a time
// (elsewhere they are the plain moves). Puts may read up to eight bytes past the image's end.
#pragma once
#include <cstdint>

#include "services/put_action.h"

void capturePlainRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes);
void putPlainRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes);

// True where the fast moves use the vector registers.
bool fastRowMovesAvailable();
void captureFastRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes);
void putFastRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes);
