#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "tests/support/error_number.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"

namespace {

constexpr int screenBufferWords = 8251;

class ImageBuffers : public FreshProgramTest {};

void randomScreen(std::mt19937& random)
{
    for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(random());
}

std::vector<std::uint8_t> storedBytes(const ImageBuffer& buffer, int count)
{
    return {buffer.bytes(), buffer.bytes() + count};
}

// A capture pixel by pixel: header words, then each row packed from bit 7, padding and
// off-screen pixels 0.
std::vector<std::uint8_t> referenceCapture(int left, int top, int width, int height)
{
    const int rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bytes(4 + rowBytes * height, 0);
    bytes[0] = width & 0xFF;
    bytes[1] = width >> 8;
    bytes[2] = height & 0xFF;
    bytes[3] = height >> 8;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (readPixel({left + c, top + r}) == 1) bytes[4 + r * rowBytes + c / 8] |= 0x80 >> (c % 8);
        }
    }
    return bytes;
}

int combined(PutAction action, int screen, int image)
{
    switch (action) {
    case PutAction::Or: return screen | image;
    case PutAction::And: return screen & image;
    case PutAction::InvertedCopy: return 1 - image;
    case PutAction::Copy: return image;
    case PutAction::Xor: return screen ^ image;
    }
    return screen;
}

void referencePut(DisplayMemory& memory, int x, int y, const std::vector<std::uint8_t>& bytes, PutAction action)
{
    const int width = bytes[0] | (bytes[1] << 8);
    const int height = bytes[2] | (bytes[3] << 8);
    const int rowBytes = (width + 7) / 8;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int image = (bytes[4 + r * rowBytes + c / 8] >> (7 - c % 8)) & 1;
            setPixelOf(memory, x + c, y + r, combined(action, pixelOf(memory, x + c, y + r), image));
        }
    }
}

constexpr PutAction allActions[] = {PutAction::Or, PutAction::And, PutAction::InvertedCopy, PutAction::Copy,
                                    PutAction::Xor};

TEST_F(ImageBuffers, CapturesStoreHeaderWordsThenRowsPackedFromTheLeft)
{
    drawRows(displayMemory(), 3, 2,
             {
                 "#.#.#.#.#",
                 "########.",
                 "........#",
                 "##......#",
             });
    ImageBuffer buffer;
    dimensionBuffer(buffer, 20);
    std::fill(buffer.bytes(), buffer.bytes() + 40, 0xEE);
    getImage({10, 5, 3, 2}, buffer);
    EXPECT_EQ(storedBytes(buffer, 10), (std::vector<std::uint8_t>{8, 0, 4, 0, 0xAA, 0xFF, 0x00, 0xC0, 0xEE, 0xEE}));
    getImage({3, 2, 11, 5}, buffer);
    EXPECT_EQ(storedBytes(buffer, 13),
              (std::vector<std::uint8_t>{9, 0, 4, 0, 0xAA, 0x80, 0xFF, 0x00, 0x00, 0x80, 0xC0, 0x80, 0xEE}));

    fillBox({0, 0, 639, 199}, 1);
    ImageBuffer screen;
    dimensionBuffer(screen, screenBufferWords);
    getImage({0, 0, 639, 199}, screen);
    EXPECT_EQ(storedBytes(screen, 4), (std::vector<std::uint8_t>{0x80, 0x02, 200, 0}));
}

TEST_F(ImageBuffers, CapturesMatchAPixelByPixelReferenceAtEveryOffset)
{
    std::mt19937 random(3);
    randomScreen(random);
    ImageBuffer buffer;
    dimensionBuffer(buffer, screenBufferWords);
    const std::vector<int> widths = {1, 2, 7, 8, 9, 15, 16, 17, 57, 63, 64, 65, 190, 200, 632};
    // Some rectangles end on the last rows; short ones leave few bytes after each row's last word.
    // The bytes after the image stay as they were.
    for (int left = 0; left < 8; ++left) {
        for (const int width : widths) {
            for (const int start : {left, screenWidth - width - left}) {
                for (const auto& [top, height] : {std::pair{7, 6}, std::pair{197, 3}, std::pair{199, 1}}) {
                    if (start < 0) continue;
                    std::fill(buffer.bytes(), buffer.bytes() + 2 * screenBufferWords, 0xEE);
                    getImage({start, top, start + width - 1, top + height - 1}, buffer);
                    auto expected = referenceCapture(start, top, width, height);
                    expected.resize(expected.size() + 16, 0xEE);
                    ASSERT_EQ(storedBytes(buffer, static_cast<int>(expected.size())), expected)
                        << "x " << start << ", y " << top << ", width " << width;
                }
            }
        }
    }
    // Whole rows from either bank first; block backdrops may reach one column or row beyond the
    // screen, and pixels there read as 0.
    for (const auto& [left, top, width, height] : std::vector<std::array<int, 4>>{{0, 0, 640, 200},
                                                                                  {0, 1, 640, 198},
                                                                                  {0, 190, 640, 11},
                                                                                  {3, 190, 637, 11},
                                                                                  {630, 0, 20, 3},
                                                                                  {-5, -2, 30, 4},
                                                                                  {-20000, 100, 20000, 1}}) {
        getImage({left, top, left + width - 1, top + height - 1}, buffer);
        const auto expected = referenceCapture(left, top, width, height);
        ASSERT_EQ(storedBytes(buffer, static_cast<int>(expected.size())), expected)
            << "(" << left << ", " << top << ") " << width << " x " << height;
    }
}

