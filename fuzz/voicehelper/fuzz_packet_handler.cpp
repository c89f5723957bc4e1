// Any sequence of packet records into the helper's packet handler. The input is cut into
// records by a 2-byte length before each; frames go to /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "voicehelper/frame_stream.h"

namespace {
// Every connection event names a remote, so the inputs reach the reassembly and voice checks.
class EveryDevice final : public padlark::voicehelper::RemoteDirectory {
public:
    bool is_remote(int, const std::uint8_t*) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    static EveryDevice every_device;
    static padlark::voicehelper::FrameStream stream(&every_device);
    stream.begin_session(null);
    while (size >= 2) {
        std::size_t n = static_cast<std::size_t>(data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
        if (n > size) n = size;
        stream.on_record(data, n);
        data += n;
        size -= n;
    }
    return 0;
}
