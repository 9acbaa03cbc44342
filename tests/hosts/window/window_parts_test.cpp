#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hosts/screen/frame_painter.h"
#include "hosts/screen/screen_layout.h"
#include "hosts/screen/status_band.h"
#include "hosts/window/key_map.h"
#include "hosts/window/quit_question.h"
#include "tests/support/picture.h"

namespace {

std::string extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

TEST(ScreenLayout, TheLargestFourToThreeRectangleIsCentred)
{
    struct Case {
        int outputWidth, outputHeight;
        int left, top, width, height;
    };
    const std::vector<Case> cases = {
        {640, 480, 0, 0, 640, 480},       {1280, 960, 0, 0, 1280, 960},
        {1000, 400, 233, 0, 533, 400},  // wide: black bars left and right
        {800, 1000, 0, 200, 800, 600},  // tall: black bars above and below
        {2561, 1440, 320, 0, 1920, 1440},
    };
    for (const Case& c : cases) {
        const ScreenLayout layout = fitScreen(c.outputWidth, c.outputHeight);
        EXPECT_EQ((std::vector<int>{layout.left, layout.top, layout.width, layout.height}),
                  (std::vector<int>{c.left, c.top, c.width, c.height}))
            << c.outputWidth << "x" << c.outputHeight;
    }
}

TEST(ScreenLayout, TheFirstWindowIsTheLargestWholeMultipleOf640By480InTwoThirdsOfTheDisplay)
{
    struct Case {
        OutputSize display, usable, window;
    };
    const std::vector<Case> cases = {
        {{3840, 2160}, {3840, 2160}, {1920, 1440}},
        {{3840, 2160}, {3840, 1400}, {1280, 960}},  // a tall panel: the window keeps within the rest
        {{1920, 1080}, {1920, 1050}, {640, 480}},
        {{2560, 1600}, {2560, 1560}, {1280, 960}},
        {{1600, 1200}, {1600, 1200}, {640, 480}},
        {{800, 600}, {800, 570}, {684, 513}},  // no whole multiple: 4:3 in nine tenths of the usable area
        {{300, 200}, {300, 200}, {320, 240}},
    };
    for (const Case& c : cases) {
        const OutputSize window = firstWindowSize(c.display, c.usable);
        EXPECT_EQ((std::pair{window.width, window.height}), (std::pair{c.window.width, c.window.height}))
            << c.display.width << "x" << c.display.height << " usable " << c.usable.width << "x" << c.usable.height;
    }
}

TEST(StatusBand, LiesAlongTheBottomBelowThePictureOnlyWithoutATitleBar)
{
    struct Case {
        int width, height;
        StatusPlace place;
        ScreenLayout picture, band;
        int scale;
    };
    const std::vector<Case> cases = {
        {640, 480, StatusPlace::TitleBar, {0, 0, 640, 480}, {}, 0},
        {640, 480, StatusPlace::Band, {6, 0, 627, 470}, {0, 470, 640, 10}, 1},
        {1600, 1200, StatusPlace::Band, {13, 0, 1573, 1180}, {0, 1180, 1600, 20}, 2},  // 90 characters fit
        {3840, 2160, StatusPlace::Band, {513, 0, 2813, 2110}, {0, 2110, 3840, 50}, 5},
    };
    const auto numbers = [](const ScreenLayout& l) { return std::vector<int>{l.left, l.top, l.width, l.height}; };
    for (const Case& c : cases) {
        const OutputLayout layout = layOutOutput(c.width, c.height, c.place);
        EXPECT_EQ(numbers(layout.picture), numbers(c.picture)) << c.width << "x" << c.height;
        EXPECT_EQ(numbers(layout.band), numbers(c.band)) << c.width << "x" << c.height;
        EXPECT_EQ(layout.glyphScale, c.scale) << c.width << "x" << c.height;
    }
}

// Glyphs that tell the codes apart: a bar for I, a line for the dash, a dot for the middle dot and
// two edges for the "?" of a character the font lacks.
const std::array<std::uint8_t, 8>& markedGlyph(unsigned char code)
{
    static const std::array<std::uint8_t, 8> bar{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18},
        dash{0, 0, 0, 0xff, 0, 0, 0, 0}, dot{0, 0, 0, 0x18, 0, 0, 0, 0},
        edges{0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}, blank{};
    switch (code) {
    case 'I': return bar;
    case '-': return dash;
    case 0xFA: return dot;
    case '?': return edges;
    default: return blank;
    }
}

TEST(StatusBand, PaintsTheTextInTheProgramsGlyphsInsideTheBandOnly)
{
    const int width = 640, height = 480;
    const OutputLayout layout = layOutOutput(width, height, StatusPlace::Band);
    std::vector<std::uint32_t> output(static_cast<std::size_t>(width) * height, 0x123456);
    paintStatusBand(layout, "I\u2014I\u00b7\u00e9", &markedGlyph, 0x303030, 0xffffff, output.data(), width);
    // The text starts a glyph's width in and a glyph pixel down.
    std::vector<std::string> seen;
    for (int y = layout.band.top + 1; y < layout.band.top + 9; ++y) {
        std::string row;
        for (int x = 8; x < 8 + 5 * 8; ++x)
            row += output[static_cast<std::size_t>(y) * width + x] == 0xffffff ? '#' : '.';
        seen.push_back(row);
    }
    const std::string plain = std::string("...##...") + "........" + "...##..." + "........" + "#......#";
    const std::string middle = std::string("...##...") + "########" + "...##..." + "...##..." + "#......#";
    std::vector<std::string> expected(8, plain);
    expected[3] = middle;
    EXPECT_EQ(seen, expected);
    int outside = 0, background = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = output[static_cast<std::size_t>(y) * width + x];
            if (y < layout.band.top) outside += pixel != 0x123456;
            else background += pixel == 0x303030;
        }
    EXPECT_EQ(outside, 0) << "the band painted over the picture";
    EXPECT_GT(background, width * 10 - 200) << "the band is not filled";
}

