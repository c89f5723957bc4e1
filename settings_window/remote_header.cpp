/*
 * Builds the remote pages' header row: a remote picker, a connection indicator and a Reset button.
 * The picker lists the known remotes with each one's pid as item data. Choosing one writes the
 * selection to the store. sync then reads back from the store and AppState whenever the selection
 * or the connected set changes, so the header follows changes made elsewhere too. confirmReset
 * asks before resetting the selected remote, or uses a preset answer.
 */
#include "settings_window/remote_header.h"

#include <QHBoxLayout>
#include <QMessageBox>

#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

RemoteHeader::RemoteHeader(padlark::settings::SettingsStore& store, padlark::app::AppState& state, QWidget* parent)
    : QWidget(parent), store_(store), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    picker_ = new QComboBox(this);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setAccessibleName(QStringLiteral("Remote"));
    // Screen readers name a drop-down by its label (its own name is its value).
    auto* label = new QLabel(QStringLiteral("Remote:"), this);
    // The buddy link makes the "Remote:" label the combo box's accessible name.
    label->setBuddy(picker_);
    row->addWidget(label);
    for (int pid : padlark::settings::knownRemotes) picker_->addItem(qs(padlark::settings::remoteShortName(pid)), pid);
    row->addWidget(picker_);

    connection_ = new QWidget(this);
    auto* conn = new QHBoxLayout(connection_);
    conn->setContentsMargins(0, 0, 0, 0);
    conn->setSpacing(4);
    connectionIcon_ = new QLabel(connection_);
    connectionText_ = new QLabel(connection_);
    connectionText_->setFont(calloutFont());
    conn->addWidget(connectionIcon_);
    conn->addWidget(connectionText_);
    row->addWidget(connection_);
    row->addStretch(1);

    reset_ = new QPushButton(QStringLiteral("Reset…"), this);
    row->addWidget(reset_);

    // activated fires only on user choice. The store is the source of truth, and the picker is
    // re-synced from its selectedChanged signal.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        store_.setSelected(picker_->itemData(index).toInt());
    });
    connect(reset_, &QPushButton::clicked, this, [this] { confirmReset(); });
    connect(&store_, &padlark::settings::SettingsStore::selectedChanged, this, &RemoteHeader::sync);
    connect(&state_, &padlark::app::AppState::connectedChanged, this, &RemoteHeader::sync);
    // The first sync sets the picker and the connection indicator to the current state before the
    // header is shown.
    sync();
}

bool RemoteHeader::showsConnected() const { return state_.connected().contains(store_.selected()); }

void RemoteHeader::sync() {
    const int index = picker_->findData(store_.selected());
    {
        // The blocker silences the picker's own signals while its index is set from the store.
        QSignalBlocker block(picker_);
        picker_->setCurrentIndex(index);  // -1 (blank) for a model that is not offered
    }
    QPalette pal = connectionText_->palette();
    if (showsConnected()) {
        const QColor green = tintColor(Tint::Green);
        // The pixmap is rendered at the widget's device pixel ratio so the 14-point icon stays
        // sharp on high-density screens.
        connectionIcon_->setPixmap(symbolPixmap("checkmark.circle.fill", {14, 14}, green, devicePixelRatioF()));
        connectionIcon_->show();
        connectionText_->setText(QStringLiteral("Connected"));
        pal.setColor(QPalette::WindowText, green);
    } else {
        connectionIcon_->hide();
        connectionText_->setText(QStringLiteral("Not connected"));
        // When the remote is not connected, the icon is hidden and the text falls back to the
        // secondary colour.
        pal.setColor(QPalette::WindowText, secondaryColor(palette()));
    }
    connectionText_->setPalette(pal);
}

QString RemoteHeader::resetQuestion() const {
    return QStringLiteral("Reset ") + qs(padlark::settings::remoteShortName(store_.selected())) +
           QStringLiteral(" to the default settings?");
}

bool RemoteHeader::confirmReset() {
    bool confirmed = false;
    if (testAnswer_ >= 0) {
        // A preset answer of 1 confirms and 0 cancels, and the dialog is never shown.
        confirmed = testAnswer_ == 1;
    } else {
        QMessageBox box(QMessageBox::Warning, resetQuestion(), resetQuestion(), QMessageBox::NoButton, this);
        QPushButton* resetButton = box.addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        // Cancel is the default, so pressing Enter does not reset anything.
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        // Only the Reset button confirms. Cancel, Escape or closing the box all leave confirmed
        // false.
        confirmed = box.clickedButton() == resetButton;
    }
    if (confirmed) store_.resetSelected();
    return confirmed;
}

}  // namespace padlark::ui
