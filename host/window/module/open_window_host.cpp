// The one symbol the window module exports: the program finds it with dlsym by this name.
#include "host/window/window_host.h"
#include "host/window_loader.h"

extern "C" __attribute__((visibility("default"))) Host* zelOpenWindowHost(std::optional<Script> script,
                                                                          const HostOptions& options)
{
    return makeWindowHost(std::move(script), options).release();
}

// The entry has the type the program calls it by.
[[maybe_unused]] constexpr OpenWindowHost checkedEntry = &zelOpenWindowHost;
