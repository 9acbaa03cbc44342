// How putImage combines an image with the screen under it, bit by bit: OR, AND, the image
// inverted, the image as it is, or XOR; putImage raises error 5 for a number beyond these.
#pragma once

enum class PutAction { Or = 0, And = 1, InvertedCopy = 2, Copy = 3, Xor = 4 };
