#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>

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
    const CommandResult result =
        runCommand("DESTDIR='" + stage.path() + "' cmake --install '" ZEL_BUILD_DIR "' --prefix " + prefix);
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string root = stage.path() + prefix;
    EXPECT_TRUE(isExecutableFile(root + "/bin/zel"));
    EXPECT_EQ(runCommand("'" + root + "/bin/zel' --version").output, "zel 1.0\n");
    EXPECT_EQ(readFileBytes(root + "/share/applications/zel.desktop"),
              readFileBytes(sourceDir + "/install/zel.desktop"));
    EXPECT_EQ(runCommand("zcat '" + root + "/share/man/man1/zel.1.gz'").output,
              readFileBytes(sourceDir + "/install/zel.1"));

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

// The package make deb builds, made here into a folder of the test's own from the same build.
TEST(DebianPackage, DeclaresItsLibrariesHoldsTheInstalledFilesAndInstallsIntoAFreshRoot)
{
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg", "dpkg-shlibdeps"}) {
        if (!commandExists(tool)) GTEST_SKIP() << tool << " is missing: scripts/install-deps installs dpkg-dev";
    }
    TempFolder folder;
    const CommandResult made =
        runCommand("cpack -G DEB --config '" ZEL_BUILD_DIR "/CPackConfig.cmake' -B '" + folder.file("out") + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string package = folder.file("out/zel_1.0_" + runCommand("dpkg --print-architecture").output);
    const std::string deb = package.substr(0, package.size() - 1) + ".deb";

    const CommandResult depends = runCommand("dpkg-deb --field '" + deb + "' Depends");
    ASSERT_EQ(depends.status, 0) << depends.output;
    std::vector<std::string> libraries{"libc6", "libstdc++6", "libpng16-16"};
    const std::string emptyScript = folder.file("empty.txt");
    writeFileBytes(emptyScript, "");
    const bool hasWindow = runZelWith({"--script", emptyScript}).output.find("window module") == std::string::npos;
    if (hasWindow) libraries.emplace_back("libsdl2-2.0-0");
    for (const std::string& library : libraries)
        EXPECT_NE(depends.output.find(library), std::string::npos) << library << " not among: " << depends.output;

    const CommandResult contents = runCommand("dpkg-deb --contents '" + deb + "'");
    ASSERT_EQ(contents.status, 0) << contents.output;
    std::vector<std::string> paths{"./usr/bin/zel",
                                   "./usr/share/applications/zel.desktop",
                                   "./usr/share/icons/hicolor/192x192/apps/zel.png",
                                   "./usr/share/man/man1/zel.1.gz",
                                   "./usr/share/doc/zel/copyright",
                                   "./usr/share/doc/zel/changelog.gz",
                                   "./usr/share/metainfo/zel.metainfo.xml",
                                   "./usr/share/zel/screenshots/drawing.png",
                                   "./usr/share/zel/screenshots/menu.png"};
    std::string multiarch = runCommand("dpkg-architecture -qDEB_HOST_MULTIARCH").output;
    if (!multiarch.empty()) multiarch.pop_back();
    if (hasWindow) paths.emplace_back("./usr/lib/" + multiarch + "/zel/zel-window.so");
    for (const std::string& path : paths)
        EXPECT_NE(contents.output.find(std::string(path) + "\n"), std::string::npos) << path << " missing from:\n"
                                                                                     << contents.output;

    // Debian's checks: lintian finds no error and no warning (the informational tags it still
    // gives are listed in docs/manual.md), and the AppStream metadata validates, also with the
    // screenshots that a publisher's address adds.
    if (commandExists("lintian")) {
        const CommandResult checked = runCommand("lintian --tag-display-limit 0 '" + deb + "'");
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_EQ(
            std::regex_replace(checked.output, std::regex("running with root privileges is not recommended!\n"), ""),
            "");
    } else {
        ADD_FAILURE() << "lintian is missing: scripts/install-deps installs it";
    }
    if (commandExists("appstreamcli")) {
        const std::string unpacked = folder.file("unpacked");
        ASSERT_EQ(runCommand("dpkg-deb -x '" + deb + "' '" + unpacked + "'").status, 0);
        const std::string metainfo = unpacked + "/usr/share/metainfo/zel.metainfo.xml";
        const CommandResult valid = runCommand("appstreamcli validate --no-net '" + metainfo + "'");
        EXPECT_EQ(valid.status, 0) << valid.output;
        std::string published = readFileBytes(metainfo);
        const std::string screenshots = "  <screenshots>\n    <screenshot type=\"default\">\n      <image>"
                                        "https://zel.invalid/screenshots/drawing.png</image>\n    </screenshot>\n"
                                        "  </screenshots>\n</component>";
        published.replace(published.find("</component>"), std::string("</component>").size(), screenshots);
        writeFileBytes(folder.file("published.metainfo.xml"), published);
        const CommandResult withShots =
            runCommand("appstreamcli validate --no-net '" + folder.file("published.metainfo.xml") + "'");
        EXPECT_EQ(withShots.status, 0) << withShots.output;
        EXPECT_NE(published.find("<launchable type=\"desktop-id\">zel.desktop</launchable>"), std::string::npos);
        EXPECT_NE(published.find("<content_rating type=\"oars-1.1\""), std::string::npos);
    } else {
        ADD_FAILURE() << "appstreamcli is missing: scripts/install-deps installs appstream";
    }

    // A root of its own with an empty package database and what a maintainer script needs (the
    // shell with its libraries, ldconfig): the package installs, its scripts run inside the root,
    // and the installed program runs on this machine's libraries.
    const std::string root = folder.file("root");
    const std::string tools = "set -e; r='" + root +
                              "'; mkdir -p \"$r/var/lib/dpkg/info\" \"$r/var/lib/dpkg/updates\" \"$r/bin\" \"$r/sbin\" "
                              "\"$r/etc\"; touch \"$r/var/lib/dpkg/status\"; cp -L /bin/sh \"$r/bin/sh\"; "
                              "cp -L \"$(command -v ldconfig)\" \"$r/sbin/ldconfig\"; "
                              "for l in $(ldd /bin/sh | grep -o '/[^ ]*'); do mkdir -p \"$r$(dirname $l)\"; "
                              "cp -L \"$l\" \"$r$l\"; done";
    const CommandResult prepared = runCommand(tools);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const CommandResult installed =
        runCommand("dpkg --root='" + root + "' --force-depends --force-not-root --log=/dev/null -i '" + deb + "'");
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_NE(runCommand("dpkg --root='" + root + "' -s zel").output.find("Status: install ok installed"),
              std::string::npos);
    const CommandResult version = runCommand("'" + root + "/usr/bin/zel' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "zel 1.0\n");
    if (hasWindow) {
        // The installed program finds its installed window module: without a display it says so.
        const CommandResult windowless =
            runCommand("env -u DISPLAY -u WAYLAND_DISPLAY '" + root + "/usr/bin/zel' --script '" + emptyScript + "'");
        EXPECT_NE(windowless.output.find("cannot open a window"), std::string::npos) << windowless.output;
    }
}

}  // namespace
