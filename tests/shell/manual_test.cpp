// The manual (docs/manual.md), the manual page (install/zel.1) and the usage texts of `zel --help`
// and its commands say the same: every option, every command line and every environment variable
// the program reads, in the same words. The page is checked as groff renders it, so what is
// compared is what a reader of `man zel` sees.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "commands/timelapse_run.h"
#include "files/convert.h"
#include "files/link_command.h"
#include "shell/options.h"
#include "tests/support/virtual_display.h"
#include "tests/support/zel_run.h"

namespace {

const std::string sourceDir = ZEL_SOURCE_DIR;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The words as a reader takes them: one space between words, no code marks, the typographic
// signs of the manual as the usage texts write them, and a sentence's capital and full stop not
// counted.
std::string wording(const std::string& text)
{
    std::string plain = std::regex_replace(text, std::regex("`"), "");
    plain = std::regex_replace(plain, std::regex("×"), "x");
    plain = std::regex_replace(plain, std::regex("–"), "-");
    plain = trimmed(std::regex_replace(plain, std::regex("\\s+"), " "));
    if (!plain.empty() && plain.back() == '.') plain.pop_back();
    if (!plain.empty()) plain[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
    return plain;
}

bool opensWith(const std::string& text, const std::string& start)
{
    return wording(text).compare(0, wording(start).size(), wording(start)) == 0;
}

// An option row of a usage text: "  --script FILE        take mouse and key input from FILE",
// its description going on in further indented lines.
struct UsageOption {
    std::string tag;  // the option and its value's name, "--script FILE"
    std::string description;
};

const std::vector<std::pair<std::string, const char*>> usageTexts{{"zel", usageText},
                                                                  {"zel convert", convertUsageText},
                                                                  {"zel timelapse", timelapseUsageText},
                                                                  {"zel link", linkUsageText}};

std::vector<UsageOption> optionRows(const std::string& usage)
{
    std::vector<UsageOption> rows;
    const std::regex row(R"(^  (-[^ ]*)( [A-Z0-9][A-Z0-9:|]*)? +(\S.*)$)");
    bool inRow = false;
    for (const std::string& line : linesOf(usage)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            rows.push_back({match[1].str() + match[2].str(), match[3].str()});
            inRow = true;
        } else if (inRow && line.compare(0, 10, std::string(10, ' ')) == 0) {
            rows.back().description += " " + trimmed(line);
        } else {
            inRow = false;
        }
    }
    return rows;
}

// The command lines of a usage text ("usage: zel link [--base URL] PICTURE" and the lines under
// it), leaving out the lines that only point to another command's usage.
std::vector<std::string> commandLines(const std::string& usage)
{
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(usage)) {
        const bool first = line.rfind("usage: ", 0) == 0;
        if ((first || line.rfind("       zel", 0) == 0) && line.find("(see ") == std::string::npos) {
            lines.push_back(wording(line.substr(first ? 7 : 0)));
        }
    }
    return lines;
}

// The page as groff sets it in plain characters, each paragraph on one line: section names at
// the margin, the tag of an entry indented 7, its text 14 (on the tag's line when the tag is
// short).
std::vector<std::string> renderedPage()
{
    return linesOf(outputOf("groff -man -Tascii -rLL=4000n -rHY=0 -P-cbou '" + sourceDir + "/install/zel.1' 2>&1"));
}

std::vector<std::string> pageSection(const std::vector<std::string>& page, const std::string& name)
{
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : page) {
        if (!line.empty() && line[0] != ' ') inside = line == name;
        else if (inside) section.push_back(line);
    }
    return section;
}

// The text of the page's entry for `tag`, or "(no entry)".
std::string pageEntry(const std::vector<std::string>& lines, const std::string& tag)
{
    const std::string indent(7, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.compare(0, 7, indent) != 0 || line.size() < 7 + tag.size() || line.compare(7, tag.size(), tag) != 0)
            continue;
        const std::string rest = line.substr(7 + tag.size());
        if (trimmed(rest).empty() && i + 1 < lines.size()) return trimmed(lines[i + 1]);
        if (tag.size() <= 6 && line.size() > 14 && trimmed(line.substr(7 + tag.size(), 7 - tag.size())).empty())
            return trimmed(line.substr(14));
    }
    return "(no entry)";
}

// The cells of the manual's table rows, by the first cell's code ("--script FILE", "DISPLAY").
std::map<std::string, std::string> manualRows(const std::string& manual)
{
    std::map<std::string, std::string> rows;
    const std::regex row(R"(^\| `([^`]+)` \| (.*) \|$)");
    for (const std::string& line : linesOf(manual)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) rows.emplace(match[1].str(), match[2].str());
    }
    return rows;
}

std::string manualText() { return readFileBytes(sourceDir + "/docs/manual.md"); }

TEST(Manual, GivesEveryOptionTheWordsOfItsUsageTextInTheManualAndOnThePage)
{
    ASSERT_TRUE(commandExists("groff")) << "groff is missing: scripts/install-deps installs groff-base";
    const std::vector<std::string> page = renderedPage();
    const std::map<std::string, std::string> rows = manualRows(manualText());
    for (const auto& [command, usage] : usageTexts) {
        const std::vector<UsageOption> options = optionRows(usage);
        EXPECT_FALSE(options.empty()) << command << " --help lists no option";
        for (const UsageOption& option : options) {
            const std::string onPage = pageEntry(page, option.tag);
            EXPECT_TRUE(opensWith(onPage, option.description))
                << command << " " << option.tag << "\n  zel --help: " << option.description
                << "\n  zel.1:      " << onPage;
            const auto row = rows.find(option.tag);
            const std::string inManual = row == rows.end() ? "(no row)" : row->second;
            EXPECT_TRUE(opensWith(inManual, option.description))
                << command << " " << option.tag << "\n  zel --help: " << option.description
                << "\n  manual.md:  " << inManual;
        }
    }
}

