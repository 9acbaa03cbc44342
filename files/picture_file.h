// Picture files: a 7-byte memory-image header (FD, segment B800, offset 0, length 4000h) and the
// 16,384 bytes of display memory. Failures raise the numbered file errors (5 device name,
// 53 not found, 54 short file, 61 disk full, 64 bad name, 67 too many files, 70 locked,
// 75 access refused, 76 path not found).
#pragma once
#include <array>
#include <string>
#include <string_view>

inline constexpr int pictureHeaderBytes = 7;
inline constexpr int pictureFileBytes = 16391;

void writePictureFile(const std::string& name);
// The two pieces a picture file of display memory as it is now is written in: header and body.
std::array<std::string_view, 2> pictureFilePieces();
void readPictureFile(const std::string& name);
