// What the voice indicator shows: whether the pill is up, and whether it shows the listening
// view (no message) or a message with its badge symbol. The pill redraws whenever it changes;
// a change of `visible` carries the motion the pill should use for it.
#pragma once

#include <optional>

#include <QObject>
#include <QString>

namespace padlark::voice {

class HUDModel final : public QObject {
    Q_OBJECT
public:
    // How the pill moves to a new `visible`.
    enum class Motion {
        Instant,
        AppearSpring,  // spring, response 0.35 s, damping fraction 0.75
        FadeEaseIn,    // ease-in over 0.2 s
    };

    static constexpr const char* kDefaultIcon = "exclamationmark";

    explicit HUDModel(QObject* parent = nullptr) : QObject(parent) {}

    bool visible() const { return visible_; }
    Motion lastMotion() const { return motion_; }
    const std::optional<QString>& message() const { return message_; }
    const QString& icon() const { return icon_; }

    void setVisible(bool visible, Motion motion);
    // Message and icon change together, so the pill never draws a message with the old badge.
    void setContent(std::optional<QString> message, QString icon);

signals:
    void visibleChanged(bool visible);
    void contentChanged();

private:
    bool visible_ = false;
    Motion motion_ = Motion::Instant;
    std::optional<QString> message_;
    QString icon_ = QString::fromLatin1(kDefaultIcon);
};

}  // namespace padlark::voice
