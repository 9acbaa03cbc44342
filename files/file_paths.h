// The folder part of a host path name, for the file operations: plain string work, no failures.
#pragma once
#include <string>

// The folder part of a name with its closing slash ("" for a name in the working folder).
inline std::string folderPrefix(const std::string& name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The folder a name lies in, "." for the working folder.
inline std::string folderOf(const std::string& name)
{
    const std::string prefix = folderPrefix(name);
    return prefix.empty() ? "." : prefix;
}

// The last part of a name, after its folder.
inline std::string lastPartOf(const std::string& name) { return name.substr(folderPrefix(name).size()); }
