#include "tests/tools/gestures.h"

#include <algorithm>
#include <stdexcept>

#include "services/raster_screen.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

std::string moveTo(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

std::string pressAt(int x, int y) { return moveTo(x, y) + "down left\n"; }

std::string hold(int polls) { return "hold " + std::to_string(polls) + "\n"; }

std::string dragThrough(const std::vector<Pixel>& points)
{
    std::string script = pressAt(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) script += moveTo(points[i].x, points[i].y);
    return script + release;
}

std::string texturedBackground()
{
    std::string script = chooseTool(5, 1) + pressAt(20, 15);
    for (int y = 15; y <= 135; y += 5) {
        for (int x = 20; x <= 340; x += 7) script += moveTo(x, y);
    }
    return script + release;
}

const DisplayMemory& texturedScreen()
{
    static const DisplayMemory screen = [] {
        const ZelRun run = runZel(dismissTitle + texturedBackground());
        if (!run.screenDumped) throw std::runtime_error("the textured background run dumped no screen");
        return run.screen;
    }();
    return screen;
}

DisplayMemory paintedOver(DisplayMemory screen, const std::vector<Pixel>& pixels, int ink)
{
    for (const Pixel& p : pixels) {
        if (p.x >= 0 && p.x < screenWidth && p.y >= 0 && p.y < screenHeight) setPixelOf(screen, p.x, p.y, ink);
    }
    return screen;
}

std::vector<Pixel> boxEdges(int x1, int y1, int x2, int y2)
{
    std::vector<Pixel> pixels;
    for (const Pixel& p : boxArea(x1, y1, x2, y2)) {
        const bool onEdge = p.x == x1 || p.x == x2 || p.y == y1 || p.y == y2;
        if (onEdge) pixels.push_back(p);
    }
    return pixels;
}

std::vector<Pixel> boxArea(int x1, int y1, int x2, int y2)
{
    std::vector<Pixel> pixels;
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) pixels.push_back({x, y});
    }
    return pixels;
}

namespace {

template <typename Draw>
std::vector<Pixel> pixelsPaintedBy(Draw draw)
{
    DisplayMemory& screen = displayMemory();
    const DisplayMemory saved = screen;
    screen.fill(0);
    draw();
    std::vector<Pixel> pixels;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (pixelOf(screen, x, y)) pixels.push_back({x, y});
        }
    }
    screen = saved;
    return pixels;
}

}  // namespace

std::vector<Pixel> pixelsOfLine(int x1, int y1, int x2, int y2)
{
    return pixelsPaintedBy([&] { drawLine({x1, y1}, {x2, y2}, 1); });
}

std::vector<Pixel> pixelsOfCircle(int cx, int cy, int radius)
{
    return pixelsPaintedBy([&] { drawCircle({cx, cy}, static_cast<float>(radius), 1); });
}

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

::testing::AssertionResult leavesOnlyThePaintedPixels(const PaintCase& c)
{
    const bool textured = c.background == Background::Textured;
    const ZelRun run =
        runZel(dismissTitle + (textured ? texturedBackground() : "") + chooseTool(c.tool, c.ink) + c.gesture);
    if (!run.screenDumped) return ::testing::AssertionFailure() << "no screen dumped: " << run.output;
    return sameScreen(run.screen, paintedOver(textured ? texturedScreen() : DisplayMemory{}, c.painted, c.ink));
}
