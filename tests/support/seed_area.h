// The area a fill from a seed may change, found without the fill's own method: a plain search
// pixel by pixel through left, right, upper and lower neighbours not of the border colour. The
// flood-fill tests and the fill's fuzz target both judge fills by it; it allocates once, in the
// constructor, and never fails.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/display_memory.h"

class SeedArea {
public:
    SeedArea();

    // The seed's area in `memory`: empty when the seed is off the screen or of the border colour.
    void mark(const DisplayMemory& screen, int seedX, int seedY, int border);
    bool contains(int x, int y) const;

private:
    std::vector<std::uint8_t> inside_;
    std::vector<int> pending_;
};

// The bit of the tile pattern for pixel (x, y): the pattern is tied to the screen, 8 pixels wide.
int tileBit(std::span<const std::uint8_t> pattern, int x, int y);

struct AskedFill {
    int seedX, seedY;
    enum class Kind { ByColour, ByTile } kind;
    int colour;                             // by colour
    std::span<const std::uint8_t> pattern;  // by tile
};

// The border colour of the fill: its colour, or white for a tile fill.
int borderOf(const AskedFill& fill);

enum class Completion { Finished, StoppedByError };

// The first rule a fill broke going from `before` to `after`, or nullptr: no pixel outside the
// area changed, the unseen tails neither; a tile fill changed pixels only to their tile bits; a
// colour fill that finished left no pixel of its area in another colour.
const char* fillFaultOf(const DisplayMemory& before, const DisplayMemory& after, const AskedFill& fill,
                        Completion completion, SeedArea& area);
