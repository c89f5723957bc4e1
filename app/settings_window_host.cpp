#include "app/settings_window_host.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/page_collaborators.h"
#include "app_core/app_state.h"
#include "settings_window/settings_root.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::app {

namespace {
// The icon installed with the desktop entry; drawn from the remote symbol when it is not
// installed (a build tree).
QIcon padlarkIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("quillmere.padlark"));
    if (!icon.isNull()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(padlark::ui::symbolPixmap("appletvremote.gen1.fill", {size, size},
                                                 padlark::ui::tintColor(padlark::ui::Tint::Indigo)));
    return icon;
}
}  // namespace

WindowPlacement placeWindow(QSize preferred, QSize minimum, QRect available, QMargins frame) {
    const QRect room = available.marginsRemoved(frame);
    WindowPlacement placement;
    placement.minimum = minimum.boundedTo(room.size()).expandedTo(QSize(1, 1));
    const QSize size = preferred.boundedTo(room.size()).expandedTo(placement.minimum);
    QRect content(QPoint(0, 0), size);
    content.moveCenter(room.center());
    // Keep the title bar reachable: a window taller than the room hangs below, never above.
    content.moveLeft(std::max(content.left(), room.left()));
    content.moveTop(std::max(content.top(), room.top()));
    placement.content = content;
    return placement;
}

SettingsWindow::SettingsWindow(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                               AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Padlark"));
    setWindowIcon(padlarkIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    noTray_ = new QLabel(noTrayText(), this);
    noTray_->setObjectName(QStringLiteral("noTrayNotice"));
    noTray_->setWordWrap(true);
    noTray_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    noTray_->setFocusPolicy(Qt::NoFocus);
    noTray_->setContentsMargins(14, 10, 14, 10);
    noTray_->setAutoFillBackground(true);
    noTray_->setBackgroundRole(QPalette::AlternateBase);
    noTray_->setAccessibleName(QStringLiteral("Padlark keeps running"));
    noTray_->hide();
    layout->addWidget(noTray_);
    root_ = new padlark::ui::SettingsRoot(store, touch, state, sharedVoicePage(), this);
    layout->addWidget(root_, 1);
    root_->setMinimumSize(kMinimumSize);
    setMinimumSize(kMinimumSize);
    resize(padlark::ui::SettingsRoot::kWidth, padlark::ui::SettingsRoot::kHeight);

    // Escape is the usual way out of a settings window; Ctrl+W and Ctrl+Q as everywhere else.
    // The desktop's own bindings may add others (Ctrl+F4); these hold everywhere.
    QList<QKeySequence> closing{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    QList<QKeySequence> quitting{QKeySequence(Qt::CTRL | Qt::Key_Q)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closing.contains(key)) closing << key;
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Quit))
        if (!quitting.contains(key)) quitting << key;
    for (const QKeySequence& key : closing) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &SettingsWindow::closeOrDismiss);
    }
    for (const QKeySequence& key : quitting) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &SettingsWindow::quitRequested);
    }
}

QString SettingsWindow::noTrayText() {
    return QStringLiteral(
        "<b>Padlark keeps running when you close this window.</b> This desktop shows no tray icon for "
        "it, so to come back to these settings, start Padlark again from your applications. On GNOME, "
        "Padlark's Shell extension (see Setup below) puts its menu in the top bar.");
}

void SettingsWindow::setNoTrayNotice(bool shown) { noTray_->setVisible(shown); }

void SettingsWindow::closeOrDismiss() {
    // An open drop-down or menu goes first: Escape there means "not this", not "leave".
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    close();
}

void SettingsWindow::placeInside(QRect available) {
    // Before the window is mapped the frame is unknown; a title bar of about 32 logical pixels
    // is what common window managers draw.
    QMargins frame = frameGeometry().size() != size()
                         ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                                    frameGeometry().right() - geometry().right(),
                                    frameGeometry().bottom() - geometry().bottom())
                         : QMargins(0, 32, 0, 0);
    const WindowPlacement placement =
        placeWindow(QSize(padlark::ui::SettingsRoot::kWidth, padlark::ui::SettingsRoot::kHeight),
                    kMinimumSize, available, frame);
    root_->setMinimumSize(placement.minimum);
    setMinimumSize(placement.minimum);
    setGeometry(placement.content);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

}  // namespace padlark::app
