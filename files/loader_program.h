// The loader program that Save writes on request: 22 lines of a line-numbered BASIC dialect, each
// ending in CR LF, that load a picture file. Written like a picture file, all or nothing; raises
// 52 for an empty name, 68 for a device name and the picture file's other numbered errors.
#pragma once
#include <string>

void writeLoaderFile(const std::string& name);
