// While a guard lives, the signals that would end the program at once (SIGTERM, SIGINT, SIGHUP)
// first run the guard's undo, then end it as they would have. The undo runs in a signal handler,
// so it may only call async-signal-safe functions. A signal the program ignores stays ignored and
// one it catches itself is left to it; a guard inside another finds the outer one's handlers in
// place and leaves them. Nothing here fails.
#pragma once

class StoppingSignalGuard {
public:
    explicit StoppingSignalGuard(void (*undo)());
    ~StoppingSignalGuard();
    StoppingSignalGuard(const StoppingSignalGuard&) = delete;
    StoppingSignalGuard& operator=(const StoppingSignalGuard&) = delete;

private:
    bool installed_ = false;
};
