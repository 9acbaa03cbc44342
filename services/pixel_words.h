// Screen bytes seen 64 pixels at a time: eight bytes as one number with the first byte most
// significant, so that pixel order is bit order (the leftmost pixel in bit 63) and shifts move
// pixels sideways. Each screen row is ten such words, starting on an 8-byte boundary.
#pragma once
#include <cstdint>

// Eight bytes from `bytes` on as pixels. Compilers turn this into one load (and a byte swap on
// little-endian machines).
inline std::uint64_t loadPixels(const std::uint8_t* bytes)
{
    return (std::uint64_t{bytes[0]} << 56) | (std::uint64_t{bytes[1]} << 48) | (std::uint64_t{bytes[2]} << 40) |
           (std::uint64_t{bytes[3]} << 32) | (std::uint64_t{bytes[4]} << 24) | (std::uint64_t{bytes[5]} << 16) |
           (std::uint64_t{bytes[6]} << 8) | std::uint64_t{bytes[7]};
}

inline void storePixels(std::uint8_t* bytes, std::uint64_t pixels)
{
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(pixels);
        pixels >>= 8;
    }
}

// The bits of pixels first .. last (0 .. 63, left to right) of a word.
constexpr std::uint64_t pixelMask(int first, int last)
{
    return (~std::uint64_t{0} >> first) & (~std::uint64_t{0} << (63 - last));
}
