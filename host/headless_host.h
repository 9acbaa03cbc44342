// The headless host: no window, no audio device, no waiting. Mouse polls and key reads take the
// next events of a script; the tone queue plays on a virtual clock that advances instantly.
// The run ends (HostExit 0) at the first read after the last event, or (HostExit 3) when the
// program reads a million times without consuming an event.
#pragma once
#include <memory>
#include <string>

#include "host/host.h"
#include "host/script.h"

struct HostOptions {
    std::string toneLogPath;  // empty: no tone log
};

std::unique_ptr<Host> makeHeadlessHost(Script script, const HostOptions& options);
