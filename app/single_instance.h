// One Padlark per session: the first instance owns the name "quillmere.padlark" on the session
// bus and answers ShowSettings; a later one asks it to show its settings and then leaves.
#pragma once

#include <QObject>

#include "app_core/bundle_id.h"

namespace padlark::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, HandedOver, NoBus };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name. When another instance holds it, asks that one to show its settings and
    // answers HandedOver. Without a session bus there is no one to hand over to: NoBus.
    Role claim();

signals:
    // Another instance asked this one to show its settings.
    void showSettingsRequested();

private:
    bool registered_ = false;
};

}  // namespace padlark::app
