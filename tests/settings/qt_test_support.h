// What the settings tests share: a Qt application object for timers and queued calls, a
// temporary configuration directory, and a record of the Qt log.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace padlark::settings::testing {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "padlark-settings-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    }

private:
    QCoreApplication* app_ = nullptr;
};

// Collects every Qt warning while alive.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            lines().append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_;
};

// A home-like directory with .config/padlark/ for one test.
class ConfigDir {
public:
    ConfigDir() { QDir(dir_.path()).mkpath(".config/padlark"); }
    QString root() const { return dir_.path(); }
    QString path(const char* name = "config") const { return dir_.path() + "/.config/padlark/" + name; }
    void write(const std::string& text, const char* name = "config") const {
        std::ofstream(path(name).toStdString(), std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const char* name = "config") const {
        std::ifstream in(path(name).toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    QTemporaryDir dir_;
};

}  // namespace padlark::settings::testing
