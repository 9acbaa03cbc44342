#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>

#include "files/convert.h"
#include "paint/options.h"
#include "tests/support/zel_run.h"

namespace {

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool commandExists(const std::string& name) { return runCommand("command -v " + name).status == 0; }

const std::string sourceDir = ZEL_SOURCE_DIR;

TEST(DesktopEntry, PassesDesktopFileValidate)
{
    if (!commandExists("desktop-file-validate")) {
        GTEST_SKIP() << "desktop-file-validate is missing: scripts/install-deps installs desktop-file-utils";
    }
    const CommandResult result = runCommand("desktop-file-validate '" + sourceDir + "/install/zel.desktop'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR);
}

TEST(Install, PutsProgramEntryIconAndManualUnderDestdirAndPrefix)
{
    TempFolder stage;
    const std::string prefix = "/opt/zel-staged";
    const CommandResult result = runCommand("DESTDIR='" + stage.path() + "' cmake --install '" ZEL_BUILD_DIR
                                            "' --prefix " + prefix);
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string root = stage.path() + prefix;
    EXPECT_TRUE(isExecutableFile(root + "/bin/zel"));
    EXPECT_EQ(runCommand("'" + root + "/bin/zel' --version").output, "zel 1.0\n");
    EXPECT_EQ(readFileBytes(root + "/share/applications/zel.desktop"), readFileBytes(sourceDir + "/install/zel.desktop"));
    EXPECT_EQ(readFileBytes(root + "/share/man/man1/zel.1"), readFileBytes(sourceDir + "/install/zel.1"));

    // The entry starts the installed program and names the installed icon.
    const std::string entry = readFileBytes(root + "/share/applications/zel.desktop");
    EXPECT_NE(entry.find("\nExec=zel "), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=zel\n"), std::string::npos);
    const std::string icon = readFileBytes(root + "/share/icons/hicolor/192x192/apps/zel.png");
    ASSERT_GE(icon.size(), 33u);
    EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: 192 x 192, 1 bit, greyscale.
    EXPECT_EQ(icon.substr(16, 10), std::string("\0\0\0\xc0\0\0\0\xc0\x01\x00", 10));
}

// The options as the usage texts list them, each with its leading dashes.
std::set<std::string> optionsIn(const std::string& usage)
{
    std::set<std::string> options;
    const std::regex option(R"((^|[\s\[|])(--?[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

std::string troffEscaped(const std::string& text) { return std::regex_replace(text, std::regex("-"), "\\-"); }

TEST(ManualPage, NamesEveryOptionEveryScriptCommandAndEveryExitStatus)
{
    const std::string manual = readFileBytes(sourceDir + "/install/zel.1");
    std::set<std::string> options = optionsIn(usageText);
    const std::set<std::string> convertOptions = optionsIn(convertUsageText);
    options.insert(convertOptions.begin(), convertOptions.end());
    EXPECT_GE(options.size(), 14u);
    for (const std::string& option : options) {
        EXPECT_NE(manual.find(troffEscaped(option)), std::string::npos) << option;
    }
    for (const char* command : {"move ", "down ", "up ", "hold ", "key ", "type ", "dump "}) {
        EXPECT_NE(manual.find(std::string("\"") + command, manual.find(".SH SCRIPTS")), std::string::npos) << command;
    }
    const std::size_t statuses = manual.find(".SH EXIT STATUS");
    ASSERT_NE(statuses, std::string::npos);
    for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n", "\n.B 3\n"}) {
        EXPECT_NE(manual.find(status, statuses), std::string::npos) << status;
    }
}

TEST(ManualPage, FormatsWithoutWarnings)
{
    if (!commandExists("groff")) GTEST_SKIP() << "groff is missing, so the manual page cannot be formatted here";
    const CommandResult result = runCommand("groff -man -ww -z '" + sourceDir + "/install/zel.1'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

}  // namespace
