#include "platform/linux/utf8.h"

#include <X11/keysym.h>

namespace padlark::platform::linux_os {

unsigned long keysym_for_code_point(std::uint32_t cp) {
    if (cp == '\n' || cp == '\r') return XK_Return;
    if (cp == '\t') return XK_Tab;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF) return 0;
    if (cp < 0x100) return cp;  // Latin-1 keysyms are the code points themselves
    return 0x01000000UL | cp;
}

}  // namespace padlark::platform::linux_os
