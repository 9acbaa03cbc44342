#include "files/picture_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/file_access.h"
#include "files/file_replace.h"

namespace {

// Signature FD, segment B800h, offset 0, length 4000h: little-endian words.
constexpr std::array<char, pictureHeaderBytes> savedHeader{'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};

int wordAt(const std::array<std::uint8_t, pictureHeaderBytes>& header, int at)
{
    return header[at] | (header[at + 1] << 8);
}

// The header's bytes that fall outside display memory are read in pieces of this size and
// dropped, so that no length word decides how much memory a load takes.
constexpr int droppedChunkBytes = 4096;

// The signature and the segment are not examined. Data goes to display memory at the header's
// offset; of a header whose offset and length reach past the end of display memory, the part
// that falls inside is stored and the rest is read and dropped. A file that ends before
// 7 + length bytes raises 54 with what it held already in place; later bytes are ignored.
void readPictureBytes(const std::string& name)
{
    ReadableFile file = openForReading(name, DeviceNameError::IllegalFunctionCall);
    std::array<std::uint8_t, pictureHeaderBytes> header{};
    if (file.read(header) < header.size()) raiseError(54);

    const int offset = wordAt(header, 3);
    const int length = wordAt(header, 5);
    const int inside = std::clamp(displayMemoryBytes - offset, 0, length);
    const std::span<std::uint8_t> destination(displayMemory().data() + std::min(offset, displayMemoryBytes),
                                              static_cast<std::size_t>(inside));
    if (file.read(destination) < destination.size()) raiseError(54);

    std::array<std::uint8_t, droppedChunkBytes> dropped{};
    for (int rest = length - inside; rest > 0; rest -= droppedChunkBytes) {
        const std::span<std::uint8_t> chunk(dropped.data(),
                                            static_cast<std::size_t>(std::min(rest, droppedChunkBytes)));
        if (file.read(chunk) < chunk.size()) raiseError(54);
    }
}

}  // namespace

std::array<std::string_view, 2> pictureFilePieces()
{
    const DisplayMemory& memory = displayMemoryForReading();
    return {std::string_view(savedHeader.data(), savedHeader.size()),
            std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size())};
}

void writePictureFile(const std::string& name)
{
    aboutFile(name, [&] { replaceFile(name, pictureFilePieces(), DeviceNameError::IllegalFunctionCall); });
}

void readPictureFile(const std::string& name)
{
    aboutFile(name, [&] { readPictureBytes(name); });
}
