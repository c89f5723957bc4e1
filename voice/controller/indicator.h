// The voice indicator as the voice controller drives it: a small floating pill that shows the
// listening state or a short message with a badge icon. The view comes separately; until one is
// installed the controller talks to a stand-in that shows nothing.
#pragma once

#include <optional>
#include <string>

namespace padlark::voice {

inline constexpr const char* kIconProblem = "exclamationmark";
inline constexpr const char* kIconCommand = "command";

class VoiceIndicator {
public:
    virtual ~VoiceIndicator() = default;
    // No message: the listening view, which stays until hide. A message hides itself after 2.2 s.
    virtual void show(const std::optional<std::string>& message, const std::string& icon) = 0;
    // Hides the pill after `delaySeconds`.
    virtual void hide(double delaySeconds) = 0;
};

// Shows nothing (no indicator view in this build or process).
class NoIndicator final : public VoiceIndicator {
public:
    void show(const std::optional<std::string>&, const std::string&) override {}
    void hide(double) override {}
};

}  // namespace padlark::voice
