// The frontmost application's id from the active window, and shell commands.
#include "tests/platform_linux/x11_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/shell_command.h"
#include "platform/linux/x11_workspace.h"

namespace padlark::testing {
namespace {

using platform::linux_os::X11Workspace;

// Gives the workspace under test a window of its own to point at: the window lives on the
// receiver's connection while X11Workspace reads through the backend's connection, so every
// property change has to be synced before it is read.
class X11WorkspaceTest : public X11Test {
protected:
    // The base SetUp may skip or fail fatally; returning early leaves dpy_ null, and TearDown then
    // skips the X cleanup.
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dpy_ = receiver_->display();
        // The window is never mapped, because only its properties are read.
        app_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
        workspace_ = std::make_unique<X11Workspace>(*x_);
    }
    // The Xvfb server is shared by every test in the program, so the root's _NET_ACTIVE_WINDOW is
    // deleted here so it cannot carry over. The workspace goes before the base TearDown because it
    // was built on *x_, which that TearDown resets.
    void TearDown() override {
        if (dpy_) {
            XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False));
            XDestroyWindow(dpy_, app_);
            XSync(dpy_, False);
        }
        workspace_.reset();
        X11Test::TearDown();
    }

    // Stored as UTF8_STRING in 8-bit format, with the length from strlen, so no terminating NUL
    // goes to the server.
    void set_text(const char* property, const char* value) {
        XChangeProperty(dpy_, app_, XInternAtom(dpy_, property, False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                        static_cast<int>(std::strlen(value)));
    }
    void set_class(const char* name, const char* klass) {
        XClassHint hint{const_cast<char*>(name), const_cast<char*>(klass)};
        XSetClassHint(dpy_, app_, &hint);
    }
    // Writes the root property a window manager would keep. The XSync puts it on the server before
    // the workspace asks on its own connection.
    void activate(Window w) {
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
        XSync(dpy_, False);
    }
    // cap is passed on unchanged, so front(0) really offers zero room; the vector still holds one
    // byte so data() points at storage. A false return becomes "(none)".
    std::string front(std::size_t cap = 128) {
        std::vector<char> out(cap ? cap : 1, '#');
        return workspace_->frontmost_app(out.data(), cap) ? std::string(out.data()) : std::string("(none)");
    }

    Display* dpy_ = nullptr;
    Window app_ = 0;
    std::unique_ptr<X11Workspace> workspace_;
};

// Each row drops one property from the top, checking the order GTK id, then KDE desktop file, then
// BAMF desktop file, then WM_CLASS. The BAMF path "/usr/share/applications/firefox-esr.desktop"
// must come back as "firefox-esr".
TEST_F(X11WorkspaceTest, TheIdComesFromTheMostSpecificPropertyTheWindowHas) {
    const struct {
        const char* gtk;
        const char* kde;
        const char* bamf;
        const char* wm_class;
        const char* expected;
    } cases[] = {
        {"org.gnome.TextEditor", "org.kde.kate", nullptr, "Text", "org.gnome.TextEditor"},
        {nullptr, "org.kde.dolphin", "/usr/share/applications/x.desktop", "Dolphin", "org.kde.dolphin"},
        {nullptr, nullptr, "/usr/share/applications/firefox-esr.desktop", "Firefox", "firefox-esr"},
        {nullptr, nullptr, nullptr, "VLC", "VLC"},  // the class, not the instance name
    };
    // All three are cleared each round so a value from an earlier row cannot win; WM_CLASS is
    // simply replaced.
    for (const auto& c : cases) {
        XDeleteProperty(dpy_, app_, XInternAtom(dpy_, "_GTK_APPLICATION_ID", False));
        XDeleteProperty(dpy_, app_, XInternAtom(dpy_, "_KDE_NET_WM_DESKTOP_FILE", False));
        XDeleteProperty(dpy_, app_, XInternAtom(dpy_, "_BAMF_DESKTOP_FILE", False));
        if (c.gtk) set_text("_GTK_APPLICATION_ID", c.gtk);
        if (c.kde) set_text("_KDE_NET_WM_DESKTOP_FILE", c.kde);
        if (c.bamf) set_text("_BAMF_DESKTOP_FILE", c.bamf);
        // The instance name stays "vlc-instance" in every row, so the last row shows the class
        // "VLC" is used rather than the instance.
        set_class("vlc-instance", c.wm_class);
        activate(app_);
        EXPECT_EQ(front(), c.expected);
    }
}

TEST_F(X11WorkspaceTest, FollowsTheActiveWindowProperty) {
    Window other = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("term"), const_cast<char*>("XTerm")};
    XSetClassHint(dpy_, other, &hint);
    set_class("vlc", "VLC");

    activate(app_);
    EXPECT_EQ(front(), "VLC");
    activate(other);
    EXPECT_EQ(front(), "XTerm");
    // None is written as window 0.
    activate(None);  // the window manager says nothing is active
    EXPECT_EQ(front(), "(none)");
    XDestroyWindow(dpy_, other);
    XSync(dpy_, False);
}

