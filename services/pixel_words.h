// Screen bytes seen 64 pixels at a time: eight bytes as one number with the first byte most
// significant, so that pixel order is bit order (the leftmost pixel in bit 63) and shifts move
// pixels sideways. Each screen row is ten such words, starting on an 8-byte boundary.
#pragma once
#include <cstdint>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>

#include <cstring>

// Wasm has no byte swap: a scalar one takes two dozen instructions, a shuffle of the bytes of a
// vector three.
inline std::uint64_t byteSwapped(std::uint64_t word)
{
    const v128_t reversed = wasm_i8x16_swizzle(wasm_i64x2_splat(static_cast<std::int64_t>(word)),
                                               wasm_i8x16_const(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    return static_cast<std::uint64_t>(wasm_i64x2_extract_lane(reversed, 0));
}

inline std::uint64_t loadPixels(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return byteSwapped(word);
}

inline void storePixels(std::uint8_t* bytes, std::uint64_t pixels)
{
    const std::uint64_t word = byteSwapped(pixels);
    std::memcpy(bytes, &word, sizeof word);
}
#else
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
#endif

// The bits of pixels first .. last (0 .. 63, left to right) of a word.
constexpr std::uint64_t pixelMask(int first, int last)
{
    return (~std::uint64_t{0} >> first) & (~std::uint64_t{0} << (63 - last));
}
