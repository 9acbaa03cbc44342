#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/image_buffer.h"
#include "services/text_input.h"
#include "shell/recovery.h"
#include "shell/title.h"
#include "state/app_state.h"
#include "tests/support/shell_fixture.h"

namespace {

using KeyWaitTest = ShellTest;

constexpr KeyWait any = KeyWait::AnyKey;
constexpr KeyWait meaningful = KeyWait::Meaningful;

// Every read of the two "Press [Any] Key" waits is announced as such, and the reads of a prompt
// that follows are not: a touch host gives a key for a tap in the first, never in the second.
TEST_F(KeyWaitTest, TheTitleAndTheRecoveryScreenSayTheyTakeAnyKeyAndAPromptAfterThemDoesNot)
{
    struct Case {
        const char* name;
        void (*wait)();
    };
    const Case cases[] = {
        {"the title", [] { showTitle(); }},
        {"the recovery screen",
         [] {
             getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
             recoverFromError(53);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host.keys = {"", "", " ", "a", "\r"};
        host.mouseSamples.assign(8, HostMouse{320, 100, 0});
        c.wait();
        EXPECT_EQ(inputLine(), "a");
        EXPECT_EQ(host.keyReadWaits, (std::vector<KeyWait>{any, any, any, meaningful, meaningful}));
    }
}

}  // namespace
