// The one rule for turning a fractional value into a whole number, used for pixel coordinates,
// sizes and tone durations alike: nearest integer, an exact half to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -0.5 -> 0). Values far beyond any screen saturate instead of overflowing;
// NaN gives 0.
#pragma once

int roundHalfEven(float value);
