#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

ScratchFile::ScratchFile(const std::uint8_t* data, std::size_t size)
{
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/zel-fuzz-" + std::to_string(getpid());
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    fuzzCheck(out.good(), "cannot write the scratch file");
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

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
