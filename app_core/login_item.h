// The application as a login item: an XDG autostart entry, so the desktop session starts
// Padlark when the user logs in.
#pragma once

#include <QString>

namespace padlark::app {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // Both return false with a description of the failure in *error.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;
};

class AutostartEntry final : public LoginItem {
public:
    // The entry for the program at `program` in `autostartDir` (by default
    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
    explicit AutostartEntry(QString program, QString autostartDir = {});

    static QString defaultDirectory();
    QString path() const;

    // Present and not switched off in the file (Hidden=true or X-GNOME-Autostart-enabled=false).
    bool isEnabled() const override;
    bool registerItem(QString* error) override;
    bool unregisterItem(QString* error) override;

    // The entry's text for a program path.
    static QString entryText(const QString& program);
    // A path quoted for a desktop entry's Exec key.
    static QString quoteExec(const QString& program);

private:
    QString program_;
    QString dir_;
};

}  // namespace padlark::app