TEST_F(ImageBuffers, PutsMatchAPixelByPixelReferenceForEveryActionAndOffset)
{
    std::mt19937 random(5);
    ImageBuffer buffer;
    dimensionBuffer(buffer, screenBufferWords);
    const std::vector<int> widths = {1, 3, 8, 9, 16, 17, 31, 57, 58, 64, 65, 72, 73, 190, 631, 640};
    for (const int width : widths) {
        for (int from = 0; from < 8; ++from) {
            if (from + width > screenWidth) continue;
            randomScreen(random);
            getImage({from, 20, from + width - 1, 20 + 4}, buffer);
            const auto image = storedBytes(buffer, 4 + (width + 7) / 8 * 5);
            for (const int to : {0, 1, 2, 5, 7, 450, 573, 580, 632, 639}) {
                if (to + width > screenWidth) continue;
                for (const PutAction action : allActions) {
                    // Also onto the last rows, where the unseen tails of both banks follow.
                    for (const int y : {100, 195}) {
                        randomScreen(random);
                        DisplayMemory expected = displayMemory();
                        referencePut(expected, to, y, image, action);
                        putImage({to, y}, buffer, action);
                        ASSERT_TRUE(displayMemory() == expected)
                            << "width " << width << ", from x " << from << " to (" << to << ", " << y << "), action "
                            << static_cast<int>(action) << "\n"
                            << sameScreen(displayMemory(), expected).message();
                    }
                }
            }
        }
    }
}

TEST_F(ImageBuffers, ImagesThatFillTheirBufferExactlyArePutAtEveryOffset)
{
    ImageBuffer exact;
    dimensionBuffer(exact, 3);
    drawRows(displayMemory(), 0, 0, {"#..............#"});
    getImage({0, 0, 15, 0}, exact);
    for (int x = 8; x < 16; ++x) {
        displayMemory().fill(0);
        putImage({x, 1}, exact, PutAction::Copy);
        EXPECT_TRUE(regionIs(displayMemory(), x - 1, 1, {".#..............#."})) << "x " << x;
    }
}

TEST_F(ImageBuffers, PutsThatWouldLeaveTheScreenAreRefusedAndChangeNothing)
{
    ImageBuffer buffer;
    dimensionBuffer(buffer, 200);
    fillBox({0, 0, 9, 9}, 1);
    getImage({0, 0, 9, 9}, buffer);
    displayMemory().fill(0);
    struct Case {
        int x, y, error;
    };
    const std::vector<Case> cases = {{631, 0, 5},           {-1, 0, 5},      {0, -1, 5},
                                     {0, 191, 5},           {INT_MAX, 0, 5}, {0, INT_MAX, 5},
                                     {INT_MIN, INT_MIN, 5}, {630, 190, 0}};
    for (const auto& c : cases) {
        const DisplayMemory before = displayMemory();
        EXPECT_EQ(errorNumberOf([&] { putImage({c.x, c.y}, buffer, PutAction::Copy); }), c.error) << c.x << ", " << c.y;
        if (c.error) {
            EXPECT_TRUE(displayMemory() == before) << c.x << ", " << c.y;
        }
    }
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 100);
    EXPECT_EQ(countWhite(displayMemory(), 630, 190, 639, 199), 100);
}

