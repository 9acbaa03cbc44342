#include "host/script_player.h"

#include <fstream>
#include <iostream>

ScriptPlayer::ScriptPlayer(Script script, Console console, ScriptDumps dumps)
    : script_(std::move(script)), console_(std::move(console)), dumps_(dumps), display_(&displayMemory())
{
}

bool ScriptPlayer::atEnd()
{
    if (head_ || ended_) return ended_;
    try {
        head_ = script_.nextEvent();
    } catch (const ScriptError& error) {
        std::cerr << "zel: " << error.what() << std::endl;
        throw ProgramExit{2};
    }
    ended_ = !head_;
    return ended_;
}

HostMouse ScriptPlayer::pollMouse()
{
    keyReadsSincePoll_ = 0;
    const std::uint64_t before = eventsTaken_;
    runDumpsAtHead();
    if (appliedUnseen_) {
        appliedUnseen_ = false;
        return pointer_.state();
    }
    while (headIs(ScriptEventKind::Key)) {
        typedAhead_.push_back({head().key, head().line});
        advance();
        tookEvent();
        runDumpsAtHead();
    }
    if (headIsMouse()) {
        takeMouseEvent();
    } else if (eventsTaken_ == before) {
        if (atEnd() && typedAhead_.empty()) throw ProgramExit{0};
        tookNothing();
    }
    return pointer_.state();
}

std::string ScriptPlayer::readKey()
{
    const bool secondInARow = keyReadsSincePoll_++ > 0;
    runDumpsAtHead();
    if (!typedAhead_.empty()) {
        std::string key = std::move(typedAhead_.front().key);
        typedAhead_.pop_front();
        tookEvent();
        keyReadsSincePoll_ = 0;
        return key;
    }
    const std::uint64_t before = eventsTaken_;
    if (secondInARow && headIsMouse()) applyMouseEventsUntilKey();
    if (headIs(ScriptEventKind::Key)) {
        std::string key = head().key;
        advance();
        tookEvent();
        keyReadsSincePoll_ = 0;
        return key;
    }
    if (eventsTaken_ == before) {
        if (atEnd()) throw ProgramExit{0};
        tookNothing();
    }
    return {};
}

void ScriptPlayer::runDumpsAtHead()
{
    while (headIs(ScriptEventKind::Dump)) {
        if (dumps_ == ScriptDumps::Written) writeDump(head());
        advance();
    }
}

void ScriptPlayer::writeDump(const ScriptEvent& event)
{
    std::ofstream out(event.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(display_->data()), static_cast<std::streamsize>(display_->size()));
    out.close();
    if (!out) fail(event.line, "cannot write the dump to " + event.path, 2);
}

void ScriptPlayer::takeMouseEvent()
{
    const ScriptEvent& event = head();
    switch (event.kind) {
    case ScriptEventKind::Move: pointer_.moveTo(event.x, event.y); break;
    case ScriptEventKind::Down: pointer_.press(event.buttons); break;
    case ScriptEventKind::Up: pointer_.release(event.buttons ? event.buttons : ~0); break;
    case ScriptEventKind::Pointer:
        if (event.moves) pointer_.moveTo(event.x, event.y);
        pointer_.release(event.released);
        pointer_.press(event.buttons);
        break;
    case ScriptEventKind::Hold:
        if (++holdPolls_ < event.count) {
            tookEvent();
            return;
        }
        holdPolls_ = 0;
        break;
    case ScriptEventKind::Key:
    case ScriptEventKind::Dump: return;
    }
    advance();
    tookEvent();
}

void ScriptPlayer::applyMouseEventsUntilKey()
{
    while (headIsMouse()) {
        if (head().kind == ScriptEventKind::Hold) {
            holdPolls_ = 0;
            advance();
            tookEvent();
        } else {
            takeMouseEvent();
        }
        runDumpsAtHead();
    }
    appliedUnseen_ = true;
}

void ScriptPlayer::tookEvent()
{
    idleReads_ = 0;
    ++eventsTaken_;
}

void ScriptPlayer::tookNothing()
{
    if (++idleReads_ < stallReads) return;
    const int line = atEnd() ? typedAhead_.front().line : head().line;
    fail(line, "the run stalls here: the program read " + std::to_string(stallReads) + " times without taking an event",
         3);
}

void ScriptPlayer::fail(int line, const std::string& problem, int status)
{
    console_(script_.path() + ":" + std::to_string(line) + ": " + problem);
    throw ProgramExit{status};
}