TEST(Manual, ShowsEveryCommandLineOfTheUsageTextsInTheSynopsisAndTheManual)
{
    ASSERT_TRUE(commandExists("groff")) << "groff is missing: scripts/install-deps installs groff-base";
    std::set<std::string> synopsis;
    for (const std::string& line : pageSection(renderedPage(), "SYNOPSIS")) synopsis.insert(wording(line));
    std::set<std::string> manualCode;
    for (const std::string& line : linesOf(manualText()))
        if (line.rfind("    ", 0) == 0) manualCode.insert(wording(line));
    for (const auto& [command, usage] : usageTexts) {
        for (const std::string& line : commandLines(usage)) {
            EXPECT_TRUE(synopsis.count(line)) << "not in the page's SYNOPSIS: " << line;
            EXPECT_TRUE(manualCode.count(line)) << "not a command line of the manual: " << line;
        }
    }
}

// The variables the program's sources read with getenv, found by reading the sources.
std::set<std::string> variablesTheProgramReads()
{
    namespace fs = std::filesystem;
    std::set<std::string> variables;
    const std::regex read(R"re(getenv\("([A-Za-z_][A-Za-z0-9_]*)"\))re");
    for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name[0] == '.' || name.rfind("build", 0) == 0 || name == "tests" ||
                                   name == "bench" || name == "node_modules")) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string source = readFileBytes(it->path().string());
        for (auto match = std::sregex_iterator(source.begin(), source.end(), read); match != std::sregex_iterator();
             ++match)
            variables.insert((*match)[1].str());
    }
    return variables;
}

TEST(Manual, DescribesEveryVariableTheProgramReadsAlikeInTheManualAndOnThePage)
{
    ASSERT_TRUE(commandExists("groff")) << "groff is missing: scripts/install-deps installs groff-base";
    const std::vector<std::string> environment = pageSection(renderedPage(), "ENVIRONMENT");
    const std::map<std::string, std::string> rows = manualRows(manualText());
    const std::set<std::string> variables = variablesTheProgramReads();
    ASSERT_TRUE(variables.count("XDG_STATE_HOME")) << "the sources were not found under " << sourceDir;
    for (const std::string& variable : variables) {
        const std::string onPage = pageEntry(environment, variable);
        const auto row = rows.find(variable);
        const std::string inManual = row == rows.end() ? "(no row)" : row->second;
        EXPECT_NE(onPage, "(no entry)") << variable << " is not in the page's ENVIRONMENT";
        EXPECT_EQ(wording(onPage), wording(inManual)) << variable;
    }
}

// The options as the usage texts name them anywhere, each with its leading dashes.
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
    for (const char* commandUsage : {convertUsageText, timelapseUsageText, linkUsageText}) {
        const std::set<std::string> commandOptions = optionsIn(commandUsage);
        options.insert(commandOptions.begin(), commandOptions.end());
    }
    EXPECT_GE(options.size(), 14u);
    const std::string guide = manualText();
    for (const std::string& option : options) {
        EXPECT_NE(manual.find(troffEscaped(option)), std::string::npos) << option;
        EXPECT_NE(guide.find("`" + option), std::string::npos) << option << " is not in docs/manual.md";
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
    EXPECT_EQ(outputOf("groff -man -ww -z '" + sourceDir + "/install/zel.1' 2>&1 || echo failed"), "");
}

// Every file or folder of the tree that the guide and the manual name exists: a code span, or a
// word of a drawing, that is a relative path ("shell/main_loop.cpp", "hosts/screen/"), and every
// link to a file. Paths of an installed tree (bin/, lib/, share/), of a build folder, and those
// with a placeholder in capitals (tools/NAME.h) name no file of the tree.
std::vector<std::string> pathsNamedIn(const std::string& text)
{
    std::vector<std::string> paths;
    const std::regex path(R"(^\.?[a-z0-9_][a-z0-9_.-]*(/[a-zA-Z0-9_.-]+)*/[a-zA-Z0-9_.-]*$)");
    const std::regex placeholder("[A-Z]{2,}");
    const std::regex elsewhere(R"(^(bin|lib|share|usr|build[a-z-]*)/)");
    auto consider = [&](const std::string& word) {
        if (std::regex_match(word, path) && !std::regex_search(word, placeholder) &&
            !std::regex_search(word, elsewhere))
            paths.push_back(word);
    };
    std::string prose;
    bool inDrawing = false;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("```", 0) == 0) {
            inDrawing = !inDrawing;
        } else if (inDrawing) {
            std::istringstream words(std::regex_replace(line, std::regex("[(),:]"), " "));
            for (std::string word; words >> word;) consider(word);
        } else {
            prose += line + "\n";
        }
    }
    const std::regex code("`([^`]+)`");
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), code); it != std::sregex_iterator(); ++it)
        consider((*it)[1].str());
    return paths;
}

TEST(Guide, NamesOnlyFilesAndFoldersThatExist)
{
    namespace fs = std::filesystem;
    for (const char* document : {"README.md", "docs/manual.md"}) {
        const std::string text = readFileBytes(sourceDir + "/" + document);
        ASSERT_FALSE(text.empty()) << document;
        for (const std::string& path : pathsNamedIn(text))
            EXPECT_TRUE(fs::exists(sourceDir + "/" + path))
                << document << " names " << path << ", which is not in the tree";
        const std::regex link(R"(\]\(([^)#:]+)\))");
        const fs::path folder = fs::path(sourceDir + "/" + document).parent_path();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(fs::exists(folder / (*it)[1].str())) << document << " links to " << (*it)[1].str();
    }
}

}  // namespace
