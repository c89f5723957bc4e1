// The voice helper daemon: listens on a local socket, serves one verified client at a time and
// streams it the voice frames of the packet source while tracing is on.
//
// The installed program builds its configuration from fixed paths in main(); nothing here is
// read from the environment or the command line. Tests build their own configuration with
// temporary paths, a verifier and fakes, and call run_helper in-process.
#pragma once

#include <string>

#include "voicehelper/voice_wire.h"

namespace padlark::voicehelper {

class PacketSource;
class RemoteDirectory;
class PeerVerifier;
class SeatSessions;
class TraceSwitch;

using voicewire::kSocketPath;
inline constexpr const char* kMarkerDir = "/var/lib/padlark";
inline constexpr const char* kMarkerFile = "/var/lib/padlark/hci-trace-enabled-by-padlark";

struct HelperConfig {
    std::string socket_path = kSocketPath;
    std::string marker_dir = kMarkerDir;
    std::string marker_file = kMarkerFile;
    PeerVerifier* verifier = nullptr;
    SeatSessions* seats = nullptr;  // asked again about the served user whenever seats change
    TraceSwitch* trace = nullptr;
    PacketSource* source = nullptr;
    RemoteDirectory* directory = nullptr;  // which devices are remotes; nullptr: none
    int log_fd = 2;
    int poll_timeout_ms = 1000;  // bounds how late a failed write to the client is noticed
    int accept_retry_ms = 200;   // after a failed accept (not after a refusal)
    int stall_ms = 1000;         // a client that has read nothing for this long is dropped
    int stall_check_ms = 250;    // how often unread frames are looked at
    int refusal_log_ms = 1000;   // at most one refusal line per this time; the rest are counted
    int settle_ms = 800;         // after switching tracing on
    int abort_pause_ms = 2000;   // after the packet service could not be reached
    int drop_log_ms = 60000;     // at most one line per this time on packets that were not voice
};

// Runs the daemon until SIGTERM or SIGINT. Returns 1 when the socket cannot be bound or listened
// on, 0 after a termination signal (tracing restored first). Installs its own SIGTERM, SIGINT
// and SIGPIPE dispositions and puts the previous ones back before returning; only one may run
// in a process at a time. A session ends within poll_timeout_ms once its user is no longer at a
// seat, and the user who now is may connect at once.
int run_helper(const HelperConfig& config);

}  // namespace padlark::voicehelper
