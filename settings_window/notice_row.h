// Small pieces shared by the General, Apps and Voice pages: a symbol drawn in one colour at a
// fixed size, and the row that explains something (a symbol, a title with a wrapping detail under
// it, and an optional control at the right). Texts in the secondary colour come from
// ui/form_section.h.
#pragma once

#include <string>
#include <string_view>

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "ui/form_section.h"

namespace padlark::ui {

class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    // A color that is not valid draws in the secondary colour of the palette.
    SymbolLabel(std::string_view symbol, int size, QColor color = {}, QWidget* parent = nullptr);
    void setSymbol(std::string_view symbol);
    void setColor(QColor color);
    const std::string& symbol() const { return symbol_; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    QColor color_;
};

class NoticeRow final : public QWidget {
    Q_OBJECT
public:
    NoticeRow(std::string_view symbol, int symbolSize, QColor color, const QString& title, const QString& detail,
              int spacing, QWidget* parent = nullptr);
    // The control at the right edge; the row takes ownership.
    void setTrailing(QWidget* widget);
    SymbolLabel* symbol() const { return symbol_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

private:
    SymbolLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* trailing_ = nullptr;
};

// "Connected" with a green tick, or "Not connected" in the secondary colour.
class ConnectionLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionLabel(QWidget* parent = nullptr);
    void setConnected(bool connected);
    bool connected() const { return connected_; }
    QString text() const { return text_->text(); }

private:
    SymbolLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    bool connected_ = false;
};

}  // namespace padlark::ui
