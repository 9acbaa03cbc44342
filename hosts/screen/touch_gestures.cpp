#include "hosts/screen/touch_gestures.h"

#include <cmath>
#include <iterator>

namespace {

constexpr int leftButton = 1;
constexpr int rightButton = 2;
constexpr const char* spaceKey = " ";

PointerStep stepAt(const TouchSample& sample, int buttons) { return {ScreenAt{sample.column, sample.row}, buttons}; }

double distanceBetween(const TouchSample& a, const TouchSample& b)
{
    return std::hypot(a.viewX - b.viewX, a.viewY - b.viewY);
}

}  // namespace

void TouchGestures::queue(const PointerStep& step)
{
    if (step == lastQueued_) return;
    lastQueued_ = step;
    const bool onlyMoves = step.buttons == queuedButtons_;
    if (onlyMoves && lastStepMoves_ && !steps_.empty()) steps_.back() = step;
    else steps_.push_back(step);
    lastStepMoves_ = onlyMoves;
    queuedButtons_ = step.buttons;
}

void TouchGestures::press(int buttons, const TouchSample& at)
{
    buttons_ = buttons;
    gesture_ = Gesture::Buttons;
    queue(stepAt(at, buttons));
}

void TouchGestures::abandon()
{
    const auto primary = contacts_.find(primary_);
    if (buttons_ != 0 || gesture_ == Gesture::Choosing) {
        queue(primary != contacts_.end() ? stepAt(primary->second.last, 0) : PointerStep{std::nullopt, 0});
        if (gesture_ == Gesture::Choosing) toolsLatched_ = false;
    }
    buttons_ = 0;
    gesture_ = Gesture::Ignored;
}

bool TouchGestures::penDown() const
{
    for (const auto& [id, contact] : contacts_)
        if (contact.down.tool == TouchTool::Pen) return true;
    return false;
}

void TouchGestures::touch(const TouchSample& sample)
{
    tick(sample.timeMs);
    if (sample.phase == TouchPhase::Down) {
        if (sample.tool == TouchTool::Pen && (sample.penButtons & penEraser)) return;
        // A hand resting on the screen while a pen draws is no touch.
        if (sample.tool == TouchTool::Finger && penDown()) return;
        // A contact that comes down again without having lifted (its lift was lost) ends first,
        // as a cancelled one does, so that no button carries over to the new touch.
        if (const auto again = contacts_.find(sample.id); again != contacts_.end()) {
            ended(again->second, TouchPhase::Cancel);
            contacts_.erase(again);
            if (contacts_.empty()) gesture_ = Gesture::None;
        }
        contacts_[sample.id] = {sample, sample};
        if (contacts_.size() == 1) start(sample);
        else if (contacts_.size() == 2 && gesture_ != Gesture::Ignored && gesture_ != Gesture::KeyTouch) startPinch();
        else abandon();
        return;
    }
    const auto found = contacts_.find(sample.id);
    if (found == contacts_.end()) return;
    if (sample.phase == TouchPhase::Move) {
        moved(found->second, sample);
        return;
    }
    // A cancelled contact ends where it was last seen; a lifted one where it lifted.
    if (sample.phase == TouchPhase::Up) found->second.last = sample;
    ended(found->second, sample.phase);
    contacts_.erase(found);
    if (contacts_.empty()) gesture_ = Gesture::None;
    else if (gesture_ == Gesture::Pinch) gesture_ = Gesture::Ignored;
}

void TouchGestures::start(const TouchSample& sample)
{
    primary_ = sample.id;
    buttons_ = 0;
    if (keyWait_ == KeyWait::AnyKey) {
        gesture_ = Gesture::KeyTouch;
    } else if (toolsLatched_) {
        gesture_ = Gesture::Choosing;
        queue(stepAt(sample, rightButton));
    } else if (sample.tool == TouchTool::Pen && (sample.penButtons & penBarrel)) {
        press(rightButton, sample);
    } else {
        // The pointer goes to the touch at once; the button waits to learn what the touch is.
        gesture_ = Gesture::Undecided;
        queue(stepAt(sample, 0));
    }
}

void TouchGestures::moved(Contact& contact, const TouchSample& sample)
{
    contact.last = sample;
    if (sample.id != primary_ && gesture_ != Gesture::Pinch) return;
    switch (gesture_) {
    case Gesture::Undecided:
        if (sample.tool == TouchTool::Pen && (sample.penButtons & penBarrel)) {
            press(rightButton, sample);
        } else if (distanceBetween(contact.down, sample) >= touchSlopViewPixels) {
            press(leftButton, contact.down);
            queue(stepAt(sample, leftButton));
        }
        break;
    case Gesture::Buttons: queue(stepAt(sample, buttons_)); break;
    case Gesture::Choosing: queue(stepAt(sample, rightButton)); break;
    case Gesture::Pinch: movePinch(); break;
    case Gesture::None:
    case Gesture::KeyTouch:
    case Gesture::Ignored: break;
    }
}

