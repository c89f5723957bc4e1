// "Add App → Choose…": the installed applications by name and icon, with a search field, instead
// of a file dialog of desktop entry file names.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace padlark::ui {

struct InstalledApp {
    std::string id;  // the desktop entry's file name without ".desktop"
    QString name;
    QString icon;  // as the entry names it (a theme name or a path); may be empty
};

// The applications the folders' desktop entries list (earlier folders win for one id), sorted
// by name without regard to case. Entries that ask not to be shown, and ones that are not
// applications, are left out.
std::vector<InstalledApp> installedApplications(const QStringList& directories);

class AppChooser final : public QDialog {
    Q_OBJECT
public:
    AppChooser(const std::vector<InstalledApp>& apps, QWidget* parent = nullptr);

    // The chosen application's id once accepted; empty before.
    const std::string& chosenId() const { return chosen_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    // The names shown now, in order.
    QStringList shownNames() const;

private:
    void filter(const QString& text);
    void choose();

    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    std::string chosen_;
};

}  // namespace padlark::ui
