// Colours and fonts of the settings window. Colours follow the desktop palette, so light and dark
// desktops both look right; the accent is the desktop's highlight colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace padlark::ui {

enum class Tint { Gray, Blue, Orange, Green, Purple, Pink, Indigo, Red, Yellow };

QColor tintColor(Tint tint);

// The accent (selection) colour of the desktop.
QColor accentColor(const QPalette& palette);
// Text of lesser importance: labels at the ends of sliders, help texts, captions. It reads at
// kSecondaryContrast or more on the window and on a section card.
inline constexpr double kSecondaryContrast = 4.6;
QColor secondaryColor(const QPalette& palette);
// The contrast ratio of two opaque colours (1 to 21), as accessibility guidelines measure it.
double contrastRatio(QColor a, QColor b);
// A colour with opacity as it shows over an opaque ground.
QColor shownOver(QColor top, QColor ground);
// Makes a palette's text secondary, and fainter still where its widget is disabled.
void setSecondaryText(QPalette& palette);
// The primary text colour with an opacity, for hairlines, tracks and highlights.
QColor primaryColor(const QPalette& palette, double opacity = 1.0);
// The background of a grouped form's section card.
QColor groupBackground(const QPalette& palette);
bool isDark(const QPalette& palette);

QColor withAlpha(QColor color, double opacity);

// Fonts relative to the application font, in points as the desktop sizes them.
QFont captionFont();   // end labels of sliders
QFont calloutFont();   // help texts and captions
QFont headlineFont();  // section headers
QFont titleFont();     // large titles

}  // namespace padlark::ui
