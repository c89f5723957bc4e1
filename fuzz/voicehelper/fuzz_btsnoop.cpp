// Any file as a btsnoop capture, replayed into the packet handler as padlark-hci-frames does.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "voicehelper/btsnoop_reader.h"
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
    if (size == 0) return 0;
    std::FILE* f = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return 0;
    padlark::voicehelper::BtsnoopReader reader;
    std::string error;
    if (reader.open_stream(f, "fuzz.btsnoop", &error)) {
        stream.begin_session(null);
        reader.replay(stream, &error);
    }
    return 0;
}
