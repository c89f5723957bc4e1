/*
 * Turns the desktop palette and the application font into the settings window's colours and fonts.
 * Fixed tint colours stand apart; the others derive from the palette's Window, WindowText and
 * Highlight roles, so they follow a light or a dark desktop. Secondary text gets its opacity by
 * stepping it up until the text, blended over both the window and the section card, reaches
 * kSecondaryContrast, using shownOver and contrastRatio. Fonts scale the application font's point
 * size and may set a weight.
 */
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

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
    // Reached only for a value outside the enumerators, such as one cast from an integer; it falls
    // back to the gray.
    return QColor(0x8e, 0x8e, 0x93);
}

// A window colour with lightness under 0.5 counts as dark.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor withAlpha(QColor color, double opacity) {
    // Multiplies the existing alpha rather than replacing it, with opacity clamped to 0..1: a
    // colour already at alpha 0.5 given opacity 0.5 ends at 0.25.
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

QColor accentColor(const QPalette& palette) {
    QColor c = palette.color(QPalette::Active, QPalette::Highlight);
    return c.isValid() ? c : tintColor(Tint::Blue);
}

double contrastRatio(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        // Linearises each sRGB channel, then weights red, green and blue into relative luminance;
        // black against white gives luminances 0 and 1, so the ratio is 1.05 / 0.05 = 21, in
        // either argument order.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor shownOver(QColor top, QColor ground) {
    const double a = top.alphaF();
    // Plain alpha blending with an opaque result: black at alpha 0.5 over white gives 0.5 in each
    // channel.
    auto mix = [a](double t, double g) { return t * a + g * (1.0 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), ground.redF())), float(mix(top.greenF(), ground.greenF())),
                            float(mix(top.blueF(), ground.blueF())));
}

QColor secondaryColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // Fainter than the text, but never too faint to read: the least opacity from the usual one
    // up that reads at kSecondaryContrast on the window and on a section card.
    const QColor grounds[] = {palette.color(QPalette::Window), groupBackground(palette)};
    auto readable = [&](double opacity) {
        for (const QColor& ground : grounds)
            if (contrastRatio(shownOver(withAlpha(text, opacity), ground), ground) < kSecondaryContrast) return false;
        return true;
    };
    // Starts at 0.55 on a dark desktop and 0.5 on a light one, rising by 0.01; if no opacity under
    // 1.0 reads well enough on both grounds, the text comes back fully opaque.
    for (double opacity = isDark(palette) ? 0.55 : 0.5; opacity < 1.0; opacity += 0.01)
        if (readable(opacity)) return withAlpha(text, opacity);
    return text;
}

void setSecondaryText(QPalette& palette) {
    const QColor secondary = secondaryColor(palette);
    palette.setColor(QPalette::Active, QPalette::WindowText, secondary);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, secondary);
    // Disabled text multiplies the secondary alpha by 0.55 again, so it is fainter than the
    // secondary text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(secondary, 0.55));
}

QColor primaryColor(const QPalette& palette, double opacity) {
    return withAlpha(palette.color(QPalette::Active, QPalette::WindowText), opacity);
}

QColor groupBackground(const QPalette& palette) {
    QColor window = palette.color(QPalette::Window);
    // The card is lighter than the window on both kinds of desktop: by 30% on a dark one and by
    // only 4% on a light one.
    return isDark(palette) ? window.lighter(130) : window.lighter(104);
}

namespace {
QFont scaled(double factor, int weight = -1) {
    QFont f = QApplication::font();
    // Qt reports a point size of -1 for a font sized in pixels; 10 points is used then.
    double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    f.setPointSizeF(pt * factor);
    // The default weight of -1 keeps the application font's own weight.
    if (weight >= 0) f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}
}  // namespace

QFont captionFont() { return scaled(0.85); }
QFont calloutFont() { return scaled(0.92); }
QFont headlineFont() { return scaled(0.92, QFont::DemiBold); }
QFont titleFont() { return scaled(1.6, QFont::DemiBold); }

}  // namespace padlark::ui
