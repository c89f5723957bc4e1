/*
 * Tracks, per controller and connection handle, whether a link belongs to a remote and which
 * attribute carries its voice, in one flat table indexed by at(). Connection events set an entry
 * to kNotLearned or kNotRemote, a disconnection resets it, and is_voice_attribute fixes the first
 * attribute it sees.
 */
#include "voicehelper/remote_links.h"

#include <algorithm>

namespace padlark::voicehelper {

RemoteLinks::RemoteLinks(RemoteDirectory* directory)
    : directory_(directory), voice_att_(new std::uint16_t[kMaxControllers * kMaxLinkHandles]) {
    clear();
}

void RemoteLinks::clear() {
    std::fill_n(voice_att_.get(), kMaxControllers * kMaxLinkHandles, kNotRemote);
}

void RemoteLinks::connected(int controller, int handle, const std::uint8_t address[6]) {
    const bool remote = directory_ != nullptr && directory_->is_remote(controller, address);
    voice_att_[at(controller, handle)] = remote ? kNotLearned : kNotRemote;
}

void RemoteLinks::on_event(int controller, const std::uint8_t* e, std::size_t n) {
    if (e == nullptr || n < 2 || controller < 0 || controller >= kMaxControllers) return;
    // Parameters are bounded by both the declared length and the bytes present; for example, a
    // declared 11 with 6 bytes after the header gives 6.
    const std::size_t params = std::min<std::size_t>(e[1], n - 2);
    const std::uint8_t* p = e + 2;
    // Keeps the low 12 bits of the little-endian handle, so the index always stays below
    // kMaxLinkHandles.
    auto handle_at = [&](std::size_t i) { return (p[i] | (p[i + 1] << 8)) & 0x0FFF; };
    switch (e[0]) {
        case kEventConnectionComplete:
            // status, handle, address, link type, encryption
            if (params >= 9 && p[0] == 0) connected(controller, handle_at(1), p + 3);
            break;
        case kEventDisconnectionComplete:
            if (params >= 3 && p[0] == 0) voice_att_[at(controller, handle_at(1))] = kNotRemote;
            break;
        case kEventLeMeta:
            // subevent, status, handle, role, peer address type, peer address, ...
            if (params >= 12 && (p[0] == kLeConnectionComplete || p[0] == kLeEnhancedConnectionComplete) &&
                p[1] == 0)
                connected(controller, handle_at(2), p + 6);
            break;
        default:
            break;
    }
}

bool RemoteLinks::is_voice_attribute(int controller, int handle, std::uint16_t attribute) {
    // Both sentinels are refused as attributes, so neither can be learned in place of a real one.
    if (!is_remote(controller, handle) || attribute == kNotLearned || attribute == kNotRemote) return false;
    std::uint16_t& voice = voice_att_[at(controller, handle)];
    if (voice == kNotLearned) voice = attribute;
    return voice == attribute;
}

}  // namespace padlark::voicehelper
