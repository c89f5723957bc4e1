/*
 * installedApplications reads the .desktop entries in each folder, in folder order. It keeps one
 * app per id, compared without case, and returns the visible ones sorted by name. AppChooser lists
 * those apps with their icons under a search field. Typing filters the list and makes the first
 * match current. Add, Return or activating an item stores that item's id in chosen_ and accepts
 * the dialog.
 */
#include "settings_window/app_chooser.h"

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/app_info.h"

namespace padlark::ui {

namespace {
constexpr int kIdRole = Qt::UserRole;
// Only this many bytes are read from each entry file, so a larger file is parsed from its first
// 256 KiB alone.
constexpr qint64 kEntryBytes = 256 * 1024;

QIcon iconFor(const QString& icon) {
    if (icon.isEmpty()) return {};
    // An absolute path counts only if that file exists; any other name is looked up in the icon
    // theme. Either miss gives a null icon.
    if (QDir::isAbsolutePath(icon)) return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    return QIcon::hasThemeIcon(icon) ? QIcon::fromTheme(icon) : QIcon();
}

// Arrows typed in the search field move through the list, so the keyboard never has to leave it.
class SearchField final : public QLineEdit {
public:
    SearchField(QListWidget* list, QWidget* parent) : QLineEdit(parent), list_(list) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up || event->key() == Qt::Key_PageDown ||
            event->key() == Qt::Key_PageUp) {
            // The arrow and page keys go to the list, which moves its current item, while the text
            // in the field stays as it is.
            QCoreApplication::sendEvent(list_, event);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    QListWidget* list_;
};
}  // namespace

std::vector<InstalledApp> installedApplications(const QStringList& directories) {
    std::map<QString, InstalledApp> byId;  // the lower-case id: ids compare without case
    for (const QString& directory : directories) {
        const QDir dir(directory);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            // sizeof counts the terminating null, so this removes the 8 characters of ".desktop":
            // "editor.desktop" becomes "editor".
            const QString id = file.chopped(int(sizeof ".desktop") - 1);
            // An id already claimed by an earlier folder, with any letter case, is skipped.
            if (id.isEmpty() || byId.count(id.toLower())) continue;
            QFile entryFile(dir.filePath(file));
            // A file that cannot be opened claims no id, so a later folder can still supply that
            // app.
            if (!entryFile.open(QIODevice::ReadOnly)) continue;
            const std::optional<DesktopEntry> entry = parseDesktopEntry(entryFile.read(kEntryBytes));
            // An earlier folder's entry hides a later one of the same id, even one not shown.
            InstalledApp app{id.toStdString(), {}, {}};
            // If the entry is missing, hidden, not an Application or unnamed, the app keeps an
            // empty name. It still holds the id, but the loop below leaves it out.
            if (entry && !entry->hidden && entry->type == QStringLiteral("Application") && !entry->name.isEmpty()) {
                app.name = withoutAppSuffix(entry->name);
                app.icon = entry->icon;
            }
            byId.emplace(id.toLower(), std::move(app));
        }
    }
    std::vector<InstalledApp> apps;
    for (auto& [id, app] : byId)
        if (!app.name.isEmpty()) apps.push_back(std::move(app));
    // A stable sort keeps the map's lower-case id order for names that compare equal without case.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return apps;
}

AppChooser::AppChooser(const std::vector<InstalledApp>& apps, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose an Application"));
    auto* column = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Applications"));
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    search_ = new SearchField(list_, this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search applications"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    column->addWidget(list_, 1);
    for (const InstalledApp& app : apps) {
        auto* item = new QListWidgetItem(iconFor(app.icon), app.name, list_);
        item->setData(kIdRole, QString::fromStdString(app.id));
        item->setToolTip(QString::fromStdString(app.id));
    }
    if (apps.empty()) {
        auto* none = new QLabel(QStringLiteral("No installed applications were found."), this);
        // Index 1 puts the notice between the search field and the list.
        column->insertWidget(1, none);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    add_ = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    add_->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AppChooser::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, &AppChooser::filter);
    connect(list_, &QListWidget::itemActivated, this, &AppChooser::choose);
    // Add is enabled only while some item is current.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { add_->setEnabled(item); });
    // An empty filter shows every item and makes the first one current before the dialog opens.
    filter({});
    resize(380, 460);
    search_->setFocus();
}

QStringList AppChooser::shownNames() const {
    QStringList names;
    for (int i = 0; i < list_->count(); ++i)
        if (!list_->item(i)->isHidden()) names << list_->item(i)->text();
    return names;
}

void AppChooser::filter(const QString& text) {
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // The trimmed text matches the name or the id anywhere, ignoring case: "  edit " matches
        // an item named "Text Editor".
        const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive) ||
                           item->data(kIdRole).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    // The best guess is ready for Return.
    list_->setCurrentItem(first);
    // Add is disabled when nothing matches, because no item is current then.
    add_->setEnabled(first);
}

void AppChooser::choose() {
    QListWidgetItem* item = list_->currentItem();
    // Return can arrive with no current item, or with a current item that the filter has hidden;
    // neither chooses anything.
    if (!item || item->isHidden()) return;
    chosen_ = item->data(kIdRole).toString().toStdString();
    accept();
}

}  // namespace padlark::ui
