// Stand-ins for the daemon's outside world: a verifier that answers as told, a trace switch that
// records what it was asked, a packet source the test feeds, and a log read back line by line.
#pragma once

#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/voicehelper/fixture/capture_builder.h"
#include "voicehelper/packet_source.h"
#include "voicehelper/peer_verifier.h"
#include "voicehelper/trace_switch.h"

namespace padlark::testing {

inline constexpr const char* kScriptedRefusal = "refused a connection the test turned away\n";

class ScriptedVerifier final : public voicehelper::PeerVerifier {
public:
    // The answers for the next connections, in order; once used up, connections are accepted.
    void answer(std::initializer_list<bool> answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.insert(answers_.end(), answers);
    }
    bool verify(int, std::string* refusal) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (answers_.empty()) return true;
        bool a = answers_.front();
        answers_.pop_front();
        if (!a) *refusal = kScriptedRefusal;
        return a;
    }

private:
    std::mutex mutex_;
    std::deque<bool> answers_;
};

class RecordingTraceSwitch final : public voicehelper::TraceSwitch {
public:
    explicit RecordingTraceSwitch(bool already_on) : on_(already_on) {}
    bool probe_on() override {
        note("probe");
        return on_;
    }
    void switch_on() override {
        note("on");
        on_ = true;
    }
    void switch_off() override {
        note("off");
        on_ = false;
    }
    void nudge() override { note("nudge"); }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void note(const char* what) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(what);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
    bool on_;
};

// Delivers the records a test queues, one at a time, on a thread of its own.
class QueuedSource final : public voicehelper::PacketSource {
public:
    ~QueuedSource() override { stop(); }
    bool available = true;

    bool start(voicehelper::RecordSink& sink) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++starts_;
        if (!available) return false;
        running_ = true;
        // The remote's link is open already, as the monitor source reports it at every start.
        queue_.insert(queue_.begin(), record(le_connection_complete(0x040, kRemoteAddress), 4));
        thread_ = std::thread([this, &sink] { loop(sink); });
        return true;
    }
    void stop() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_) return;
            running_ = false;
            ++stops_;
        }
        wake_.notify_all();
        thread_.join();
    }
    void deliver(const std::vector<Bytes>& records) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.insert(queue_.end(), records.begin(), records.end());
        }
        wake_.notify_all();
    }
    int starts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }
    int stops() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_;
    }

private:
    void loop(voicehelper::RecordSink& sink) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !running_ || !queue_.empty(); });
            if (!running_) return;
            Bytes r = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            sink.on_record(r.data(), r.size());
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Bytes> queue_;
    std::thread thread_;
    bool running_ = false;
    int starts_ = 0;
    int stops_ = 0;
};

// Collects what the daemon writes to its log descriptor.
class LogPipe {
public:
    LogPipe() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
        reader_ = std::thread([this] {
            char buf[512];
            for (;;) {
                const ssize_t n = ::read(fds_[0], buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(mutex_);
                text_.append(buf, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
        });
    }
    ~LogPipe() {
        ::close(fds_[1]);
        reader_.join();
        ::close(fds_[0]);
    }
    int fd() const { return fds_[1]; }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Waits until `line` has appeared `count` times in all; false after the timeout.
    bool wait_for(const std::string& line, int count = 1, int timeout_ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return occurrences(line) >= count; });
    }
    int count(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        return occurrences(line);
    }

private:
    int occurrences(const std::string& line) const {
        int n = 0;
        for (std::size_t at = 0; (at = text_.find(line, at)) != std::string::npos; at += line.size()) ++n;
        return n;
    }
    int fds_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::thread reader_;
};

}  // namespace padlark::testing
