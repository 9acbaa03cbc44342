// What the fuzz targets share: a scratch file that holds one input while it is read, a host whose
// keys and tones come from the input on a virtual clock, and a check that stops the run with a
// message when an oracle disagrees (libFuzzer then keeps the input as a finding).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/fake_host.h"

// The bytes in a file of this process's own (in TMPDIR, else /tmp), removed when the object goes.
class ScratchFile {
public:
    ScratchFile(const std::uint8_t* data, std::size_t size);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The fake host, except that a keyboard with no keys left answers Enter, so typed input ends.
class FuzzHost : public FakeHost {
public:
    std::string readKey() override;
};

// The one host of the fuzz process, bound to the services on first use.
FuzzHost& fuzzHost();

void fuzzCheck(bool holds, const char* what);