void TouchGestures::ended(Contact& contact, TouchPhase phase)
{
    if (contact.down.id != primary_) return;
    const bool lifted = phase == TouchPhase::Up;
    switch (gesture_) {
    case Gesture::Undecided:
        // A tap clicks where it touched.
        if (lifted) {
            queue(stepAt(contact.down, leftButton));
            queue(stepAt(contact.down, 0));
        }
        break;
    case Gesture::Buttons:
        queue(stepAt(contact.last, 0));
        buttons_ = 0;
        break;
    case Gesture::KeyTouch:
        if (lifted) keys_.emplace_back(spaceKey);
        break;
    case Gesture::Choosing:
        queue(stepAt(contact.last, rightButton));
        if (toolsHeld_ && lifted) {
            choseWhileHeld_ = true;
        } else {
            queue(stepAt(contact.last, 0));
            toolsLatched_ = false;
        }
        break;
    case Gesture::None:
    case Gesture::Pinch:
    case Gesture::Ignored: break;
    }
}

void TouchGestures::startPinch()
{
    abandon();
    gesture_ = Gesture::Pinch;
    const TouchSample& a = contacts_.begin()->second.last;
    const TouchSample& b = std::next(contacts_.begin())->second.last;
    pinchDistance_ = distanceBetween(a, b);
    pinchX_ = (a.viewX + b.viewX) / 2;
    pinchY_ = (a.viewY + b.viewY) / 2;
}

void TouchGestures::movePinch()
{
    const TouchSample& a = contacts_.begin()->second.last;
    const TouchSample& b = std::next(contacts_.begin())->second.last;
    const double distance = distanceBetween(a, b);
    const double x = (a.viewX + b.viewX) / 2, y = (a.viewY + b.viewY) / 2;
    if (pinchDistance_ > 0 && distance > 0) viewChanges_.push_back({distance / pinchDistance_, pinchX_, pinchY_, x, y});
    pinchDistance_ = distance;
    pinchX_ = x;
    pinchY_ = y;
}

void TouchGestures::tools(ControlPhase phase, double timeMs)
{
    tick(timeMs);
    if (phase == ControlPhase::Up) {
        if (!toolsHeld_) return;
        toolsHeld_ = false;
        if (choseWhileHeld_) {
            queue({std::nullopt, 0});
            toolsLatched_ = false;
            choseWhileHeld_ = false;
        }
        return;
    }
    if (keyWait_ == KeyWait::AnyKey) {
        keys_.emplace_back(spaceKey);
        return;
    }
    // A second tap lets go of the button the first left down.
    if (toolsLatched_ && gesture_ != Gesture::Choosing) {
        queue({std::nullopt, 0});
        toolsLatched_ = false;
        return;
    }
    toolsHeld_ = true;
    toolsLatched_ = true;
    choseWhileHeld_ = false;
    if (gesture_ == Gesture::Undecided) {
        gesture_ = Gesture::Choosing;
        queue(stepAt(contacts_.at(primary_).down, rightButton));
        return;
    }
    if (gesture_ == Gesture::Buttons) abandon();
    queue({std::nullopt, rightButton});
}

void TouchGestures::tick(double nowMs)
{
    if (gesture_ != Gesture::Undecided) return;
    const Contact& contact = contacts_.at(primary_);
    if (nowMs - contact.down.timeMs >= longPressMs) press(rightButton, contact.down);
}

std::optional<double> TouchGestures::deadlineMs() const
{
    if (gesture_ != Gesture::Undecided) return std::nullopt;
    return contacts_.at(primary_).down.timeMs + longPressMs;
}

std::optional<PointerStep> TouchGestures::takeStep()
{
    if (steps_.empty()) return std::nullopt;
    PointerStep step = steps_.front();
    steps_.pop_front();
    return step;
}

std::optional<std::string> TouchGestures::takeKey()
{
    if (keys_.empty()) return std::nullopt;
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

std::optional<ViewChange> TouchGestures::takeViewChange()
{
    if (viewChanges_.empty()) return std::nullopt;
    const ViewChange change = viewChanges_.front();
    viewChanges_.pop_front();
    return change;
}
