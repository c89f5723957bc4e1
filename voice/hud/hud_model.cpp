/*
 * Holds what the voice pill shows and signals only real changes; a change of visibility keeps the
 * motion it came with.
 */
#include "voice/hud/hud_model.h"

namespace padlark::voice {

void HUDModel::setVisible(bool visible, Motion motion) {
    // A repeated call with the same visibility keeps the earlier motion and emits nothing.
    if (visible == visible_) return;
    visible_ = visible;
    motion_ = motion;
    emit visibleChanged(visible_);
}

void HUDModel::setContent(std::optional<QString> message, QString icon) {
    // If both match, nothing is emitted. Otherwise a single contentChanged covers both fields.
    if (message == message_ && icon == icon_) return;
    message_ = std::move(message);
    icon_ = std::move(icon);
    emit contentChanged();
}

}  // namespace padlark::voice
