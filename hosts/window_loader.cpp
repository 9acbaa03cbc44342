#include "hosts/window_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string noWindow(const std::string& reason)
{
    return "zel: cannot open a window (" + reason + "); to run without one use --headless --script FILE";
}

std::vector<std::filesystem::path> moduleCandidates()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return {ZEL_WINDOW_MODULE_NAME};
    const std::filesystem::path folder = program.parent_path();
    return {folder / ZEL_WINDOW_MODULE_NAME, (folder / ZEL_WINDOW_MODULE_INSTALLED).lexically_normal()};
}

// The module stays loaded for the rest of the run: the host it made runs its code.
OpenWindowHost loadModule()
{
    std::string reasons;
    for (const std::filesystem::path& candidate : moduleCandidates()) {
        std::error_code ignored;
        if (!std::filesystem::exists(candidate, ignored)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            reasons = dlerror();
            continue;
        }
        if (void* entry = dlsym(module, openWindowHostEntry)) return reinterpret_cast<OpenWindowHost>(entry);
        reasons = candidate.string() + " has no entry " + openWindowHostEntry;
        dlclose(module);
    }
    if (reasons.empty())
        reasons = "the window module " ZEL_WINDOW_MODULE_NAME " is not beside the program or installed";
    throw HostUnavailable(noWindow(reasons));
}

}  // namespace

std::unique_ptr<Host> openWindowHost(std::optional<Script> script, const HostOptions& options)
{
    static const OpenWindowHost open = loadModule();
    return std::unique_ptr<Host>(open(std::move(script), options));
}
