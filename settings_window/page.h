// The pages of the settings window, in sidebar order, with their titles, symbols and tints.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QString>

namespace padlark::ui {

enum class Page { General, Pointer, Taps, Scrolling, Gestures, Buttons, Apps, Voice };

inline constexpr std::array<Page, 8> allPages = {Page::General, Page::Pointer, Page::Taps,
                                                  Page::Scrolling, Page::Gestures, Page::Buttons,
                                                  Page::Apps, Page::Voice};

// The title is also the page's identity and stored form ("Scrolling").
QString pageTitle(Page page);
std::string_view pageSymbol(Page page);
QColor pageTint(Page page);
// The page whose title is exactly `title` (letter case counts), or none.
std::optional<Page> pageFromTitle(QStringView title);

}  // namespace padlark::ui