// Two ways to get nothing: a window with no id properties, and a _NET_ACTIVE_WINDOW that names a
// destroyed window.
TEST_F(X11WorkspaceTest, AWindowWithoutANameOrGoneGivesNone) {
    activate(app_);  // no properties at all
    EXPECT_EQ(front(), "(none)");
    Window gone = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    activate(gone);
    XDestroyWindow(dpy_, gone);
    XSync(dpy_, False);
    EXPECT_EQ(front(), "(none)");  // and the X error it causes does not end the process
}

// With the root property removed, the window holding the input focus is what frontmost_app has to
// name.
TEST_F(X11WorkspaceTest, WithoutAWindowManagerTheFocusWindowCounts) {
    XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False));
    XClassHint hint{const_cast<char*>("receiver"), const_cast<char*>("PadlarkTest")};
    XSetClassHint(dpy_, receiver_->window(), &hint);
    XSetInputFocus(dpy_, receiver_->window(), RevertToParent, CurrentTime);
    XSync(dpy_, False);
    EXPECT_EQ(front(), "PadlarkTest");
}

// With cap 4, three characters and the terminator fit: "org".
TEST_F(X11WorkspaceTest, LongIdsAreCutToFit) {
    set_text("_GTK_APPLICATION_ID", "org.example.VeryLongApplication");
    activate(app_);
    EXPECT_EQ(front(4), "org");
    EXPECT_EQ(front(0), "(none)");
}

// The id is the last path component with a trailing ".desktop" removed; a name without that suffix
// is kept as it is, and an empty result fails, as for "/usr/share/applications/.desktop" or "".
TEST(DesktopEntryId, FromPathOrName) {
    char out[64];
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {{"/usr/share/applications/org.videolan.VLC.desktop", "org.videolan.VLC"},
                 {"firefox.desktop", "firefox"},
                 {"/opt/app/run", "run"},
                 {"/usr/share/applications/.desktop", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        const bool ok = platform::linux_os::desktop_id_from_path(c.path, out, sizeof out);
        if (c.expected) {
            ASSERT_TRUE(ok) << c.path;
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_FALSE(ok) << c.path;
        }
    }
}

// Only the name in the [Application] section counts, and a trailing "\r" is dropped. A name under
// [Instance] or [Runtime] is ignored.
TEST(FlatpakInfo, TheApplicationSectionsName) {
    char out[64];
    EXPECT_TRUE(platform::linux_os::flatpak_app_from_info(
        "[Instance]\nname=not-this\n\n[Application]\nruntime=x\nname=org.videolan.VLC\r\n", out, sizeof out));
    EXPECT_STREQ(out, "org.videolan.VLC");
    EXPECT_FALSE(platform::linux_os::flatpak_app_from_info("[Runtime]\nname=org.freedesktop.Platform\n", out, sizeof out));
    EXPECT_FALSE(platform::linux_os::flatpak_app_from_info("", out, sizeof out));
}

// The info file lies inside another process's root, which that process controls: a FIFO in its
// place must not make the application wait for a writer that never comes.
TEST(FlatpakInfo, OnlyARegularFileIsReadAndNothingWaits) {
    // The pid in the directory name keeps separate runs from sharing files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("padlark-info-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo").string(), file = (dir / "file").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(file) << "[Application]\nname=org.example.App\n";
    char text[64];
    ::alarm(10);  // a read that blocks ends the test instead of hanging it
    EXPECT_FALSE(platform::linux_os::read_regular_file(fifo.c_str(), text, sizeof text));
    // A directory and a missing path must both be refused.
    EXPECT_FALSE(platform::linux_os::read_regular_file(dir.c_str(), text, sizeof text));
    EXPECT_FALSE(platform::linux_os::read_regular_file((dir / "missing").c_str(), text, sizeof text));
    ::alarm(0);
    ASSERT_TRUE(platform::linux_os::read_regular_file(file.c_str(), text, sizeof text));
    EXPECT_STREQ(text, "[Application]\nname=org.example.App\n");
    char small[8];
    // An 8-byte buffer takes seven characters plus the terminator: "[Applic".
    ASSERT_TRUE(platform::linux_os::read_regular_file(file.c_str(), small, sizeof small));
    EXPECT_STREQ(small, "[Applic");
    std::filesystem::remove_all(dir);
}

TEST(ShellCommand, RunsWithTheShellAndDoesNotWaitForTheBackground) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("padlark-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "out").string();
    // The command goes through the shell, so the quoting and the redirection are the shell's own,
    // and "a b" arrives as one line.
    EXPECT_EQ(platform::linux_os::run_shell_command(("echo 'a b' > '" + file + "'").c_str()), 0);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "a b");
    // The command's exit status is returned as it is.
    EXPECT_EQ(platform::linux_os::run_shell_command("exit 3"), 3);

    const auto start = std::chrono::steady_clock::now();
    // The engine's form of a shell action: in the background, output dropped.
    EXPECT_EQ(platform::linux_os::run_shell_command("(sleep 3) >/dev/null 2>&1 &"), 0);
    // The background sleep lasts 3 s, so a return within 2 s shows the call waits only for the
    // shell, not for its background job.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // "()" is a syntax error to the shell, so the result must be non-zero.
    EXPECT_NE(platform::linux_os::run_shell_command("() >/dev/null 2>&1 &"), 0);  // rejected by the shell
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace padlark::testing
