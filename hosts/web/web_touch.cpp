#include "hosts/web/web_touch.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

// clang-format off
// id, tool (0 finger, 1 pen), phase (0 down, 1 move, 2 up, 3 cancel), CSS x and y, canvas x and
// y, pen buttons, time; the page keeps them in the order of their events.
EM_JS(void, zelTakeTouch, (double* fields), {
    const sample = Module.zelPage.touches.shift() || [0, 0, 3, 0, 0, 0, 0, 0, 0];
    HEAPF64.set(sample, fields >> 3);
});
EM_JS(void, zelChangeView, (double zoomBy, double fromX, double fromY, double toX, double toY), {
    if (Module.zelPage.changeView) Module.zelPage.changeView(zoomBy, fromX, fromY, toX, toY);
});
// clang-format on

TouchSample takePageTouch(const OutputRect& layout)
{
    std::array<double, 9> fields{};
    zelTakeTouch(fields.data());
    TouchSample sample;
    sample.id = static_cast<int>(fields[0]);
    sample.tool = fields[1] == 1 ? TouchTool::Pen : TouchTool::Finger;
    sample.phase = static_cast<TouchPhase>(std::clamp(static_cast<int>(fields[2]), 0, 3));
    sample.viewX = fields[3];
    sample.viewY = fields[4];
    sample.column = screenColumnAt(layout, static_cast<int>(fields[5]));
    sample.row = screenRowAt(layout, static_cast<int>(fields[6]));
    sample.penButtons = static_cast<int>(fields[7]);
    sample.timeMs = fields[8];
    return sample;
}

void changePageView(const ViewChange& change)
{
    zelChangeView(change.zoomBy, change.fromX, change.fromY, change.toX, change.toY);
}
