// What the voice helper and the application agree on: where the helper listens and the shape of
// the frames it sends. Both sides include this file; it is plain C++ so the helper, which never
// links Qt or the voice stack, can use it as well.
//
// A frame is a 16-bit little-endian length K followed by K bytes: a 4-byte voice header, the
// Opus length byte L, then the L-byte Opus packet (so K = L + 5).
#pragma once

#include <cstddef>
#include <cstdint>

namespace padlark::voicewire {

// The socket lives in the service's own runtime directory, the only place under /run it may write.
inline constexpr const char* kSocketPath = "/run/quillmere.padlark.voice/voice.sock";

inline constexpr std::size_t kFrameLengthBytes = 2;   // the little-endian length word
inline constexpr std::size_t kVoiceHeaderBytes = 4;   // the remote's header in front of L
inline constexpr std::size_t kFrameHeaderBytes = kVoiceHeaderBytes + 1;  // and the length byte
// The shortest frame carries a one-byte Opus packet.
inline constexpr std::uint16_t kMinFrameLength = kFrameHeaderBytes + 1;

// The first byte of every Opus packet the remote sends: CELT-only, wideband, 20 ms, mono, one
// frame.
inline constexpr std::uint8_t kVoiceToc = 0xB8;

}  // namespace padlark::voicewire
