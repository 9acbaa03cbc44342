#include "tests/support/zel_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

namespace {

// The program's runs keep their unsaved pictures in a folder of the test's own, never in the
// user's state folder; a test that looks at the keeping names its own.
const struct TestStateFolder {
    TempFolder folder;
    TestStateFolder() { setenv("XDG_STATE_HOME", folder.path().c_str(), 1); }
} testStateFolder;

int spawnAndWait(const std::vector<std::string>& args, const std::string& workingFolder, const std::string& outputPath)
{
    const pid_t pid = startProcess(args, workingFolder, outputPath);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The words of ZEL_RUN_WRAPPER, a command that the program runs under (such as valgrind).
std::vector<std::string> wrapperWords()
{
    const char* wrapper = std::getenv("ZEL_RUN_WRAPPER");
    std::vector<std::string> words;
    std::istringstream text(wrapper ? wrapper : "");
    for (std::string word; text >> word;) words.push_back(word);
    return words;
}

}  // namespace

int startProcess(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
                 int passedDescriptor)
{
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (passedDescriptor >= 0) posix_spawn_file_actions_adddup2(&actions, passedDescriptor, 3);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

ZelRun runZelWith(const std::vector<std::string>& args, const TempFolder* folder)
{
    TempFolder own;
    const TempFolder& where = folder ? *folder : own;
    std::vector<std::string> command = wrapperWords();
    command.emplace_back(ZEL_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    const std::string outputPath = own.file("output.txt");
    ZelRun run;
    run.exitStatus = spawnAndWait(command, where.path(), outputPath);
    run.output = readFileBytes(outputPath);
    return run;
}

ZelRun runZel(const std::string& script, const std::vector<std::string>& args, const TempFolder* folder)
{
    TempFolder own;
    const std::string scriptPath = own.file("script.txt");
    const std::string screenPath = own.file("screen.bin");
    const std::string tonePath = own.file("tones.txt");
    writeFileBytes(scriptPath, script);
    std::vector<std::string> all{"--headless", "--script",   scriptPath, "--dump-screen",
                                 screenPath,   "--tone-log", tonePath};
    all.insert(all.end(), args.begin(), args.end());
    ZelRun run = runZelWith(all, folder ? folder : &own);
    const std::string screen = readFileBytes(screenPath);
    run.screenDumped = screen.size() == run.screen.size();
    if (run.screenDumped) std::copy(screen.begin(), screen.end(), run.screen.begin());
    run.toneLog = readFileBytes(tonePath);
    return run;
}
