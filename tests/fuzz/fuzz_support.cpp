#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string scratchPath()
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/zel-fuzz-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    fuzzCheck(descriptor >= 0, "cannot make the scratch file");
    close(descriptor);
    return pattern;
}

const std::string& scratchFile()
{
    static const std::string path = [] {
        std::string made = scratchPath();
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return made;
    }();
    return path;
}

}  // namespace

const std::string& scratchFileWith(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchFile();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    fuzzCheck(out.good(), "cannot write the scratch file");
    return path;
}

std::string FuzzHost::readKey()
{
    std::string key = FakeHost::readKey();
    return key.empty() ? std::string("\r") : key;
}

FuzzHost& fuzzHost()
{
    static FuzzHost host;
    return host;
}

void fuzzCheck(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
