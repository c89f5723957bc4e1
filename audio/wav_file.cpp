/*
 * Reads and writes WAV files held wholly in memory. read_wav loads the file into one buffer, walks
 * its RIFF chunks for the format and the data, then converts the first channel of every frame to
 * floats. write_wav builds the whole mono 16-bit file in a buffer first, then writes it to a
 * ".part" file readable only by its owner and renames it over the target.
 */
#include "audio/wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace padlark::audio {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

bool read_wav(const std::string& path, WavAudio* out, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    // The whole file is read before parsing, so every chunk offset below indexes this one buffer.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);

    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a WAV file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    const std::uint8_t* data = nullptr;
    std::size_t data_len = 0;
    // Each chunk is an 8-byte header (4-byte tag, 32-bit little-endian length) then its body;
    // unknown tags are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint8_t* h = bytes.data() + at;
        std::size_t len = le32(h + 4);
        std::size_t avail = bytes.size() - at - 8;
        // A format chunk shorter than 16 bytes or running past the file's end is skipped, leaving
        // format at 0 and failing the check below.
        if (std::memcmp(h, "fmt ", 4) == 0 && len >= 16 && len <= avail) {
            format = le16(h + 8);
            channels = le16(h + 10);
            out->sample_rate = static_cast<int>(le32(h + 12));
            bits = le16(h + 22);
            // For the extensible format the real code sits in the sub-format GUID, whose first two
            // bytes start 24 bytes into the body.
            if (format == 0xFFFE && len >= 26) format = le16(h + 32);  // extensible: sub-format
        } else if (std::memcmp(h, "data", 4) == 0) {
            data = h + 8;
            data_len = std::min(len, avail);  // streamed files may carry a placeholder length
        }
        // Bodies of odd length carry one pad byte, so a 9-byte chunk advances 18 bytes in all.
        at += 8 + len + (len & 1);
    }
    const bool pcm16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (!data || channels < 1 || (!pcm16 && !float32)) {
        *error = path + ": only 16-bit PCM and 32-bit float WAV files are read";
        return false;
    }
    // Stereo 16-bit gives 4 bytes a frame; frames are counted by whole frames, so a trailing
    // partial frame is dropped.
    const std::size_t frame_bytes = static_cast<std::size_t>(channels) * (bits / 8);
    const std::size_t frames = data_len / frame_bytes;
    out->samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* s = data + i * frame_bytes;
        if (pcm16) {
            // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to about 0.99997.
            out->samples[i] = static_cast<std::int16_t>(le16(s)) / 32768.0f;
        } else {
            std::uint32_t v = le32(s);
            float x;
            // The four little-endian bytes are reinterpreted as a float through memcpy, which
            // avoids aliasing the integer.
            std::memcpy(&x, &v, sizeof x);
            out->samples[i] = x;
        }
    }
    return true;
}

bool write_wav(const std::string& path, const WavAudio& audio, std::string* error) {
    // Two bytes a sample: 1000 samples give 2000 data bytes and a RIFF size of 2036.
    const std::uint32_t data_len = static_cast<std::uint32_t>(audio.samples.size() * 2);
    std::vector<std::uint8_t> b;
    b.reserve(44 + data_len);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own 8-byte header: 44 - 8 = 36 plus the data.
    put32(b, 36 + data_len);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<std::uint32_t>(audio.sample_rate));
    // Byte rate is sample rate times the 2-byte block, so 48000 Hz writes 96000.
    put32(b, static_cast<std::uint32_t>(audio.sample_rate) * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data_len);
    for (float x : audio.samples) {
        // Clamping before scaling keeps out-of-range floats from wrapping; 1.0 becomes 32767 and
        // -1.0 becomes -32767.
        const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
        put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }

    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    // Recordings are the user's voice: theirs alone, whatever the umask.
    if (f && ::fchmod(::fileno(f), 0600) != 0) {
        std::fclose(f);
        std::remove(temp.c_str());
        f = nullptr;
    }
    if (!f) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // errno is captured now because fclose may overwrite it; after a failed fwrite the saved value
    // is reported.
    const int saved = errno;
    // The rename runs only after a successful write and close, so the target is replaced whole or
    // not at all.
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace padlark::audio
