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

void WebTouch::takeSample(const ScreenLayout& layout)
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
    gestures_.touch(sample);
}

void WebTouch::takeTools(int down)
{
    gestures_.tools(down ? ControlPhase::Down : ControlPhase::Up, emscripten_get_now());
}

void WebTouch::pass(std::deque<std::string>& keys)
{
    gestures_.tick(emscripten_get_now());
    while (auto key = gestures_.takeKey()) keys.push_back(std::move(*key));
    while (const auto change = gestures_.takeViewChange())
        zelChangeView(change->zoomBy, change->fromX, change->fromY, change->toX, change->toY);
}

bool WebTouch::stepPointer(Pointer& pointer)
{
    const std::optional<PointerStep> step = gestures_.takeStep();
    if (!step) return false;
    if (step->at) pointer.moveTo(step->at->column, step->at->row);
    pointer.setButtons(step->buttons);
    return true;
}

void WebTouch::catchUp(Pointer& pointer)
{
    while (stepPointer(pointer)) {}
}

double WebTouch::msUntilDue() const
{
    const std::optional<double> due = gestures_.deadlineMs();
    return due ? std::max(0.0, *due - emscripten_get_now()) : -1;
}
