#include "hosts/script_player.h"

#include <fstream>
#include <iostream>

ScriptPlayer::ScriptPlayer(Script script, ScriptDumps dumps)
    : script_(std::move(script)), dumps_(dumps), display_(&displayMemoryForReading())
{
}

bool ScriptPlayer::atEnd()
{
    if (head_ || ended_) return ended_;
    head_.emplace();
    if (!script_.take(*head_, problem_)) {
        head_.reset();
        if (!problem_.empty()) failOn(problem_);
        ended_ = true;
    }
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
        typeAhead(head());
        advance();
        tookEvent();
        runDumpsAtHead();
    }
    if (headIsMouse()) {
        takeMouseEvent();
    } else if (eventsTaken_ == before) {
        if (atEnd() && typedAheadEmpty()) throw ProgramExit{0};
        tookNothing();
    }
    return pointer_.state();
}

std::string ScriptPlayer::readKey()
{
    const bool secondInARow = keyReadsSincePoll_++ > 0;
    runDumpsAtHead();
    if (!typedAheadEmpty()) {
        std::string key = takeTypedAhead();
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
    const int line = atEnd() ? firstTypedAhead().line : head().line;
    fail(line, "the run stalls here: the program read " + std::to_string(stallReads) + " times without taking an event",
         3);
}

void ScriptPlayer::typeAhead(const ScriptEvent& key)
{
    if (keysInScript_ == 0 && heldKeys_ < held_.size()) {
        TypedKey& held = held_[(firstHeld_ + heldKeys_++) % held_.size()];
        held.key = key.key;
        held.line = key.line;
        return;
    }
    if (keysInScript_++ > 0) return;
    // The first key left in the script: the keys to read again begin here.
    if (keyReader_) keyReader_->moveTo(key);
    else keyReader_.emplace(script_.readerFrom(key));
}

ScriptPlayer::TypedKey& ScriptPlayer::firstTypedAhead()
{
    if (heldKeys_ > 0) return held_[firstHeld_];
    while (!readAgain_) {
        if (!keyReader_->take(keyEvent_, problem_)) {
            failOn(problem_.empty() ? escapedControlBytes(script_.path() + ": the script changed while it was played")
                                    : problem_);
        }
        if (keyEvent_.kind == ScriptEventKind::Key) readAgain_ = TypedKey{keyEvent_.key, keyEvent_.line};
    }
    return *readAgain_;
}

std::string ScriptPlayer::takeTypedAhead()
{
    std::string key = std::move(firstTypedAhead().key);
    if (heldKeys_ > 0) {
        firstHeld_ = (firstHeld_ + 1) % held_.size();
        --heldKeys_;
    } else {
        readAgain_.reset();
        --keysInScript_;
    }
    return key;
}

void ScriptPlayer::failOn(const std::string& problem)
{
    std::cerr << "zel: " << problem << std::endl;
    throw ProgramExit{2};
}

void ScriptPlayer::fail(int line, const std::string& problem, int status)
{
    std::cerr << "zel: " << escapedControlBytes(script_.path() + ":" + std::to_string(line) + ": " + problem)
              << std::endl;
    throw ProgramExit{status};
}
