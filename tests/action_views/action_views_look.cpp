// Renders the action picker (faces and menu), the shortcut sheet and the shell sheet to PNG
// files for a person to look at:  action_views_look OUTDIR
// Runs headless (the offscreen platform) unless a display is asked for.
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

#include "action_views/action_picker.h"
#include "action_views/shell_sheet.h"
#include "action_views/shortcut_recorder.h"
#include "action_views/shortcut_sheet.h"

using padlark::actions::ActionPicker;

namespace {

// Holds the bound string for one picker or sheet; unlike the test's version, it counts no writes.
struct Held {
    std::string value;
    padlark::settings::Binding<std::string> binding() {
        return {[this] { return value; }, [this](const std::string& v) { value = v; }};
    }
};

// Renders the widget to a pixmap, saves it as a file, and prints the path so the caller sees what
// was written.
void save(QWidget& w, const QString& path) {
    w.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    // This must run before QApplication is constructed, because the platform is chosen then. It
    // applies only when neither a platform nor a display is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing OUTDIR exits with status 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: action_views_look OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates OUTDIR along with any missing parent directories.
    QDir().mkpath(out);

    // Faces: a settings-like column of rows, each a label and a picker at its natural size.
    std::vector<Held> values = {{"key:up"}, {"mouse:left"}, {"key:shift+cmd+21"}, {"shell:open -a Music"},
                                {""},       {"@usual"},     {"@usual"},           {"tap"},
                                {"shell:notify-send \"A rather long command that will not fit in the row at all\""}};
    // Paired by index with values; both hold nine entries. values is not resized after this point,
    // so the pointers captured by each binding stay valid.
    const std::vector<std::pair<QString, std::optional<QString>>> rows = {
        {"Tap up", std::nullopt},         {"Click", std::nullopt},
        {"Siri", std::nullopt},           {"Play/Pause", std::nullopt},
        {"Menu, pressed twice", std::nullopt}, {"Tap left (rule)", QStringLiteral("Usual: Left Arrow")},
        {"No inherited title", std::nullopt},  {"Click (rule)", QStringLiteral("Usual: Left Click")},
        {"Squeezed", std::nullopt}};
    QWidget faces;
    auto* form = new QFormLayout(&faces);
    form->setContentsMargins(20, 20, 20, 20);
    form->setVerticalSpacing(10);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only row 7, "Click (rule)" bound to "tap", allows the tap choice.
        auto* picker = new ActionPicker(values[i].binding(), i == 7, rows[i].second, &faces);
        form->addRow(rows[i].first, picker);
    }
    faces.setFixedWidth(460);
    faces.show();
    // Lets the layout settle before the grab.
    QApplication::processEvents();
    save(faces, out + "/picker-faces.png");

    Held held{"key:up"};
    ActionPicker picker(held.binding(), true, QStringLiteral("Usual: Left Arrow"));
    // The menu is never shown, so it is sized to its contents before grabbing.
    picker.menu()->adjustSize();
    save(*picker.menu(), out + "/picker-menu.png");
    for (QAction* a : picker.menu()->actions()) {
        // Only the Media submenu is rendered.
        if (a->menu() && a->text() == "Media") {
            a->menu()->adjustSize();
            save(*a->menu(), out + "/picker-menu-media.png");
        }
    }

    QWidget host;
    host.resize(600, 400);
    host.show();
    Held shortcut{"key:up"};
    padlark::actions::ShortcutSheet sheet(shortcut.binding(), &host);
    sheet.show();
    QApplication::processEvents();
    save(sheet, out + "/shortcut-waiting.png");
    // Shift+Super on the Dollar key, the same press the key-mapping test expects as
    // "key:shift+cmd+21".
    QTest::keyClick(sheet.recorder(), Qt::Key_Dollar, Qt::ShiftModifier | Qt::MetaModifier);
    // Gives the sheet's text time to finish rolling in before the grab.
    QTest::qWait(500);  // the text has rolled in
    save(sheet, out + "/shortcut-recorded.png");

    Held shell{"shell:open -a Music"};
    padlark::actions::ShellSheet shellSheet(shell.binding(), &host);
    shellSheet.show();
    QApplication::processEvents();
    save(shellSheet, out + "/shell-prefilled.png");
    // Spaces only, to capture the sheet's blank-command state.
    shellSheet.field()->setText("   ");
    save(shellSheet, out + "/shell-blank.png");
    return 0;
}
