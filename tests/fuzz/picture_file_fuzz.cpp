// Any bytes as a picture file. The load must match a plain model of the format: the header's
// length bytes go to display memory from its offset, the part past the end of display memory is
// dropped, a file shorter than its header says raises 54 with what it held in place, and a file
// shorter than the header touches nothing. Whatever the length word says, the load takes no more
// than a few kilobytes from the heap in all.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/picture_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t heapBytesAllowed = 4096;
bool countingHeap = false;
std::size_t heapBytesTaken = 0;

// Called by the sanitizer's allocator for every allocation of the process.
void countAllocation(const volatile void*, std::size_t size)
{
    if (countingHeap) heapBytesTaken += size;
}
void ignoreRelease(const volatile void*) {}

DisplayMemory patterned()
{
    DisplayMemory memory{};
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return memory;
}

struct ExpectedLoad {
    DisplayMemory memory;
    int error;
};

ExpectedLoad modelLoad(const std::uint8_t* data, std::size_t size)
{
    ExpectedLoad expected{patterned(), 54};
    if (size < 7) return expected;
    const std::size_t offset = data[3] | data[4] << 8;
    const std::size_t length = data[5] | data[6] << 8;
    const std::size_t body = size - 7;
    const std::size_t inside = offset >= expected.memory.size() ? 0 : std::min(length, expected.memory.size() - offset);
    std::copy_n(data + 7, std::min(inside, body),
                expected.memory.begin() + std::ptrdiff_t(std::min(offset, expected.memory.size())));
    expected.error = body < length ? 54 : 0;
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ScratchFile file(data, size);
    const std::string& path = file.path();
    displayMemory() = patterned();
    int error = 0;
    static const int hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
    fuzzCheck(hooked != 0, "cannot watch the heap");
    heapBytesTaken = 0;
    countingHeap = true;
    try {
        readPictureFile(path);
    } catch (const ZelError& raised) {
        error = raised.number();
    }
    countingHeap = false;
    fuzzCheck(heapBytesTaken <= heapBytesAllowed, "the load took memory in step with the file");
    const ExpectedLoad expected = modelLoad(data, size);
    fuzzCheck(error == expected.error, "the load raised the wrong error");
    fuzzCheck(displayMemory() == expected.memory, "the load left display memory other than the file says");
    return 0;
}
