// The sheet that records a keyboard shortcut: it waits for the next key combination, shows its
// title, and on "Use Shortcut" writes it into the picker's binding. It never starts from the
// current value: every time it opens, it waits for a new combination.
//
// Only the first combination is recorded. After it the keyboard works the sheet as any dialog:
// Return uses the shortcut, Escape cancels, Tab moves between the buttons, and "Record again"
// listens for another combination. A bare Escape while listening cancels too.
#pragma once

#include <string>

#include <QDialog>
#include <QString>

#include "settings/binding.h"

class QPushButton;

namespace padlark::actions {

class ShortcutRecorder;
class CaptureField;

class ShortcutSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit ShortcutSheet(settings::Binding<std::string> value, QWidget* parent = nullptr);

    // The last combination recorded ("key:ctrl+shift+17"); empty until a key is pressed.
    const std::string& captured() const { return captured_; }
    // What the capture field shows: "Waiting…" or the combination's title.
    QString fieldText() const;
    bool fieldShowsPlaceholder() const { return captured_.empty(); }

    ShortcutRecorder* recorder() const { return recorder_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* recordAgainButton() const { return again_; }

private:
    void record(const std::string& shortcut);
    void useShortcut();
    void recordAgain();

    settings::Binding<std::string> value_;
    std::string captured_;
    CaptureField* field_ = nullptr;
    ShortcutRecorder* recorder_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* again_ = nullptr;
};

}  // namespace padlark::actions
