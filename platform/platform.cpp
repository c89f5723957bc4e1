#include "platform/platform.h"

namespace padlark::platform {

namespace {
Platform g_platform;
}

Platform& current() { return g_platform; }

void install(const Platform& platform) { g_platform = platform; }

}  // namespace padlark::platform
