// Pictures for tests: screen regions as rows of '#' (white) and '.' (black). regionIs compares a
// region with such rows and, on a mismatch, prints the actual rows and the first differing pixel.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display_memory.h"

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
