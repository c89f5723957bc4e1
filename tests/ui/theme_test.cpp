// Secondary text stays readable (4.5:1 or more) on the window and on a section card, in the
// light and dark palettes of common desktops.
#include <gtest/gtest.h>

#include <QPalette>

#include "ui/theme.h"

namespace padlark::ui {
namespace {

struct Scheme {
    const char* name;
    QColor window;
    QColor text;
};

TEST(ThemeTest, SecondaryTextReadsOnEveryGround) {
    const Scheme schemes[] = {
        {"Qt's own light", QColor(0xef, 0xef, 0xef), Qt::black},
        {"GNOME light", QColor(0xfa, 0xfa, 0xfa), QColor(0x2e, 0x34, 0x36)},
        {"Breeze light", QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29)},
        {"a grey light one", QColor(0xd6, 0xd6, 0xd6), QColor(0x20, 0x20, 0x20)},
        {"snapshot dark", QColor(0x2b, 0x2b, 0x2e), QColor(0xee, 0xee, 0xee)},
        {"GNOME dark", QColor(0x24, 0x24, 0x24), Qt::white},
        {"Breeze dark", QColor(0x31, 0x36, 0x3b), QColor(0xfc, 0xfc, 0xfc)},
    };
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        QPalette palette;
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.text);
        const QColor secondary = secondaryColor(palette);
        // Still fainter than the text itself.
        EXPECT_LT(secondary.alphaF(), 1.0);
        for (const QColor& ground : {palette.color(QPalette::Window), groupBackground(palette)}) {
            const double ratio = contrastRatio(shownOver(secondary, ground), ground);
            EXPECT_GE(ratio, 4.5) << ground.name().toStdString();
        }
    }
}

TEST(ThemeTest, ContrastRatioMeasuresAsTheGuidelinesDo) {
    struct Pair {
        QColor a, b;
        double ratio;
    };
    const Pair pairs[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
    };
    for (const Pair& p : pairs) {
        EXPECT_NEAR(contrastRatio(p.a, p.b), p.ratio, 0.01);
        EXPECT_NEAR(contrastRatio(p.b, p.a), p.ratio, 0.01);
    }
    // Half-transparent black over white shows as mid grey.
    QColor half(Qt::black);
    half.setAlphaF(0.5f);
    EXPECT_NEAR(shownOver(half, Qt::white).redF(), 0.5, 0.01);
}

}  // namespace
}  // namespace padlark::ui
