#include "files/loader_program.h"

#include <string_view>
#include <vector>

#include "files/file_access.h"
#include "files/file_replace.h"

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr char quote = '"';

// Line 1190: if a$ is empty, ask for the name with the prompt Filename.
std::string askForNameLine()
{
    return std::string("1190 IF A$=") + quote + quote + " THEN INPUT " + quote + "Filename" + quote + ";a$";
}

std::vector<std::string> loaderLines()
{
    return {
        "1000 REM   **** Screen Loader v1.0 ****",
        "1005 REM   CGA 640x200 Black/White Only",
        "1010 REM",
        "1020 REM  'Zel' Computer Art Package By",
        "1030 REM        The ZEL developers",
        "1040 REM       for the ZEL project",
        "1050 REM",
        "1060 REM This Routine Can be used with",
        "1070 REM GW-Basic, Microsoft QuickBasic,",
        "1080 REM Microsoft Basic Compiler etc...",
        "1090 REM",
        "1100 REM Loading Screen Data into the Wrong",
        "1110 REM Segment/Address can crash your system!",
        "1120 REM",
        "1130 REM a$ = Picture File Name",
        "1140 REM Kick it!...",
        "1150 REM               -oOo-",
        askForNameLine(),
        "1200 DEF SEG = &hb000: REM <-- Screen Data Seg Offset",
        "1210 BLOAD a$:         REM <-- Get Binary Data!",
        "1220 DEF SEG:          REM <-- Restore Basic Seg/Addr",
        "1299 RETURN:           REM <-- Return From gosub",
    };
}

}  // namespace

// Written line by line into a new file that replaces the name only when complete, so a failed
// save never leaves a loader file open or half written.
void writeLoaderFile(const std::string& name)
{
    std::vector<std::string> lines = loaderLines();
    for (auto& line : lines) line += lineEnd;
    const std::vector<std::string_view> pieces(lines.begin(), lines.end());
    aboutFile(name, [&] { replaceFile(name, pieces, DeviceNameError::DeviceUnavailable); });
}
