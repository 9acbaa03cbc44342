#include <gtest/gtest.h>

#include "shell/options.h"

namespace {

TEST(Options, ReadsEveryOptionInEitherFormAndKeepsThePictureWordsInOrder)
{
    const Options options = parseOptions({"--headless",
                                          "--script",
                                          "s.txt",
                                          "MY",
                                          "--dump-screen=d.bin",
                                          "--tone-log",
                                          "t.txt",
                                          "PIC.PIC",
                                          "--png=end.png",
                                          "--record",
                                          "r.txt",
                                          "--test-fail-tool",
                                          "12:7",
                                          "--test-fail-recovery=5",
                                          "--image-memory",
                                          "4096",
                                          "--fill-spans",
                                          "10",
                                          "--",
                                          "--not-an-option"});
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.scriptPath, "s.txt");
    EXPECT_EQ(options.dumpScreenPath, "d.bin");
    EXPECT_EQ(options.toneLogPath, "t.txt");
    EXPECT_EQ(options.pngPath, "end.png");
    EXPECT_EQ(options.recordPath, "r.txt");
    ASSERT_TRUE(options.toolFailure);
    EXPECT_EQ(options.toolFailure->tool, 12);
    EXPECT_EQ(options.toolFailure->number, 7);
    EXPECT_EQ(options.recoveryFailure, 5);
    EXPECT_EQ(options.imageMemoryBytes, 4096u);
    EXPECT_EQ(options.fillSpans, 10u);
    EXPECT_EQ(joinedPictureWords(options), "MY PIC.PIC --not-an-option");
}

TEST(Options, JoinsPictureWordsWithSingleSpaces)
{
    EXPECT_EQ(joinedPictureWords(parseOptions({})), "");
    EXPECT_EQ(joinedPictureWords(parseOptions({"A"})), "A");
    EXPECT_EQ(joinedPictureWords(parseOptions({"A", "", "B"})), "A  B");
    EXPECT_EQ(joinedPictureWords(parseOptions({"-", "x y"})), "- x y");
}

TEST(Options, RefusesBadOptionsNamingTheOptionAndTheProblem)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "zel: unknown option --bogus (see zel --help)"},
        {{"-x"}, "zel: unknown option -x (see zel --help)"},
        {{"--script"}, "zel: option --script: needs a file name (see zel --help)"},
        {{"--dump-screen="}, "zel: option --dump-screen: needs a file name (see zel --help)"},
        {{"--headless"}, "zel: option --headless: needs --script FILE (see zel --help)"},
        {{"--headless=yes", "--script", "s"}, "zel: option --headless: takes no value (see zel --help)"},
        {{"--test-fail-tool", "3"}, "zel: option --test-fail-tool: expects TOOL:ERROR, such as 12:7 (see zel --help)"},
        {{"--test-fail-tool", "22:5"}, "zel: option --test-fail-tool: 22 is outside 1 .. 21 (see zel --help)"},
        {{"--test-fail-tool", "3:x"}, "zel: option --test-fail-tool: 'x' is not a whole number (see zel --help)"},
        {{"--test-fail-recovery", "0"}, "zel: option --test-fail-recovery: 0 is outside 1 .. 32767 (see zel --help)"},
        {{"--image-memory", "12k"}, "zel: option --image-memory: '12k' is not a whole number (see zel --help)"},
        {{"--image-memory", "-3"}, "zel: option --image-memory: -3 is outside 0 .. 1073741824 (see zel --help)"},
        {{"--fill-spans", "0"}, "zel: option --fill-spans: 0 is outside 1 .. 16777216 (see zel --help)"},
    };
    for (const Case& c : cases) {
        try {
            parseOptions(c.arguments);
            ADD_FAILURE() << "accepted " << c.arguments[0];
        } catch (const OptionError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(Options, HelpAndVersionNeedNothingElse)
{
    EXPECT_TRUE(parseOptions({"--headless", "--help"}).help);
    EXPECT_TRUE(parseOptions({"--version", "--headless"}).version);
}

}  // namespace