TEST(ScreenLayout, OutputPositionsMapToScreenPixelsAndBack)
{
    const ScreenLayout layout = fitScreen(1600, 600);  // 800 x 600 at (400, 0)
    EXPECT_EQ(screenColumnAt(layout, 400), 0);
    EXPECT_EQ(screenColumnAt(layout, 399), -1);  // the bar left of the screen
    EXPECT_EQ(screenColumnAt(layout, 0), -320);
    EXPECT_EQ(screenColumnAt(layout, 1199), 639);
    EXPECT_EQ(screenColumnAt(layout, 1200), 640);
    EXPECT_EQ(screenRowAt(layout, 0), 0);
    EXPECT_EQ(screenRowAt(layout, 599), 199);
    EXPECT_EQ(screenRowAt(fitScreen(800, 1000), 199), -1);  // the bar above the screen
    for (const ScreenLayout& each : {fitScreen(640, 480), fitScreen(801, 1000), fitScreen(3840, 2160)}) {
        for (int column = 0; column < 640; ++column) ASSERT_EQ(screenColumnAt(each, outputXOf(each, column)), column);
        for (int row = 0; row < 200; ++row) ASSERT_EQ(screenRowAt(each, outputYOf(each, row)), row);
    }
}

// Reads the painted output back as '#' and '.' at the middle of each screen pixel.
std::vector<std::string> screenSeenIn(const std::vector<std::uint32_t>& output, int pitch, const ScreenLayout& layout,
                                      int left, int top, int width, int height)
{
    std::vector<std::string> rows;
    for (int row = top; row < top + height; ++row) {
        std::string text;
        for (int column = left; column < left + width; ++column)
            text += output[outputYOf(layout, row) * pitch + outputXOf(layout, column)] == 0xffffff ? '#' : '.';
        rows.push_back(text);
    }
    return rows;
}

