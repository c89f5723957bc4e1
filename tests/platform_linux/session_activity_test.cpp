// Our login session's turn at the seat, read by the real sd-login code from logind's state in a
// private /run: a fast user switch, the way back, and a logout are each heard on the main loop.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/logind_session_activity.h"
#include "platform/linux/poll_loop.h"
#include "tests/support/private_logind.h"

namespace padlark::platform::linux_os {
namespace {

using testing::fork_with_logind;
using testing::LogindFiles;

constexpr uid_t kOurs = 65534;
constexpr uid_t kOther = 65533;

// The watcher's state as one byte: '1' active, '0' not.
char next_state(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    char c = '?';
    if (::poll(&p, 1, timeout_ms) != 1 || ::read(fd, &c, 1) != 1) return 't';
    return c;
}

class LogindSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
        char tmpl[] = "/tmp/padlark-session-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        files_ = std::make_unique<LogindFiles>(dir_ + "/run-systemd");
        ASSERT_EQ(::pipe(states_), 0);
    }
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Follows `session` in a child on a poll loop, writing its state at start and on every hook.
    void watch(const std::string& session) {
        const int out = states_[1];
        child_ = fork_with_logind(files_->root(), [&session, out]() -> int {
            PollLoop loop;
            LogindSessionActivity activity(loop, session);
            struct Hook {
                LogindSessionActivity* activity;
                int out;
                static void changed(void* self, std::uint64_t) {
                    auto* h = static_cast<Hook*>(self);
                    const char c = h->activity->active() ? '1' : '0';
                    if (::write(h->out, &c, 1) != 1) std::_Exit(5);
                }
            } hook{&activity, out};
            activity.set_change_hook(Task{&Hook::changed, &hook, 0});
            Hook::changed(&hook, 0);
            loop.run();
            return 0;
        });
        ASSERT_GT(child_, 0);
    }

    void switch_to(const std::string& front, const std::string& back, uid_t front_uid, uid_t back_uid) {
        // In the order logind writes it.
        files_->session(back, back_uid, "user", false);
        files_->user(back_uid, back, false);
        files_->session(front, front_uid, "user", true);
        files_->user(front_uid, front, true);
        files_->seat(front);
    }

    std::string dir_;
    std::unique_ptr<LogindFiles> files_;
    int states_[2] = {-1, -1};
    pid_t child_ = -1;
};

TEST_F(LogindSession, AUserSwitchAndBackAndALogoutAreHeard) {
    files_->session("c1", kOurs, "user", true);
    files_->user(kOurs, "c1", true);
    files_->session("c2", kOther, "user", false);
    files_->user(kOther, "c2", false);
    files_->seat("c1");
    watch("c1");
    ASSERT_EQ(next_state(states_[0], 2000), '1');

    const auto t0 = std::chrono::steady_clock::now();
    switch_to("c2", "c1", kOther, kOurs);
    EXPECT_EQ(next_state(states_[0], 1000), '0') << "the switch away was not heard within a second";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));

    // The other session changing again while ours stays behind is no change of ours.
    files_->session("c2", kOther, "user", true);
    EXPECT_EQ(next_state(states_[0], 300), 't');

    switch_to("c1", "c2", kOurs, kOther);
    EXPECT_EQ(next_state(states_[0], 1000), '1');

    files_->end_session("c1");
    EXPECT_EQ(next_state(states_[0], 1000), '0') << "an ended session still counted as in front";
    int status = 0;
    EXPECT_EQ(::waitpid(child_, &status, WNOHANG), 0) << "the watcher's process ended, status " << status;
}

TEST_F(LogindSession, AGreetersOrAnotherUsersSessionInFrontStartsInactive) {
    files_->session("c1", kOurs, "user", false);
    files_->user(kOurs, "c1", false);
    files_->session("c3", 0, "greeter", true);
    files_->seat("c3");
    watch("c1");
    EXPECT_EQ(next_state(states_[0], 2000), '0');
}

}  // namespace
}  // namespace padlark::platform::linux_os
