// The wasm builds have no zlib (it would be a download): links are refused with one line. The
// page makes and reads its links itself.
#include <ostream>

#include "files/link_command.h"

const char* const linkUsageText = "usage: zel link [--base URL] PICTURE | --read LINK OUT\n";

int runLink(const std::vector<std::string>&, std::ostream&, std::ostream& errors)
{
    errors << "zel link: this build has no zlib; run the native program for links\n";
    return 2;
}
