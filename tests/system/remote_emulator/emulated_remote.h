// What an emulated remote presents to the kernel: the report descriptor of a model of the remote
// table, shaped like the real remote's (a consumer-control collection for the buttons, a vendor
// collection with the touch and button input reports and the enable feature report).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/remote_table.h"

namespace padlark::system_test {

// One input or feature report the descriptor declares: its id and its payload size in bytes.
struct DeclaredReport {
    std::uint8_t id = 0;
    int payload_bytes = 0;
    bool feature = false;
};

// The reports a model's remote sends and accepts, with the sizes the descriptor must declare.
// A numbered input report shorter than its declared size never reaches hidraw, so each input
// report is declared at the shortest length the remote really sends under that id.
std::vector<DeclaredReport> declared_reports(const platform::RemoteModel& model);

// The report descriptor for those reports.
std::vector<std::uint8_t> report_descriptor(const platform::RemoteModel& model);

// Reads back the input and feature reports a descriptor declares (ids and payload sizes), for
// checking a descriptor against what the remote sends. Items it does not know are skipped.
std::vector<DeclaredReport> parse_declared_reports(const std::vector<std::uint8_t>& descriptor);

// The consumer-control report (id first) that carries the buttons pressed in `report`, a touch or
// button report of the model, as the remote's consumer collection sends them beside it. False
// when the report carries no button field.
bool consumer_report_for(const platform::RemoteModel& model, const std::vector<std::uint8_t>& report,
                         std::vector<std::uint8_t>* out);

}  // namespace padlark::system_test
