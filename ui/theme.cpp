#include "ui/theme.h"

#include <QApplication>

namespace padlark::ui {

QColor tintColor(Tint tint) {
    switch (tint) {
        case Tint::Gray: return QColor(0x8e, 0x8e, 0x93);
        case Tint::Blue: return QColor(0x0a, 0x84, 0xff);
        case Tint::Orange: return QColor(0xff, 0x95, 0x00);
        case Tint::Green: return QColor(0x30, 0xb0, 0x50);
        case Tint::Purple: return QColor(0xaf, 0x52, 0xde);
        case Tint::Pink: return QColor(0xff, 0x2d, 0x55);
        case Tint::Indigo: return QColor(0x58, 0x56, 0xd6);
        case Tint::Red: return QColor(0xff, 0x3b, 0x30);
        case Tint::Yellow: return QColor(0xff, 0xcc, 0x00);
    }
    return QColor(0x8e, 0x8e, 0x93);
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

QColor accentColor(const QPalette& palette) {
    QColor c = palette.color(QPalette::Active, QPalette::Highlight);
    return c.isValid() ? c : tintColor(Tint::Blue);
}

QColor secondaryColor(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::Active, QPalette::WindowText), isDark(palette) ? 0.55 : 0.5);
}

void setSecondaryText(QPalette& palette) {
    const QColor secondary = secondaryColor(palette);
    palette.setColor(QPalette::Active, QPalette::WindowText, secondary);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, secondary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(secondary, 0.55));
}

QColor primaryColor(const QPalette& palette, double opacity) {
    return withAlpha(palette.color(QPalette::Active, QPalette::WindowText), opacity);
}

QColor groupBackground(const QPalette& palette) {
    QColor window = palette.color(QPalette::Window);
    return isDark(palette) ? window.lighter(130) : window.lighter(104);
}

namespace {
QFont scaled(double factor, int weight = -1) {
    QFont f = QApplication::font();
    double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    f.setPointSizeF(pt * factor);
    if (weight >= 0) f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}
}  // namespace

QFont captionFont() { return scaled(0.85); }
QFont calloutFont() { return scaled(0.92); }
QFont headlineFont() { return scaled(0.92, QFont::DemiBold); }
QFont titleFont() { return scaled(1.6, QFont::DemiBold); }

}  // namespace padlark::ui