TEST_F(ImageBuffers, CorruptHeadersAndMissingStorageAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> header;
    };
    const std::vector<Case> cases = {
        {"width 0", {0, 0, 1, 0}},
        {"height 0", {8, 0, 0, 0}},
        {"rows beyond the capacity", {0x80, 0x02, 200, 0}},
        {"huge width", {0xFF, 0xFF, 1, 0}},
        {"huge height", {1, 0, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        ImageBuffer buffer;
        dimensionBuffer(buffer, 101);
        std::copy(c.header.begin(), c.header.end(), buffer.bytes());
        EXPECT_EQ(errorNumberOf([&] { putImage({0, 0}, buffer, PutAction::Xor); }), 5) << c.what;
    }
    ImageBuffer none;
    EXPECT_EQ(errorNumberOf([&] { putImage({0, 0}, none, PutAction::Copy); }), 5);
    ImageBuffer tiny;
    dimensionBuffer(tiny, 1);
    EXPECT_EQ(errorNumberOf([&] { putImage({0, 0}, tiny, PutAction::Copy); }), 5);
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 0, 0}, none); }), 5);
    ImageBuffer buffer;
    dimensionBuffer(buffer, screenBufferWords);
    EXPECT_EQ(errorNumberOf([&] { getImage({INT_MIN, 0, INT_MAX, 0}, buffer); }), 5);
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 7, 70000}, buffer); }), 5);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 0);
}

TEST_F(ImageBuffers, CapturesThatDoNotFitLeaveTheBufferAsItWas)
{
    ImageBuffer small;
    dimensionBuffer(small, 101);
    std::fill(small.bytes(), small.bytes() + 202, 0x5A);
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 639, 199}, small); }), 5);
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 23, 66}, small); }), 5);
    for (int i = 0; i < 202; ++i) ASSERT_EQ(small.bytes()[i], 0x5A) << "byte " << i;
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 23, 65}, small); }), 0);
    EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 15, 98}, small); }), 0);
}

TEST_F(ImageBuffers, ActionsRestoreAndCombineAsTheProgramUsesThem)
{
    std::mt19937 random(9);
    randomScreen(random);
    const DisplayMemory original = displayMemory();
    ImageBuffer image;
    ImageBuffer inverted;
    dimensionBuffer(image, screenBufferWords);
    dimensionBuffer(inverted, screenBufferWords);

    getImage({13, 17, 90, 60}, image);
    putImage({13, 17}, image, PutAction::Xor);
    EXPECT_EQ(countWhite(displayMemory(), 13, 17, 90, 60), 0);
    putImage({13, 17}, image, PutAction::Copy);
    EXPECT_TRUE(sameScreen(displayMemory(), original));

    putImage({13, 17}, image, PutAction::InvertedCopy);
    getImage({13, 17, 90, 60}, inverted);
    putImage({13, 17}, inverted, PutAction::InvertedCopy);
    EXPECT_TRUE(displayMemory() == original);

    putImage({301, 101}, inverted, PutAction::And);
    putImage({301, 101}, image, PutAction::Or);
    const DisplayMemory pasted = displayMemory();
    displayMemory() = original;
    putImage({301, 101}, image, PutAction::Or);
    EXPECT_TRUE(sameScreen(pasted, displayMemory()));
}

TEST_F(ImageBuffers, StorageComesFromABudgetThatCanRunOut)
{
    const std::size_t before = imageMemoryInUse();
    {
        ImageBuffer buffer;
        dimensionBuffer(buffer, 101);
        EXPECT_TRUE(buffer.hasStorage());
        EXPECT_EQ(buffer.capacityWords(), 101);
        EXPECT_EQ(imageMemoryInUse(), before + 202);
        EXPECT_EQ(errorNumberOf([&] { dimensionBuffer(buffer, 5); }), 10);
        EXPECT_EQ(buffer.capacityWords(), 101);
        redimensionBuffer(buffer, screenBufferWords);
        EXPECT_EQ(imageMemoryInUse(), before + 2 * screenBufferWords);

        setImageMemoryBudget(before + 2 * screenBufferWords + 100);
        ImageBuffer second;
        EXPECT_EQ(errorNumberOf([&] { dimensionBuffer(second, 51); }), 7);
        EXPECT_FALSE(second.hasStorage());
        EXPECT_EQ(errorNumberOf([&] { redimensionBuffer(buffer, screenBufferWords + 51); }), 7);
        EXPECT_FALSE(buffer.hasStorage());
        EXPECT_EQ(imageMemoryInUse(), before);
        EXPECT_EQ(errorNumberOf([&] { getImage({0, 0, 0, 0}, buffer); }), 5);
        dimensionBuffer(second, 50);
        EXPECT_EQ(errorNumberOf([&] { dimensionBuffer(buffer, -1); }), 5);
        eraseBuffer(second);
        eraseBuffer(second);
        EXPECT_FALSE(second.hasStorage());
        EXPECT_EQ(imageMemoryInUse(), before);
        dimensionBuffer(second, 50);
    }
    EXPECT_EQ(imageMemoryInUse(), before);
}

}  // namespace
