// One action setting: its symbol (which pops in the accent colour while the input happens), its
// title, and a picker for the action string.
#pragma once

#include <string>
#include <string_view>

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "settings_window/animation.h"
#include "settings_window/binding.h"

namespace padlark::ui {

// Picks an action from the catalogue: a button showing the current action's title that opens a
// menu of the catalogue's groups, "Do Nothing" and, where allowed, "Same as a Tap".
class ActionPickerButton final : public QToolButton {
    Q_OBJECT
public:
    ActionPickerButton(Binding<std::string> value, bool allowTap, QWidget* parent = nullptr);
    void sync();
    // Chooses a value as the menu would.
    void choose(const std::string& action);
    bool allowsTap() const { return allowTap_; }

private:
    void rebuildMenu();
    Binding<std::string> value_;
    bool allowTap_;
};

class SymbolView final : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(std::string_view symbol, QWidget* parent = nullptr);
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    bool highlighted_ = false;
    AnimatedValue emphasis_;  // 0 normal, 1 highlighted
};

class ActionRow final : public QWidget {
    Q_OBJECT
public:
    ActionRow(std::string_view icon, const QString& title, Binding<std::string> value, bool allowTap,
              QWidget* parent = nullptr);

    void sync();
    void setHighlighted(bool on) { symbol_->setHighlighted(on); }
    bool highlighted() const { return symbol_->highlighted(); }
    QString title() const { return title_; }
    ActionPickerButton* picker() const { return picker_; }

private:
    SymbolView* symbol_ = nullptr;
    ActionPickerButton* picker_ = nullptr;
    QString title_;
};

}  // namespace padlark::ui
