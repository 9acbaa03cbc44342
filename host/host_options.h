// What the command line asks of every host, whichever one runs the program.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "host/picture_keeper.h"

struct HostOptions {
    std::string toneLogPath;                // empty: no tone log
    std::filesystem::path recoveryFolder;   // empty: the picture is not kept against a crash
    std::optional<LeftPicture> recovering;  // the left picture loaded at start (zel --recover)
};
