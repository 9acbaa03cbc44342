// Copying and filling runs of screen bytes for the raster services, in 32-byte blocks, and
// big-endian 64-bit views of screen bytes so that shifts move pixels sideways. Sizes are bytes;
// runs are at most a screen row, too short for string instructions, whose start-up dominates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// Row loops marked so are built for plain x86-64 and for 32-byte vectors; the loader picks one.
#define ZEL_ROW_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define ZEL_ROW_LOOPS
#endif
#define ZEL_INLINE inline __attribute__((always_inline))

// Hides a loop index from the optimiser, which would otherwise merge the block moves of the
// loop back into one string instruction.
#define ZEL_OPAQUE(index) asm("" : "+r"(index))

using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Lanes32 = std::uint16_t __attribute__((vector_size(32)));

ZEL_INLINE void copyBytes(std::uint8_t* target, const std::uint8_t* source, std::size_t count)
{
    if (count >= 32) {
        Bytes32 block;
        for (std::size_t i = 0; i + 32 <= count; i += 32) {
            ZEL_OPAQUE(i);
            std::memcpy(&block, source + i, 32);
            std::memcpy(target + i, &block, 32);
        }
        std::memcpy(&block, source + count - 32, 32);
        std::memcpy(target + count - 32, &block, 32);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        ZEL_OPAQUE(i);
        target[i] = source[i];
    }
}

ZEL_INLINE void fillBytes(std::uint8_t* target, std::uint8_t value, std::size_t count)
{
    if (count >= 32) {
        Bytes32 block;
        for (int i = 0; i < 32; ++i) block[i] = value;
        for (std::size_t i = 0; i + 32 <= count; i += 32) {
            ZEL_OPAQUE(i);
            std::memcpy(target + i, &block, 32);
        }
        std::memcpy(target + count - 32, &block, 32);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        ZEL_OPAQUE(i);
        target[i] = value;
    }
}

// Eight bytes as one number, the first byte most significant.
ZEL_INLINE std::uint64_t loadPixels64(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return __builtin_bswap64(word);
}

ZEL_INLINE void storePixels64(std::uint8_t* bytes, std::uint64_t pixels)
{
    const std::uint64_t word = __builtin_bswap64(pixels);
    std::memcpy(bytes, &word, 8);
}
