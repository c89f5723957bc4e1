// The one control that edits an action string: a pop-up button whose menu offers the
// catalogue's groups, "Keyboard Shortcut…", "Shell Command…" and "Do Nothing", plus "Same as
// Usual" and "Same as a Tap" where the caller allows them. The button's face is the only display
// of the current value: its title and symbol, or, for "@usual" with an inherited title, that
// title alone, dimmed. The result goes straight into the binding; the binding's owner decides
// what happens next.
#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QPushButton>
#include <QString>

#include "settings/binding.h"

class QMenu;

namespace padlark::actions {

class ShortcutSheet;
class ShellSheet;

class ActionPicker final : public QPushButton {
    Q_OBJECT
public:
    // The name of the QAction property that holds each menu item's symbol name.
    static constexpr const char* kSymbolProperty = "padlarkSymbol";

    ActionPicker(settings::Binding<std::string> value, bool allowTap = false,
                 std::optional<QString> inheritTitle = std::nullopt, QWidget* parent = nullptr);
    // An open sheet goes with its picker: it would otherwise write through a binding whose
    // owner is gone.
    ~ActionPicker() override;

    // Shows the binding's current value (after the owner changed it behind our back).
    void sync();
    // Changes the inherited title ("Usual: …"); present or absent also adds or drops
    // "Same as Usual" from the menu.
    void setInheritTitle(std::optional<QString> title);
    const std::optional<QString>& inheritTitle() const { return inheritTitle_; }
    bool allowsTap() const { return allowTap_; }

    // Writes a value as the menu would.
    void choose(const std::string& action);
    std::string value() const;

    // The face: the full text (before truncation), whether it is dimmed, and its symbol (empty
    // for the inherited title, which shows none).
    QString faceText() const { return faceText_; }
    bool faceDimmed() const { return faceDimmed_; }
    const std::string& faceSymbol() const { return faceSymbol_; }

    // The sheets: each is open while its flag is set, and closing it clears the flag.
    void openShortcutSheet();
    void openShellSheet();
    bool isRecording() const { return recording_; }
    bool isEditingShell() const { return shell_; }
    ShortcutSheet* shortcutSheet() const;
    ShellSheet* shellSheet() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A new value was written through the binding (by the menu or a sheet).
    void chosen(const QString& action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();
    settings::Binding<std::string> sheetBinding();

    settings::Binding<std::string> value_;
    bool allowTap_;
    std::optional<QString> inheritTitle_;
    QMenu* menu_ = nullptr;

    QString faceText_;
    bool faceDimmed_ = false;
    std::string faceSymbol_;

    bool recording_ = false;
    bool shell_ = false;
    QPointer<ShortcutSheet> shortcutSheet_;
    QPointer<ShellSheet> shellSheet_;
};

}  // namespace padlark::actions
