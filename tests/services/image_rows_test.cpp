#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/display_memory.h"
#include "services/image_rows.h"
#include "tests/support/picture.h"

namespace {

constexpr PutAction allActions[] = {PutAction::Or, PutAction::And, PutAction::InvertedCopy, PutAction::Copy,
                                    PutAction::Xor};

void randomScreen(std::mt19937& random)
{
    for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(random());
}

struct Rectangle {
    int left, top, width, height;
};

// Widths around the word and vector block sizes, at every bit offset and against the right
// edge, on the first rows and the last.
std::vector<Rectangle> rectanglesToMove()
{
    std::vector<Rectangle> rectangles;
    for (const int width : {1, 7, 9, 57, 64, 65, 190, 263, 264, 265, 271, 272, 273, 500, 632, 639, 640}) {
        for (int offset = 0; offset < 8; ++offset) {
            for (const int left : {offset, screenWidth - width - offset}) {
                if (left < 0 || left + width > screenWidth) continue;
                rectangles.push_back({left, 0, width, 3});
                rectangles.push_back({left, 195, width, 5});
            }
        }
    }
    return rectangles;
}

TEST(ImageRows, FastCapturesGiveThePlainBytes)
{
    std::mt19937 random(12);
    randomScreen(random);
    for (const auto& [left, top, width, height] : rectanglesToMove()) {
        const int rowBytes = (width + 7) / 8;
        std::vector<std::uint8_t> plain(rowBytes * height + 16, 0xEE), fast(plain);
        capturePlainRows(plain.data(), left, top, width, height, rowBytes);
        captureFastRows(fast.data(), left, top, width, height, rowBytes);
        ASSERT_EQ(plain, fast) << "(" << left << ", " << top << ") " << width << " x " << height;
    }
    for (const auto& [top, height] : {std::pair{0, 200}, {1, 199}, {7, 1}}) {
        std::vector<std::uint8_t> plain(bytesPerRow * height + 16, 0xEE), fast(plain);
        capturePlainRows(plain.data(), 0, top, screenWidth, height, bytesPerRow);
        captureFastRows(fast.data(), 0, top, screenWidth, height, bytesPerRow);
        ASSERT_EQ(plain, fast) << "whole rows from " << top;
    }
}

TEST(ImageRows, FastPutsGiveThePlainScreen)
{
    std::mt19937 random(13);
    for (const auto& [left, top, width, height] : rectanglesToMove()) {
        const int rowBytes = (width + 7) / 8;
        // Image bytes beyond the rows stand for the rest of a buffer, which a put may read.
        std::vector<std::uint8_t> image(1 + rowBytes * height + 8);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        for (const PutAction action : allActions) {
            randomScreen(random);
            const DisplayMemory before = displayMemory();
            putPlainRows(action, left, top, width, height, image.data() + 1, rowBytes);
            const DisplayMemory plain = displayMemory();
            displayMemory() = before;
            putFastRows(action, left, top, width, height, image.data() + 1, rowBytes);
            ASSERT_TRUE(displayMemory() == plain) << "(" << left << ", " << top << ") " << width << " x " << height
                                                  << ", action " << static_cast<int>(action) << "\n"
                                                  << sameScreen(displayMemory(), plain).message();
        }
    }
}

// Rows of 1 to 40 bytes, whole and with their last byte part-filled, at every bit offset, from
// two places in the row and against the right edge (each starting at its own offsets into the
// cache lines), on the first rows, the last, and all of them.
std::vector<Rectangle> shortRectanglesToMove()
{
    std::vector<Rectangle> rectangles;
    for (int bytes = 1; bytes <= 40; ++bytes) {
        for (const int width : {8 * bytes, 8 * bytes - 5}) {
            if (width < 1) continue;
            for (int offset = 0; offset < 8; ++offset) {
                for (const int left : {24 + offset, 296 + offset, screenWidth - width - offset}) {
                    for (const auto& [top, height] : {std::pair{0, 3}, {1, 4}, {4, 13}, {195, 5}, {199, 1}, {0, 200}}) {
                        rectangles.push_back({left, top, width, height});
                    }
                }
            }
        }
    }
    return rectangles;
}

TEST(ImageRows, FastShortCapturesGiveThePlainBytesAndNothingPastThem)
{
    std::mt19937 random(14);
    randomScreen(random);
    for (const auto& [left, top, width, height] : shortRectanglesToMove()) {
        const int rowBytes = (width + 7) / 8;
        const std::size_t imageBytes = static_cast<std::size_t>(rowBytes) * height;
        std::vector<std::uint8_t> plain(imageBytes + 40, 0xEE), fast(plain);
        capturePlainRows(plain.data(), left, top, width, height, rowBytes);
        captureFastRows(fast.data(), left, top, width, height, rowBytes);
        ASSERT_EQ(plain, fast) << "(" << left << ", " << top << ") " << width << " x " << height;
        // A buffer that ends with the image: a store past it would be caught by the sanitizers.
        std::vector<std::uint8_t> exact(imageBytes);
        captureFastRows(exact.data(), left, top, width, height, rowBytes);
        ASSERT_TRUE(std::equal(exact.begin(), exact.end(), plain.begin()))
            << "(" << left << ", " << top << ") " << width << " x " << height << " into an exact buffer";
    }
}

TEST(ImageRows, FastShortPutsGiveThePlainScreen)
{
    std::mt19937 random(15);
    for (const auto& [left, top, width, height] : shortRectanglesToMove()) {
        const int rowBytes = (width + 7) / 8;
        // The image and its eight bytes of read slack, nothing before it and nothing after.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(rowBytes) * height + 8);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        for (const PutAction action : allActions) {
            randomScreen(random);
            const DisplayMemory before = displayMemory();
            putPlainRows(action, left, top, width, height, image.data(), rowBytes);
            const DisplayMemory plain = displayMemory();
            displayMemory() = before;
            putFastRows(action, left, top, width, height, image.data(), rowBytes);
            ASSERT_TRUE(displayMemory() == plain) << "(" << left << ", " << top << ") " << width << " x " << height
                                                  << ", action " << static_cast<int>(action) << "\n"
                                                  << sameScreen(displayMemory(), plain).message();
        }
    }
}

}  // namespace
