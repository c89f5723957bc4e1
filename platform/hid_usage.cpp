#include "platform/hid_usage.h"

#include <cstdio>

namespace padlark::platform {

namespace {

constexpr std::uint32_t kDesktopPage = 0x01;
constexpr std::uint32_t kConsumerPage = 0x0C;

struct UsageButton {
    std::uint32_t page, usage;
    RemoteButton button;
};
// Two usages say "click" (Menu Pick and Select) and two "menu" (the desktop page's System Main
// Menu and the consumer page's Menu), depending on the generation and its driver.
constexpr UsageButton kUsages[] = {
    {kConsumerPage, 0x41, RemoteButton::Click},      {kConsumerPage, 0x80, RemoteButton::Click},
    {kDesktopPage, 0x86, RemoteButton::Menu},        {kConsumerPage, 0x40, RemoteButton::Menu},
    {kConsumerPage, 0xCD, RemoteButton::PlayPause},  {kConsumerPage, 0xE9, RemoteButton::VolumeUp},
    {kConsumerPage, 0xEA, RemoteButton::VolumeDown}, {kConsumerPage, 0x04, RemoteButton::Siri},
    {kConsumerPage, 0x223, RemoteButton::Home},      {kConsumerPage, 0x30, RemoteButton::Power},
    {kConsumerPage, 0xE2, RemoteButton::Mute},       {kConsumerPage, 0x42, RemoteButton::Up},
    {kConsumerPage, 0x43, RemoteButton::Down},       {kConsumerPage, 0x44, RemoteButton::Left},
    {kConsumerPage, 0x45, RemoteButton::Right},
};

}  // namespace

UsageKind button_of_usage(std::uint32_t page, std::uint32_t usage, RemoteButton* out) {
    for (const UsageButton& u : kUsages) {
        if (u.page != page || u.usage != usage) continue;
        if (out) *out = u.button;
        return UsageKind::Button;
    }
    if (page == kConsumerPage) return UsageKind::Unmapped;
    // The desktop page's pointer axes (X .. Wheel) come with a remote's touch, never as keys.
    if (page == kDesktopPage && !(usage >= 0x30 && usage <= 0x38)) return UsageKind::Unmapped;
    return UsageKind::NotAButton;
}

void log_unmapped_usage(std::int32_t product, std::uint32_t page, std::uint32_t usage) {
    std::printf("remote %d: unmapped button 0x%x:0x%x\n", product, page, usage);
    std::fflush(stdout);
}

}  // namespace padlark::platform
