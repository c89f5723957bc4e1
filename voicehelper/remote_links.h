// Which Bluetooth connections belong to a remote, and which attribute on each carries its voice.
//
// The helper sees the traffic of every controller, so a voice-shaped packet proves nothing about
// where it came from. A connection counts only when the controller's connection event named a
// device that the directory knows as a remote; its voice attribute is the one its first
// voice-shaped notification arrived on, and notifications on any other attribute of it are not
// voice. Both tables are allocated once and touched only on the packet thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace padlark::voicehelper {

// The devices that are remotes, by controller index and address (six bytes, least significant
// first, as HCI carries it).
class RemoteDirectory {
public:
    virtual ~RemoteDirectory() = default;
    virtual bool is_remote(int controller, const std::uint8_t address[6]) = 0;
};

inline constexpr int kMaxControllers = 16;
inline constexpr int kMaxLinkHandles = 4096;

// HCI events the link table follows.
inline constexpr std::uint8_t kEventConnectionComplete = 0x03;
inline constexpr std::uint8_t kEventDisconnectionComplete = 0x05;
inline constexpr std::uint8_t kEventLeMeta = 0x3E;
inline constexpr std::uint8_t kLeConnectionComplete = 0x01;
inline constexpr std::uint8_t kLeEnhancedConnectionComplete = 0x0A;

class RemoteLinks {
public:
    explicit RemoteLinks(RemoteDirectory* directory);  // nullptr: no device is a remote

    void clear();
    // An HCI event packet (event code, parameter length, parameters) from a controller.
    void on_event(int controller, const std::uint8_t* event, std::size_t length);
    bool is_remote(int controller, int handle) const {
        return controller >= 0 && controller < kMaxControllers && handle >= 0 && handle < kMaxLinkHandles &&
               voice_att_[at(controller, handle)] != kNotRemote;
    }
    // For a voice-shaped notification on a remote's link: true when it is on the link's voice
    // attribute (the first such notification fixes it).
    bool is_voice_attribute(int controller, int handle, std::uint16_t attribute);

private:
    static constexpr std::uint16_t kNotRemote = 0xFFFF;  // not an attribute handle a server uses
    static constexpr std::uint16_t kNotLearned = 0;      // attribute handle 0 is invalid
    static std::size_t at(int controller, int handle) {
        return static_cast<std::size_t>(controller) * kMaxLinkHandles + static_cast<std::size_t>(handle);
    }
    void connected(int controller, int handle, const std::uint8_t address[6]);

    RemoteDirectory* directory_;
    std::unique_ptr<std::uint16_t[]> voice_att_;
};

}  // namespace padlark::voicehelper
