// The connections the controllers have open right now, reported to a record sink as if each had
// just been made: the monitor channel only shows connections made while it listens, and a session
// starts when the remote may long be connected.
#pragma once

#include "voicehelper/packet_record.h"

namespace padlark::voicehelper {

// Asks the kernel (HCIGETDEVLIST, HCIGETCONNLIST on a raw HCI socket, which needs CAP_NET_RAW)
// and hands a Connection Complete event record per open ACL or LE link to sink. Returns the
// number reported; -1 when the kernel could not be asked.
int report_open_links(RecordSink& sink);

}  // namespace padlark::voicehelper
