#include "files/stopping_signals.h"

#include <signal.h>

#include <array>
#include <cerrno>

namespace {

constexpr std::array<int, 3> stoppingSignals{SIGTERM, SIGINT, SIGHUP};
// At rest between guards: each one puts back the handlers it found.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): kept: each guard sets them and puts them back
std::array<struct sigaction, 3> previousActions{};
std::array<bool, 3> handlerInstalled{};
void (*volatile undoOnSignal)() = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void restorePreviousActions()
{
    for (std::size_t i = 0; i < stoppingSignals.size(); ++i) {
        if (handlerInstalled[i]) sigaction(stoppingSignals[i], &previousActions[i], nullptr);
        handlerInstalled[i] = false;
    }
}

// Undoes, then lets the signal end the program as it would have without us (it is blocked while
// this runs and arrives on return).
extern "C" void onStoppingSignal(int signal)
{
    const int savedErrno = errno;
    if (void (*const undo)() = undoOnSignal) undo();
    undoOnSignal = nullptr;
    restorePreviousActions();
    raise(signal);
    errno = savedErrno;
}

}  // namespace

StoppingSignalGuard::StoppingSignalGuard(void (*undo)())
{
    struct sigaction ours {};
    ours.sa_handler = onStoppingSignal;
    sigfillset(&ours.sa_mask);
    for (std::size_t i = 0; i < stoppingSignals.size(); ++i) {
        struct sigaction found {};
        if (sigaction(stoppingSignals[i], nullptr, &found) != 0) continue;
        if ((found.sa_flags & SA_SIGINFO) || found.sa_handler != SIG_DFL) continue;
        previousActions[i] = found;
        if (!installed_) undoOnSignal = undo;
        handlerInstalled[i] = sigaction(stoppingSignals[i], &ours, nullptr) == 0;
        installed_ = installed_ || handlerInstalled[i];
    }
}

StoppingSignalGuard::~StoppingSignalGuard()
{
    if (!installed_) return;
    restorePreviousActions();
    undoOnSignal = nullptr;
}
