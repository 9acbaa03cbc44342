// The convert subcommand, run without a screen or a host: PNG images become picture files and
// picture files become PNG images, one output per input, each written atomically like Save.
// A bad command line returns 2 with one line; each input that fails gets one line "FILE: reason"
// and makes the result 1; otherwise 0. No input is ever overwritten.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// `arguments` are the words after "convert".
int runConvert(const std::vector<std::string>& arguments, std::ostream& errors);

extern const char* const convertUsageText;
