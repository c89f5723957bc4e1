// Symbols drawn in one colour: whatever the theme offers, a symbol's place is never blank, and
// the colour asked for is the colour drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <string_view>

#include "ui/symbols.h"

namespace padlark::ui {
namespace {

// How many pixels are drawn at all, and whether every drawn pixel has the colour's hue.
struct Ink {
    int drawn = 0;
    bool onlyInColour = true;
};

Ink inkOf(const QImage& picture, const QColor& colour) {
    Ink ink;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            ++ink.drawn;
            // Antialiased edges change alpha, never the colour itself.
            if (c.alpha() > 200 && (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8 ||
                                    std::abs(c.blue() - colour.blue()) > 8))
                ink.onlyInColour = false;
        }
    return ink;
}

TEST(SymbolsTest, EverySymbolDrawsInTheColourAskedFor) {
    const QColor red(220, 30, 30);
    // Known symbols, one with a hand-drawn shape, one the table does not know at all.
    for (std::string_view symbol : {"keyboard", "chevron.up", "arrow.up", "plus", "minus.circle.fill",
                                    "no.such.symbol", ""}) {
        const QPixmap pixmap = symbolPixmap(symbol, QSize(24, 24), red);
        ASSERT_FALSE(pixmap.isNull()) << symbol;
        const Ink ink = inkOf(pixmap.toImage(), red);
        EXPECT_GT(ink.drawn, 10) << symbol;
        EXPECT_TRUE(ink.onlyInColour) << symbol;
    }
}

TEST(SymbolsTest, TheColouredIconDrawsAtTheSizeAskedFor) {
    const QColor blue(20, 60, 230);
    for (std::string_view symbol : {"terminal", "minus.circle.fill", "no.such.symbol"}) {
        const QIcon icon = symbolIcon(symbol, blue);
        ASSERT_FALSE(icon.isNull()) << symbol;
        for (int side : {16, 32}) {
            const QPixmap pixmap = icon.pixmap(QSize(side, side));
            EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(side, side)) << symbol;
            const Ink ink = inkOf(pixmap.toImage(), blue);
            EXPECT_GT(ink.drawn, side / 2) << symbol;
            EXPECT_TRUE(ink.onlyInColour) << symbol;
        }
        // A disabled icon is the same shape, fainter.
        const QImage normal = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled =
            icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        int fainter = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (disabled.pixelColor(x, y).alpha() < normal.pixelColor(x, y).alpha()) ++fainter;
        EXPECT_GT(fainter, 0) << symbol;
    }
}

TEST(SymbolsTest, NothingIsDrawnIntoAnEmptySize) {
    EXPECT_TRUE(symbolPixmap("keyboard", QSize(0, 0), Qt::black).isNull());
    EXPECT_TRUE(symbolPixmap("keyboard", QSize(16, 16), Qt::black, 0.0).isNull());
    EXPECT_TRUE(symbolIcon("keyboard", Qt::black).pixmap(QSize(0, 0)).isNull());
}

TEST(SymbolsTest, UnknownSymbolsHaveNoIconNames) {
    EXPECT_TRUE(iconNamesForSymbol("no.such.symbol").empty());
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

}  // namespace
}  // namespace padlark::ui
