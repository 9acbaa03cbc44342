#include "hosts/touch_pointer.h"

#include <algorithm>

void TouchPointer::pass(double nowMs, std::deque<std::string>& keys)
{
    gestures_.tick(nowMs);
    while (auto key = gestures_.takeKey()) keys.push_back(std::move(*key));
    while (const auto change = gestures_.takeViewChange())
        if (showViewChange_) showViewChange_(*change);
}

bool TouchPointer::step(Pointer& pointer)
{
    const std::optional<PointerStep> step = gestures_.takeStep();
    if (!step) return false;
    if (step->at) pointer.moveTo(step->at->column, step->at->row);
    pointer.setButtons(step->buttons);
    return true;
}

bool TouchPointer::stepForPoll(Pointer& pointer)
{
    step(pointer);
    return gestures_.stepsWaiting();
}

void TouchPointer::catchUp(Pointer& pointer)
{
    while (step(pointer)) {}
}

std::optional<double> TouchPointer::msUntilDue(double nowMs) const
{
    const std::optional<double> due = gestures_.deadlineMs();
    if (!due) return std::nullopt;
    return std::max(0.0, *due - nowMs);
}
