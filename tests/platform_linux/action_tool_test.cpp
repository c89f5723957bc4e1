// padlark-action against a real X server: actions arrive in order, bad ones get the engine's
// messages.
#include "tests/platform_linux/x11_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

namespace padlark::testing {
namespace {

// Exit code of one tool run, -1 if it did not exit normally, and all it wrote to standard error.
struct ToolRun {
    int status = -1;
    std::string err;
};

// Runs the tool through the shell and sends its standard error to a file named after this test's
// process id, then reads that file back and deletes it.
ToolRun run_tool(const std::string& display, const std::string& args) {
    const std::string err_file = "/tmp/padlark-action-test-" + std::to_string(getpid()) + ".err";
    // The display and binary path are single-quoted, but args is pasted in bare, so the shell
    // splits it into separate actions; an empty display gives DISPLAY=''.
    const std::string command = "DISPLAY='" + display + "' '" PADLARK_ACTION_BIN "' " + args + " 2>'" + err_file + "'";
    ToolRun run;
    const int raw = std::system(command.c_str());
    // A run ended by a signal has no exit code, so it is counted as -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::remove(err_file.c_str());
    return run;
}

using ActionToolTest = X11Test;

// The key action is expected as a press of XK_4 carrying Control and Shift, and the mouse action
// as a press of button 3 at the warped point.
TEST_F(ActionToolTest, RunsEachActionInOrder) {
    desktop_->warp(platform::Point{400, 300});
    const ToolRun run = run_tool(display(), "key:cmd+shift+21 mouse:right");
    EXPECT_EQ(run.status, 0) << run.err;
    // Waits for button 3's release, so the events of both actions are in the list before it is
    // scanned.
    ASSERT_TRUE(receiver_->wait_for([](const auto& ev) {
        for (const Received& r : ev)
            if (r.type == ButtonRelease && r.button == 3) return true;
        return false;
    }));
    // key_at keeps the first matching key press and button_at the last button-3 press; -1 means
    // none was seen, and a missing button makes the order check fail.
    int key_at = -1, button_at = -1;
    for (std::size_t i = 0; i < receiver_->events().size(); ++i) {
        const Received& r = receiver_->events()[i];
        if (r.type == KeyPress && r.keysym == XK_4 && key_at < 0) {
            key_at = static_cast<int>(i);
            EXPECT_EQ(r.state & (ControlMask | ShiftMask), unsigned{ControlMask | ShiftMask});
        }
        if (r.type == ButtonPress && r.button == 3) {
            button_at = static_cast<int>(i);
            EXPECT_EQ(r.x, 400);
            EXPECT_EQ(r.y, 300);
        }
    }
    ASSERT_GE(key_at, 0);
    EXPECT_LT(key_at, button_at);
}

// The tool still exits 0 when some actions are bad: it reports each on standard error and runs the
// valid ones.
TEST_F(ActionToolTest, BadActionsGetTheEnginesMessagesAndTheRestStillRuns) {
    const ToolRun run = run_tool(display(), "key:foo volume:up key:return media:eject");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("bad key action key:foo"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("unknown action volume:up"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("unknown media key eject"), std::string::npos) << run.err;
    // The release of Return shows that the valid action between the bad ones was sent.
    EXPECT_TRUE(receiver_->wait_for([](const auto& ev) {
        for (const Received& r : ev)
            if (r.type == KeyRelease && r.keysym == XK_Return) return true;
        return false;
    }));
}

TEST_F(ActionToolTest, UsageAndDisplayErrors) {
    // Status 2 is expected for no actions and for a negative delay, and 1 for an empty DISPLAY,
    // along with its message.
    EXPECT_EQ(run_tool(display(), "").status, 2);
    EXPECT_EQ(run_tool(display(), "--delay -1 key:c").status, 2);
    const ToolRun no_display = run_tool("", "key:c");
    EXPECT_EQ(no_display.status, 1);
    EXPECT_NE(no_display.err.find("DISPLAY is not set"), std::string::npos) << no_display.err;
}

}  // namespace
}  // namespace padlark::testing
