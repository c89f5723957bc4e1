// One action setting: its symbol (which pops in the accent colour while the input happens), its
// title, and the action picker on the action string.
#pragma once

#include <string>
#include <string_view>

#include <QLabel>
#include <QWidget>

#include "action_views/action_picker.h"

#include "ui/animation.h"
#include "ui/binding.h"

namespace padlark::ui {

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
    padlark::actions::ActionPicker* picker() const { return picker_; }

private:
    SymbolView* symbol_ = nullptr;
    padlark::actions::ActionPicker* picker_ = nullptr;
    QString title_;
};

}  // namespace padlark::ui
