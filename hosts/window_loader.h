// Opening the window host, which is built as a module of its own (zel-window.so) so that a run
// without a window never loads SDL. The module is looked for beside the program's file (the
// build folder) and then where `make install` puts it, relative to the program's file.
// openWindowHost throws HostUnavailable when the module cannot be loaded or no window opens.
#pragma once
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/host.h"
#include "hosts/host_options.h"
#include "hosts/script.h"

struct HostUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The module's one entry point: its name and type. It has C linkage so that dlsym finds it by this
// name, and so it hands over the new host as a plain pointer that the caller then owns.
inline constexpr const char* openWindowHostEntry = "zelOpenWindowHost";
using OpenWindowHost = Host* (*)(std::optional<Script> script, const HostOptions& options);

std::unique_ptr<Host> openWindowHost(std::optional<Script> script, const HostOptions& options);
