// What the page never asks of the program: it converts images itself, and its input comes from
// the page, never from a script or a headless run. The site's program refuses these with one line
// instead of carrying the code for them.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/convert.h"
#include "hosts/headless_host.h"
#include "hosts/script.h"
#include "hosts/window_loader.h"

int runConvert(const std::vector<std::string>&, std::ostream& errors)
{
    errors << "zel: the page converts images itself; this build has no convert\n";
    return 2;
}

Script readScriptFile(const std::string& path)
{
    throw ScriptError(path + ": the page takes its input from the browser, not from a script");
}

std::unique_ptr<Host> makeHeadlessHost(Script, const HostOptions&)
{
    throw HostUnavailable("zel: the page shows the program; this build has no headless runs");
}