TEST(FramePainter, PaintsEachPixelOnItsRectangleAndNothingOutside)
{
    DisplayMemory memory{};
    const std::vector<std::string> picture = {
        "#.#..##.#",
        ".#.##..#.",
        "#########",
    };
    drawRows(memory, 5, 0, picture);
    drawRows(memory, 631, 197, picture);
    // The largest frame is written past the caches, its rows starting off 16-byte boundaries.
    for (const auto& [width, height] : {std::pair{640, 480}, {1600, 600}, {801, 1000}, {3843, 2161}}) {
        const ScreenLayout layout = fitScreen(width, height);
        std::vector<std::uint32_t> output(static_cast<std::size_t>(width) * height, 0x123456);
        FramePainter painter(0x000000, 0xffffff);
        painter.paint(memory, layout, output.data(), width);
        EXPECT_EQ(screenSeenIn(output, width, layout, 5, 0, 9, 3), picture) << width << "x" << height;
        EXPECT_EQ(screenSeenIn(output, width, layout, 631, 197, 9, 3), picture) << width << "x" << height;
        int inside = 0, untouched = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool in = x >= layout.left && x < layout.left + layout.width && y >= layout.top &&
                                y < layout.top + layout.height;
                const bool painted = output[static_cast<std::size_t>(y) * width + x] != 0x123456;
                inside += in && painted;
                untouched += !in && !painted;
            }
        EXPECT_EQ(inside, layout.width * layout.height);
        EXPECT_EQ(untouched, width * height - layout.width * layout.height);
    }
}

TEST(FramePainter, EveryOutputRowShowsOneWholeScreenRow)
{
    DisplayMemory memory{};
    for (int y = 0; y < 200; y += 2) drawRows(memory, 0, y, {std::string(640, '#')});
    const ScreenLayout layout = fitScreen(640, 480);
    std::vector<std::uint32_t> output(640 * 480);
    FramePainter(0, 0xffffff).paint(memory, layout, output.data(), 640);
    int whiteRows = 0;
    for (int y = 0; y < 480; ++y) {
        const std::uint32_t first = output[y * 640];
        for (int x = 1; x < 640; ++x) ASSERT_EQ(output[y * 640 + x], first) << "row " << y << " is mixed";
        whiteRows += first == 0xffffff;
    }
    EXPECT_EQ(whiteRows, 240);  // 100 white screen rows of 2.4 output rows each
}

TEST(FramePainter, EveryOutputPixelShowsTheScreenPixelTheLayoutPutsThere)
{
    // Widths that are multiples of 320 are widened a byte at a time, the others a pixel at a time.
    DisplayMemory memory{};
    std::mt19937 random(8);
    for (auto& byte : memory) byte = static_cast<std::uint8_t>(random());
    for (const auto& [width, height] : {std::pair{1280, 960},
                                        {3840, 2160},
                                        {3843, 2161},
                                        {960, 720},
                                        {640, 480},
                                        {1920, 1080},
                                        {1000, 700},
                                        {801, 1000}}) {
        const ScreenLayout layout = fitScreen(width, height);
        std::vector<std::uint32_t> output(static_cast<std::size_t>(width) * height);
        FramePainter painter(0x000000, 0xffffff);
        painter.paint(memory, layout, output.data(), width);
        for (int y = layout.top; y < layout.top + layout.height; ++y) {
            for (int x = layout.left; x < layout.left + layout.width; ++x) {
                const int column = screenColumnAt(layout, x), row = screenRowAt(layout, y);
                const std::uint32_t expected = pixelOf(memory, column, row) ? 0xffffff : 0x000000;
                ASSERT_EQ(output[static_cast<std::size_t>(y) * width + x], expected)
                    << width << "x" << height << ": output (" << x << ", " << y << ") shows screen (" << column << ", "
                    << row << ")";
            }
        }
    }
}

