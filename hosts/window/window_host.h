// The window host on SDL2: the screen in a resizable window at the display's 4:3 aspect, the real
// mouse and keyboard (or a script played at the window's pace), the speaker as a square wave.
// makeWindowHost throws HostUnavailable when no display can be opened.
#pragma once
#include <memory>
#include <optional>

#include "base/host.h"
#include "hosts/host_options.h"
#include "hosts/script.h"
#include "hosts/window_loader.h"

std::unique_ptr<Host> makeWindowHost(std::optional<Script> script, const HostOptions& options);
