#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "files/command_line.h"
#include "files/file_access.h"
#include "files/load.h"
#include "files/picture_file.h"
#include "files/png_image.h"
#include "services/flood_fill.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "shell/main_loop.h"
#include "shell/status_line.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/error_number.h"
#include "tests/support/picture.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/zel_run.h"

namespace {

class StatusLineTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        app.tool = 1;
        app.toolChosen = false;
        app.pictureName.clear();
        app.storedPicture.fill(0);
    }
};

TEST_F(StatusLineTest, SaysTheHintThenTheToolAndMarksAPictureThatDiffersFromItsFile)
{
    struct Case {
        const char* name;
        bool toolChosen;
        const char* pictureName;
        bool drawnOn;
        std::string expected;
    };
    const Case cases[] = {
        {"start", false, "", false, "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit"},
        {"drawn on before a tool is chosen", false, "", true,
         "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 *new picture"},
        {"tool chosen", true, "", false, "ZEL \u2014 9. Circle"},
        {"tool chosen, drawn on", true, "", true, "ZEL \u2014 9. Circle \u2014 *new picture"},
        {"loaded or saved", true, "ART.PIC", false, "ZEL \u2014 9. Circle \u2014 ART.PIC"},
        {"changed since", true, "ART.PIC", true, "ZEL \u2014 9. Circle \u2014 *ART.PIC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        app.tool = 9;
        app.toolChosen = c.toolChosen;
        app.pictureName = c.pictureName;
        if (c.drawnOn) setPixelOf(displayMemory(), 10, 10, 1);
        drawCrosshair();  // the crosshair alone is no change to the picture
        EXPECT_EQ(statusLine(), c.expected);
        removeCrosshair();
    }
}

// The mark is known from the writes themselves: each way of drawing marks the picture at once,
// with the crosshair shown before and after as the main loop shows it, and putting the picture
// back unmarks it.
TEST_F(StatusLineTest, EveryWayOfWritingMarksThePictureAndPuttingItBackUnmarksIt)
{
    const std::uint8_t tile[] = {0xAA, 0x55};
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"a pixel", [] { setPixel(5, 7, 1); }},
        {"a line", [] { drawLine(0, 199, 639, 0, 1); }},
        {"a span", [] { paintSpan(3, 4, 150, 0xFF); }},
        {"a filled box", [] { fillBox(600, 190, 639, 199, 1); }},
        {"a circle", [] { drawCircle(320, 100, 30, 1); }},
        {"a colour fill", [] { fillByColour(10, 10, 1); }},
        {"a tile fill", [&] { fillByTile(10, 10, tile); }},
        {"text",
         [] {
             setTextCursor(25, 80);
             printText("x");
         }},
        {"a put",
         [] {
             ImageBuffer block;
             dimensionBuffer(block, 40);
             fillBox(0, 0, 7, 7, 1);
             getImage(0, 0, 7, 7, block);
             fillBox(0, 0, 7, 7, 0);
             putImage(400, 60, block, PutAction::Copy);
         }},
    };
    app.pictureName = "ART.PIC";
    app.cursorX = 320;
    app.cursorY = 100;
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        fillBox(0, 0, screenWidth - 1, screenHeight - 1, 0);
        notePictureStored("ART.PIC");
        getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
        drawCrosshair();
        EXPECT_EQ(statusLine(),
                  "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 ART.PIC");
        removeCrosshair();
        write();
        drawCrosshair();
        EXPECT_EQ(statusLine(),
                  "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 *ART.PIC");
        removeCrosshair();
        putImage(0, 0, app.undoBuffer, PutAction::Copy);
        EXPECT_EQ(statusLine(),
                  "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 ART.PIC");
    }
}

// A move that only redraws the crosshair writes nothing that counts, so the status line has
// nothing to compare; the mark stays what it was, over a changed picture and an unchanged one.
TEST_F(StatusLineTest, MovesOfTheCrosshairAloneLeaveThePictureUnwrittenAndTheMarkAsItWas)
{
    for (const bool drawnOn : {false, true}) {
        SCOPED_TRACE(drawnOn ? "drawn on" : "as stored");
        SetUp();
        app.toolChosen = true;
        app.tool = 9;
        displayMemory() = patternedScreen(5);
        notePictureStored("ART.PIC");
        if (drawnOn) setPixelOf(displayMemory(), 600, 10, 1 - pixelOf(displayMemoryForReading(), 600, 10));
        drawCrosshair();
        const std::string before = statusLine();
        const std::uint64_t writes = displayWriteCount();
        host.mouseSamples = {{0, 0, 0}, {639, 199, 0}, {600, 10, 0}, {1, 198, 0}, {320, 100, 0}};
        runUntilProgramExit(mainLoop);
        EXPECT_EQ(displayWriteCount(), writes);
        EXPECT_EQ(host.statusTexts.back(), before);
        EXPECT_EQ(before, drawnOn ? "ZEL \u2014 9. Circle \u2014 *ART.PIC" : "ZEL \u2014 9. Circle \u2014 ART.PIC");
    }
}

TEST_F(StatusLineTest, GivesTheHostTheLineOnlyWhenItChangesAndAgainAfterAnError)
{
    app.toolChosen = true;
    app.tool = 9;
    showStatusLine();
    showStatusLine();
    setPixel(1, 1, 1);
    showStatusLine();
    showStatusLine();
    showErrorStatus(53);
    showStatusLine();
    app.tool = 1;
    showStatusLine();
    EXPECT_EQ(host.statusTexts, (std::vector<std::string>{
                                    "ZEL \u2014 9. Circle", "ZEL \u2014 9. Circle \u2014 *new picture",
                                    "ZEL \u2014 error 53: file not found", "ZEL \u2014 9. Circle \u2014 *new picture",
                                    "ZEL \u2014 1. Box \u2014 *new picture"}));
}

