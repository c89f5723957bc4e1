/*
 * Maps each Page to its sidebar title, symbol and tint through one table. pageFromTitle maps a
 * stored title back to its page.
 */
#include "settings_window/page.h"

#include "ui/theme.h"

namespace padlark::ui {

namespace {
struct PageInfo {
    const char* title;
    std::string_view symbol;
    Tint tint;
};

// The table is indexed by the enum's value, so its rows must stay in the same order as Page and
// allPages.
constexpr std::array<PageInfo, 8> kPages = {{
    {"General", "gearshape.fill", Tint::Gray},
    {"Pointer", "cursorarrow.motionlines", Tint::Blue},
    {"Taps", "hand.tap.fill", Tint::Orange},
    {"Scrolling", "arrow.up.and.down", Tint::Green},
    {"Gestures", "hand.draw.fill", Tint::Purple},
    {"Buttons", "button.programmable", Tint::Pink},
    {"Apps", "square.grid.2x2.fill", Tint::Indigo},
    {"Voice", "waveform", Tint::Red},
}};

const PageInfo& info(Page page) { return kPages[static_cast<std::size_t>(page)]; }
}  // namespace

QString pageTitle(Page page) { return QString::fromLatin1(info(page).title); }

std::string_view pageSymbol(Page page) { return info(page).symbol; }

QColor pageTint(Page page) { return tintColor(info(page).tint); }

std::optional<Page> pageFromTitle(QStringView title) {
    // This is a linear scan with an exact match, so a title that matches no row returns nullopt.
    for (Page page : allPages)
        if (title == QLatin1String(info(page).title)) return page;
    return std::nullopt;
}

}  // namespace padlark::ui