TEST(FramePainter, ChangedAreaBoundsEveryDifferenceAndPaintingItMatchesAFullPaint)
{
    DisplayMemory before{};
    drawRows(before, 100, 50,
             {
                 "####",
                 "#..#",
                 "####",
             });
    EXPECT_FALSE(changedArea(before, before));

    DisplayMemory now = before;
    drawRows(now, 13, 7, {"#"});
    drawRows(now, 300, 120,
             {
                 "..",
                 "..",
             });  // removes part of nothing: no change
    drawRows(now, 101, 51, {"##"});
    drawRows(now, 630, 8, {"#"});
    const std::optional<ScreenRect> area = changedArea(now, before);
    ASSERT_TRUE(area);
    EXPECT_EQ((std::vector<int>{area->left, area->right, area->top, area->bottom}),
              (std::vector<int>{8, 631, 7, 51}));  // whole bytes

    const ScreenLayout layout = fitScreen(1000, 700);
    std::vector<std::uint32_t> full(1000 * 700), partial(1000 * 700);
    FramePainter painter(0, 0xffffff);
    painter.paint(now, layout, full.data(), 1000);
    painter.paint(before, layout, partial.data(), 1000);
    painter.paint(now, layout, partial.data(), 1000, area->top, area->bottom);
    EXPECT_TRUE(full == partial) << "painting the changed rows leaves the rest as a full paint has it";

    const ScreenLayout output = outputAreaOf(layout, *area);
    EXPECT_EQ(screenColumnAt(layout, output.left), 8);
    EXPECT_EQ(screenColumnAt(layout, output.left - 1), 7);
    EXPECT_EQ(screenColumnAt(layout, output.left + output.width - 1), 631);
    EXPECT_EQ(screenColumnAt(layout, output.left + output.width), 632);
    EXPECT_EQ(screenRowAt(layout, output.top), 7);
    EXPECT_EQ(screenRowAt(layout, output.top - 1), 6);
    EXPECT_EQ(screenRowAt(layout, output.top + output.height - 1), 51);
    EXPECT_EQ(screenRowAt(layout, output.top + output.height), 52);
}

TEST(KeyMap, ControlAndExtendedKeysGiveTheirCodes)
{
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        std::string code;
    };
    const std::vector<Case> cases = {
        {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
        {SDLK_RETURN, KMOD_NONE, "\r"},
        {SDLK_KP_ENTER, KMOD_NONE, "\r"},
        {SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDLK_TAB, KMOD_NONE, "\t"},
        {SDLK_c, KMOD_LCTRL, "\x03"},
        {SDLK_c, KMOD_RCTRL, "\x03"},
        {SDLK_UP, KMOD_NONE, extended(72)},
        {SDLK_DOWN, KMOD_NONE, extended(80)},
        {SDLK_LEFT, KMOD_NONE, extended(75)},
        {SDLK_RIGHT, KMOD_NONE, extended(77)},
        {SDLK_HOME, KMOD_NONE, extended(71)},
        {SDLK_END, KMOD_NONE, extended(79)},
        {SDLK_INSERT, KMOD_NONE, extended(82)},
        {SDLK_DELETE, KMOD_NONE, extended(83)},
        {SDLK_LEFT, KMOD_LCTRL, extended(115)},
        {SDLK_RIGHT, KMOD_RCTRL, extended(116)},
        {SDLK_END, KMOD_LCTRL, extended(117)},
        {SDLK_HOME, KMOD_LCTRL, extended(119)},
        {SDLK_UP, KMOD_LCTRL, extended(72)},
        {SDLK_F1, KMOD_NONE, extended(59)},
        {SDLK_F5, KMOD_NONE, extended(63)},
        {SDLK_F10, KMOD_NONE, extended(68)},
        {SDLK_RETURN, KMOD_LSHIFT, "\r"},
    };
    for (const Case& c : cases) {
        const MappedKey mapped = mapKeyDown(c.key, c.modifiers);
        EXPECT_EQ(mapped.action, KeyAction::Key) << SDL_GetKeyName(c.key);
        EXPECT_EQ(mapped.code, c.code) << SDL_GetKeyName(c.key);
    }
}

TEST(KeyMap, FullScreenKeysStayWithTheHostAndTextKeysComeFromTextInput)
{
    EXPECT_EQ(mapKeyDown(SDLK_F11, KMOD_NONE).action, KeyAction::ToggleFullScreen);
    EXPECT_EQ(mapKeyDown(SDLK_RETURN, KMOD_LALT).action, KeyAction::ToggleFullScreen);
    EXPECT_EQ(mapKeyDown(SDLK_KP_ENTER, KMOD_RALT).action, KeyAction::ToggleFullScreen);
    for (const SDL_Keycode key : {SDLK_a, SDLK_c, SDLK_SPACE, SDLK_1, SDLK_F12, SDLK_LSHIFT})
        EXPECT_EQ(mapKeyDown(key, KMOD_NONE).action, KeyAction::None) << SDL_GetKeyName(key);

    EXPECT_EQ(printableKeys("aZ ~#"), "aZ ~#");
    EXPECT_EQ(printableKeys("a\xc3\xa9"
                            "b"),
              "ab");  // characters beyond ASCII have no key
    EXPECT_EQ(printableKeys("\t\x7f"), "");
}

