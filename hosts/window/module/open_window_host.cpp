// The one symbol the window module exports: the program finds it with dlsym by this name.
#include "hosts/window/window_host.h"
#include "hosts/window_loader.h"

extern "C" __attribute__((visibility("default"))) Host* zelOpenWindowHost(std::optional<Script> script,
                                                                          const HostOptions& options)
{
    return makeWindowHost(std::move(script), options).release();
}

// The entry has the type the program calls it by.
[[maybe_unused]] constexpr OpenWindowHost checkedEntry = &zelOpenWindowHost;
