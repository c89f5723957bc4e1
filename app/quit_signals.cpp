/*
 * Turns SIGTERM and SIGINT into a normal QCoreApplication::quit. The handler writes one byte into
 * a socket pair, and a socket notifier on the other end wakes the event loop, which reads the byte
 * and quits.
 */
#include "app/quit_signals.h"

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace padlark::app {

namespace {
int g_pipe[2] = {-1, -1};

// Only an async-signal-safe write here; the event loop does the rest.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}
}  // namespace

void quitOnTerminationSignals() {
    // Once the pair exists, later calls do nothing. If socketpair fails, no handler is installed.
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::read(g_pipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace padlark::app
