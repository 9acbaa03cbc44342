#include "files/write_redirection.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "files/file_paths.h"

namespace {

std::string& redirection()
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetFiles
    static std::string folder;
    return folder;
}

// The private stand-in of the real folder of `name`: one subfolder for each real folder, named
// after a digest of its whole path.
std::string standInOf(const std::string& name)
{
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::absolute(folderOf(name), failed).lexically_normal();
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016zx", std::hash<std::string>{}(real.string()));
    return redirection() + "/" + digest;
}

}  // namespace

void redirectWritesInto(const std::string& folder) { redirection() = folder; }

std::string writeTargetOf(const std::string& name)
{
    if (redirection().empty()) return name;
    const std::string standIn = standInOf(name);
    std::error_code failed;
    if (std::filesystem::is_directory(folderOf(name), failed)) std::filesystem::create_directory(standIn, failed);
    return standIn + "/" + lastPartOf(name);
}

std::string readSourceOf(const std::string& name)
{
    if (redirection().empty()) return name;
    const std::string written = standInOf(name) + "/" + lastPartOf(name);
    std::error_code failed;
    return std::filesystem::exists(written, failed) ? written : name;
}