TEST_F(StatusLineTest, TheErrorScreenSaysTheErrorsMeaningAndTheFileItCameFrom)
{
    showErrorStatus(53);
    showErrorStatus(7);
    showErrorStatus(99);
    showErrorStatus(53, "art.pic");
    EXPECT_EQ(host.statusTexts,
              (std::vector<std::string>{"ZEL \u2014 error 53: file not found", "ZEL \u2014 error 7: out of memory",
                                        "ZEL \u2014 error 99", "ZEL \u2014 error 53: file not found: art.pic"}));
}

// The file a picture read or write failed on is noted for the error screen, which takes it once.
TEST_F(StatusLineTest, AFailedPictureFileIsNotedForTheErrorScreenOnce)
{
    TempFolder folder;
    const std::string missing = folder.file("missing.pic");
    EXPECT_EQ(errorNumberOf([&] { readPictureFile(missing); }), 53);
    EXPECT_EQ(takeFailedFile(), missing);
    EXPECT_EQ(takeFailedFile(), "");
    EXPECT_EQ(errorNumberOf([&] { writePictureFile(folder.file("no-folder/art.pic")); }), 76);
    EXPECT_EQ(takeFailedFile(), folder.file("no-folder/art.pic"));
    EXPECT_EQ(errorNumberOf([] { raiseError(5); }), 5);
    EXPECT_EQ(takeFailedFile(), "") << "an error of no file named one";
}

TEST_F(StatusLineTest, ChoosingAToolFromTheMenuShowsIt)
{
    drawCrosshair();
    host.mouseSamples = {{500, 85, 2}, {500, 85, 0}};
    runUntilProgramExit(mainLoop);
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(), "ZEL \u2014 9. Circle");
}

class DroppedPicture : public StatusLineTest {
protected:
    void SetUp() override
    {
        StatusLineTest::SetUp();
        before = patternedScreen(3);
        dropped = patternedScreen(8);
        displayMemory() = before;
    }

    // A picture file of `dropped` in the test's folder.
    std::string pictureFile(const std::string& name)
    {
        displayMemory() = dropped;
        writePictureFile(folder.file(name));
        displayMemory() = before;
        return folder.file(name);
    }

    TempFolder folder;
    DisplayMemory before{};
    DisplayMemory dropped{};
};

TEST_F(DroppedPicture, LoadsAsLoadDoesAfterAnUndoSnapshot)
{
    host.droppedFiles = {pictureFile("art.pic")};
    loadDroppedPicture();
    ASSERT_TRUE(crosshairShown());
    removeCrosshair();
    EXPECT_TRUE(sameScreen(displayMemory(), dropped));
    EXPECT_FALSE(host.queuedTones.empty()) << "no file cue";
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(),
              "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 art.pic");
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    EXPECT_TRUE(sameScreen(displayMemory(), before)) << "undo does not bring back the picture before the drop";
}

TEST_F(DroppedPicture, ARecoveredPictureHasTheNameItWasLastSavedUnderAndIsUnsaved)
{
    const std::string hint = "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 ";
    struct Case {
        const char* what;
        std::optional<std::string> recoveredName;
        std::string expected;
    };
    const Case cases[] = {
        {"a picture named on the command line", std::nullopt, hint + "zel-77.pic"},
        {"a recovered picture last saved as art.pic", "art.pic", hint + "*art.pic"},
        {"a recovered picture never saved", "", hint + "*new picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        setCommandLineText(pictureFile("zel-77.pic"));
        host.recoveredPath = folder.file("zel-77.pic");
        host.recoveredName = c.recoveredName;
        loadPictureFromCommandLine();
        setCommandLineText("");
        EXPECT_EQ(statusLine(), c.expected);
    }
}

TEST_F(DroppedPicture, APngIsImportedWithTheThresholdOfConvert)
{
    const std::string png = encodePng(dropped, PngLayout::SquarePixels);
    writeFileBytes(folder.file("photo.PNG"), png);
    host.droppedFiles = {folder.file("photo.PNG")};
    loadDroppedPicture();
    removeCrosshair();
    EXPECT_TRUE(sameScreen(displayMemory(), decodePng(png, Reduction::Threshold)));
    EXPECT_EQ(app.pictureName, "") << "an imported PNG has no picture file yet";
}

TEST_F(DroppedPicture, ABadFileRaisesItsErrorAfterTheSnapshot)
{
    writeFileBytes(folder.file("broken.png"), "\x89PNG\r\n\x1a\n and no more");
    writeFileBytes(folder.file("short.pic"), std::string(100, 'x'));
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c :
         {Case{folder.file("missing.pic"), 53}, Case{folder.file("broken.png"), 54},
          Case{folder.file("short.pic"), errorNumberOf([&] { readPictureFile(folder.file("short.pic")); })}}) {
        SCOPED_TRACE(c.path);
        displayMemory() = before;
        host.droppedFiles = {c.path};
        EXPECT_EQ(errorNumberOf(loadDroppedPicture), c.error);
        EXPECT_NE(c.error, 0);
        DisplayMemory snapshot{};
        displayMemory().swap(snapshot);
        putImage(0, 0, app.undoBuffer, PutAction::Copy);
        EXPECT_TRUE(sameScreen(displayMemory(), before)) << "the snapshot was not taken first";
    }
}

TEST_F(DroppedPicture, NothingDroppedChangesNothing)
{
    loadDroppedPicture();
    EXPECT_TRUE(sameScreen(displayMemory(), before));
    EXPECT_TRUE(host.statusTexts.empty());
}

}  // namespace
