// The link subcommand: zel link [--base URL] PICTURE prints a link that opens PICTURE in the page;
// zel link --read LINK OUT writes the picture file a link carries to OUT, atomically like Save.
// A bad command line returns 2 with one line; a picture, link or output that fails, 1 with one
// line; otherwise 0.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// `arguments` are the words after "link".
int runLink(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

extern const char* const linkUsageText;
