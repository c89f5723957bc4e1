// A settings store on a temporary file, a touch monitor and an application state with a
// stand-in outside world: what every page needs, without the engine.
#pragma once

#include <memory>

#include <QTemporaryDir>

#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"

namespace padlark::test {

class FakeLoginItem final : public padlark::app::LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool registerItem(QString*) override { return enabled = true; }
    bool unregisterItem(QString*) override {
        enabled = false;
        return true;
    }
    bool enabled = false;
};

class FakeEnvironment final : public padlark::app::AppEnvironment {
public:
    QList<int> connectedRemotes() override { return connected; }
    void setEngineEnabled(bool on) override { engineCalls.append(on); }
    bool trusted() override { return isTrusted; }
    bool isAppRunning(const QString& id) override { return running.contains(id); }
    padlark::app::LoginItem& loginItem() override { return login; }

    QList<int> connected;
    QList<bool> engineCalls;
    bool isTrusted = true;
    QStringList running;
    FakeLoginItem login;
};

struct PageFixture {
    PageFixture()
        : store(dir.filePath(QStringLiteral("config"))), state(env) {
        store.setReloadHandler([] {});
    }
    QTemporaryDir dir;
    padlark::settings::SettingsStore store;
    padlark::settings::TouchMonitor touch;
    FakeEnvironment env;
    padlark::app::AppState state;
};

}  // namespace padlark::test
