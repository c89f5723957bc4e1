/*
 * Starts and tears down a throwaway PulseAudio daemon kept inside a temporary folder, for tests
 * that need a real sound server. The constructor makes the folder. start writes a startup script
 * that opens a unix socket and a pipe source reading float32 mono samples from speech.fifo, spawns
 * the daemon with a minimal environment, and waits for the socket and the fifo before opening the
 * fifo for writing. play then writes raw samples into that fifo. The destructor closes the fifo,
 * stops the daemon and removes the folder. findProgram looks up an executable on the search path
 * through Qt.
 */
#include "tests/voice_e2e/e2e_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QStandardPaths>
#include <QString>

extern char** environ;

namespace padlark::testing {

std::string findProgram(const char* name) {
    return QStandardPaths::findExecutable(QString::fromUtf8(name)).toStdString();
}

PrivatePulseServer::PrivatePulseServer() {
    // mkdtemp replaces the X's in place. On failure dir_ stays empty, which start reports as "no
    // temporary folder" and the destructor skips.
    char tmpl[] = "/tmp/padlark-pulse-XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
}

PrivatePulseServer::~PrivatePulseServer() {
    if (fifo_ >= 0) ::close(fifo_);
    // The daemon first gets SIGTERM and is polled up to 100 times at 20 ms, about 2 s. After that
    // it is killed and waited for without a timeout, so the child never outlives the object
    // unreaped.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool PrivatePulseServer::start(std::string* error, int rate) {
    const std::string pulseaudio = findProgram("pulseaudio");
    if (pulseaudio.empty() || dir_.empty()) {
        *error = pulseaudio.empty() ? "pulseaudio is not installed" : "no temporary folder";
        return false;
    }
    {
        // The inner scope closes the stream and flushes the script before the daemon is spawned to
        // read it.
        std::ofstream script(dir_ + "/padlark.pa");
        script << "load-module module-native-protocol-unix socket=" << dir_ << "/native auth-anonymous=1\n"
               << "load-module module-pipe-source source_name=speech file=" << dir_
               << "/speech.fifo format=float32le rate=" << rate << " channels=1\n"
               << "set-default-source speech\n";
    }
    // A user-mode daemon that never exits on its own, kept entirely inside the folder: it runs
    // as root in CI, where there is no session, so nothing may be taken from the environment.
    std::vector<std::string> args = {pulseaudio, "-n", "-F", dir_ + "/padlark.pa", "--daemonize=no",
                                     "--system=false", "--exit-idle-time=-1", "--disallow-exit",
                                     "--use-pid-file=no", "--disable-shm=yes", "--log-target=file:" + dir_ + "/log"};
    // The pointers refer to the strings in args and env, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This list replaces the parent's environment entirely. Runtime and state paths, and HOME, all
    // point into the folder.
    std::vector<std::string> env = {"PULSE_RUNTIME_PATH=" + dir_ + "/run", "PULSE_STATE_PATH=" + dir_ + "/state",
                                    "HOME=" + dir_, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] is the full path found above.
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
        *error = "cannot start pulseaudio";
        return false;
    }
    const std::string fifo = dir_ + "/speech.fifo";
    const std::string socket = dir_ + "/native";
    // 250 polls of 20 ms give the 5 s named in the error. The daemon is ready once both the socket
    // and the fifo exist.
    for (int i = 0; i < 250; ++i) {
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && ::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            // Opening a fifo for writing waits for a reader. Once the daemon has made the fifo,
            // its pipe source is that reader.
            fifo_ = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fifo_ >= 0) return true;
        }
        int status = 0;
        // If the daemon has already exited, its log file is returned as the reason instead of
        // waiting out the full time.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream log(dir_ + "/log");
            *error = "pulseaudio ended: " + std::string(std::istreambuf_iterator<char>(log), {});
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "pulseaudio did not come up within 5 s";
    return false;
}

bool PrivatePulseServer::play(const std::vector<float>& samples) {
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size() * sizeof(float);
    // write may take only part of the buffer, so the loop resumes from where it stopped. A zero or
    // negative result ends it with false.
    while (left > 0) {
        const ssize_t n = ::write(fifo_, bytes, left);
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace padlark::testing
