// The headless host: no window, no audio device, no waiting. Mouse polls and key reads take the
// next events of a script; the tone queue plays on a virtual clock that advances instantly.
// The run ends (ProgramExit 0) at the first read after the last event, or (ProgramExit 3) when the
// program reads a million times without consuming an event.
#pragma once
#include <memory>

#include "base/host.h"
#include "hosts/host_options.h"
#include "hosts/script.h"

std::unique_ptr<Host> makeHeadlessHost(Script script, const HostOptions& options);