const GlyphRows& solidGlyph(unsigned char)
{
    static const GlyphRows solid{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    return solid;
}

TEST(QuitQuestion, IsDrawnInsideItsBoxOverACopyOfTheScreenWithTheAnswerHighlighted)
{
    const ScreenRect box = quitQuestionBox;
    DisplayMemory screen{};
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) setPixelOf(screen, x, y, (x + y) % 3 == 0);
    const DisplayMemory before = screen;
    drawQuitQuestion(screen, QuitAnswer::No, UnsavedPicture::KeptForRecovery, &solidGlyph);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
            if (!inside) {
                ASSERT_EQ(pixelOf(screen, x, y), pixelOf(before, x, y)) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(pixelOf(screen, box.left, box.top), 1) << "no frame";
    EXPECT_EQ(pixelOf(screen, box.left + 1, box.top + 1), 0) << "the box is not cleared";
    // The highlighted "No" is white inside, "Yes" black.
    EXPECT_EQ(pixelOf(screen, quitNoButton.left + 2, quitNoButton.top + 2), 1);
    EXPECT_EQ(pixelOf(screen, quitYesButton.left + 2, quitYesButton.top + 2), 0);
    drawQuitQuestion(screen, QuitAnswer::Yes, UnsavedPicture::KeptForRecovery, &solidGlyph);
    EXPECT_EQ(pixelOf(screen, quitNoButton.left + 2, quitNoButton.top + 2), 0);
    EXPECT_EQ(pixelOf(screen, quitYesButton.left + 2, quitYesButton.top + 2), 1);
}

// The words say what Yes does with the picture, every character of both lines whole between the
// frame and the buttons (a solid glyph is 64 white pixels).
TEST(QuitQuestion, SaysWhetherThePictureIsKeptOrLost)
{
    const std::array<std::string_view, 2> kept = quitQuestionLines(UnsavedPicture::KeptForRecovery);
    EXPECT_EQ(std::string(kept[0]) + " " + std::string(kept[1]),
              "Quit ZEL? The picture is not saved; it is kept for zel --recover.");
    const std::array<std::string_view, 2> lost = quitQuestionLines(UnsavedPicture::Lost);
    EXPECT_EQ(std::string(lost[0]) + " " + std::string(lost[1]),
              "Quit ZEL? The picture is not saved and will be lost.");
    for (const auto& [unsaved, characters] :
         {std::pair{UnsavedPicture::KeptForRecovery, 35 + 29}, std::pair{UnsavedPicture::Lost, 34 + 17}}) {
        DisplayMemory screen{};
        drawQuitQuestion(screen, QuitAnswer::No, unsaved, &solidGlyph);
        const ScreenRect box = quitQuestionBox;
        EXPECT_EQ(countWhite(screen, box.left + 4, box.top + 4, box.right - 4, quitYesButton.top - 2), 64 * characters);
    }
}

TEST(QuitQuestion, APointAnswersOnlyInsideAButton)
{
    struct Case {
        int x, y;
        std::optional<QuitAnswer> answer;
    };
    const Case cases[] = {
        {quitYesButton.left, quitYesButton.top, QuitAnswer::Yes},
        {quitYesButton.right, quitYesButton.bottom, QuitAnswer::Yes},
        {quitNoButton.left, quitNoButton.bottom, QuitAnswer::No},
        {quitNoButton.right, quitNoButton.top, QuitAnswer::No},
        {quitYesButton.left - 1, quitYesButton.top, std::nullopt},
        {quitNoButton.right + 1, quitNoButton.top, std::nullopt},
        {quitNoButton.left, quitNoButton.top - 1, std::nullopt},
        {320, 80, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(quitAnswerAt(c.x, c.y), c.answer) << c.x << ", " << c.y;
}

}  // namespace
