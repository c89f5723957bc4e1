// Renders the commands editor to PNG files for a person to look at:  commands_view_look OUTDIR
// Uses a private preferences directory, so the user's own commands are neither shown nor changed.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

#include "ui/controls.h"
#include "ui/form_section.h"
#include "voice_commands/command_store.h"
#include "commands_view/commands_section.h"
#include "commands_view/commands_section_rows.h"

using namespace padlark::voice_commands;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: commands_view_look OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    CommandStore store;
    store.setCustom({{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "open mail", "shell:open -a Mail"},
                     {"123e4567-e89b-12d3-a456-426614174000", "show desktop", "key:cmd+f3"}});
    QWidget page;
    page.setFixedWidth(620);
    CommandsSection section(store, &page);
    section.setFixedWidth(580);
    section.move(20, 20);
    section.show();
    page.show();
    store.addCommand();
    QTest::qWait(600);  // the new row has come in
    auto shoot = [&](const char* name) {
        QTest::qWait(300);  // switches have slid, layouts have settled
        section.adjustSize();
        page.resize(620, section.height() + 40);
        QApplication::processEvents();
        const QString path = out + QStringLiteral("/commands-") + QString::fromLatin1(name) + QStringLiteral(".png");
        page.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    };
    shoot("on");
    section.builtIn()->disclosure()->click();
    shoot("built-in");
    section.builtIn()->disclosure()->click();
    store.setEnabled(false);
    shoot("off");
    return 0;
}
