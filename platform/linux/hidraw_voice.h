// The remotes' vendor interface (usage page 0xFF00, usage 11) through hidraw: found through
// the device directory, feature reports sent with HIDIOCSFEATURE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/device_directory.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class HidrawVoice final : public VoiceInterfaces {
public:
    static constexpr std::int32_t kVendor = 76;
    static constexpr std::uint32_t kUsagePage = 0xFF00;
    static constexpr std::uint32_t kUsage = 11;

    explicit HidrawVoice(DeviceDirectory& directory) : directory_(directory) {}

    // The handles are the nodes' device numbers.
    int list(VoiceInterfaceInfo* out, int cap) override;
    // Returns 0 when the device took the report, else an errno value (ENODEV for a handle
    // that names no present interface).
    int set_feature(DeviceHandle device, std::uint8_t report_id, const std::uint8_t* bytes,
                    std::size_t length) override;

private:
    static constexpr int kMaxInterfaces = 16;
    bool find(DeviceHandle device, NodeInfo* out);
    DeviceDirectory& directory_;
};

// Whether a hidraw node is a remote's voice interface.
bool is_voice_interface(const NodeInfo& node);

// The bytes hidraw sends for a feature report: the report id first, then its data. Report
// bytes that already begin with their id are sent as they are (the remote's reports are
// written that way); otherwise the id is put in front. Returns the length, or 0 when it does
// not fit in cap.
std::size_t feature_buffer(std::uint8_t report_id, const std::uint8_t* bytes, std::size_t length,
                           std::uint8_t* out, std::size_t cap);

}  // namespace padlark::platform::linux_os
