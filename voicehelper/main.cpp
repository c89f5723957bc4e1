// quillmere.padlark.voicehelper: streams the remote's voice packets to the Padlark program.
// Run by systemd as its own system user with CAP_NET_RAW only. It takes no options and reads no
// configuration: the socket and the marker are fixed when it is built; who it serves is whoever
// is at a seat, whatever program that user runs.
#include "voicehelper/bluez_remote_directory.h"
#include "voicehelper/helper_daemon.h"
#include "voicehelper/monitor_source.h"
#include "voicehelper/peer_verifier.h"
#include "voicehelper/seat_sessions.h"
#include "voicehelper/trace_switch.h"

int main() {
    using namespace padlark::voicehelper;
    MonitorTraceSwitch trace;
    LogindSeatSessions seats;
    UserPeerVerifier verifier(seats);
    MonitorSource source;
    BluezRemoteDirectory remotes({PADLARK_REMOTE_PRODUCTS});

    HelperConfig config;
    config.verifier = &verifier;
    config.seats = &seats;
    config.trace = &trace;
    config.source = &source;
    config.directory = &remotes;
    return run_helper(config);
}
