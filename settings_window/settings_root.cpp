/*
 * Builds the settings window's content: a sidebar, a vertical hairline, and a stack with one
 * widget for each Page in allPages, all styled by a scroll-bar style sheet taken from the palette.
 * The shared Nav's pageChanged signal drives showPage, which animates only while the window is
 * visible; the constructor shows Nav's current page without animation. The cross-fade uses a
 * QLabel holding a snapshot of the outgoing page, set over the stack and faded by an opacity
 * animation while the new page is already current beneath it.
 */
#include "settings_window/settings_root.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/apps_page.h"
#include "settings_window/buttons_page.h"
#include "settings_window/general_page.h"
#include "settings_window/nav.h"
#include "settings_window/sidebar.h"
#include "settings_window/touch_pages.h"
#include "settings_window/voice_page.h"
#include "settings_window/wheel_focus.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// One-pixel vertical divider between the sidebar and the pane, filled with the primary colour at
// 0.08.
class VerticalHairline final : public QWidget {
public:
    explicit VerticalHairline(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), primaryColor(palette(), 0.08));
    }
};

// Length of the cross-fade, in milliseconds.
constexpr int kFadeMs = 150;

// Slim overlay-style scroll bars in the palette's colours.
QString styleSheetFor(const QPalette& pal) {
    // The handle uses the primary colour at 0.28. The rgba helper writes alpha as the 0-to-1
    // fraction that style sheet rgba() expects.
    const QColor handle = primaryColor(pal, 0.28);
    auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    // A 10px track with a transparent background, zero-height arrow buttons so no step buttons
    // show, and page areas left unpainted.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 30px;"
               "  margin: 0 1px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "")
        .arg(rgba(handle));
}
}  // namespace

SettingsRoot::SettingsRoot(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                           padlark::app::AppState& state, VoicePageFactory voicePage, QWidget* parent)
    : QWidget(parent) {
    // Starts at the same size that sizeHint reports.
    resize(kWidth, kHeight);
    // The style sheet is built once from the palette at construction and applies to every child
    // page's scroll bars.
    setStyleSheet(styleSheetFor(palette()));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(this);
    row->addWidget(sidebar_);
    row->addWidget(new VerticalHairline(this));

    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(pane);
    paneLayout->addWidget(stack_);
    row->addWidget(pane, 1);

    // Pages are created without a parent; addWidget reparents them to the stack. The object name
    // is set to the page's title.
    for (Page page : allPages) {
        QWidget* widget = nullptr;
        switch (page) {
            case Page::General: widget = new GeneralPage(state); break;
            case Page::Buttons: widget = new ButtonsPage(store, touch, state); break;
            case Page::Apps: widget = new AppsPage(store, touch, state); break;
            case Page::Voice: widget = new VoicePageHost(voicePage); break;
            case Page::Pointer: widget = new PointerPage(store, touch, state); break;
            case Page::Taps: widget = new TapsPage(store, touch, state); break;
            case Page::Scrolling: widget = new ScrollingPage(store, touch, state); break;
            case Page::Gestures: widget = new GesturesPage(store, touch, state); break;
        }
        widget->setObjectName(pageTitle(page));
        stack_->addWidget(widget);
        pages_[page] = widget;
    }
    new WheelNeedsFocus(this);
    // Child of the stack, so the previous page's geometry, given in stack coordinates, places the
    // snapshot exactly over it.
    fading_ = new QLabel(stack_);
    fading_->hide();
    // Animates only when the window is visible, so switching pages while hidden takes effect at
    // once.
    connect(&Nav::shared(), &Nav::pageChanged, this, [this](Page page) { showPage(page, isVisible()); });
    showPage(Nav::shared().page(), false);
}

// Returns null for a page that has no widget in the map.
QWidget* SettingsRoot::pageWidget(Page page) const {
    auto it = pages_.find(page);
    return it == pages_.end() ? nullptr : it->second;
}

void SettingsRoot::showPage(Page page, bool animate) {
    QWidget* next = pageWidget(page);
    // A page's scroll area is no place to stop on the way from the sidebar to the page's first
    // control (focus moving into it scrolls it into view anyway). Pages may build their scroll
    // areas late (Voice), so this looks each time.
    auto noStopInScrollAreas = [next] {
        for (QScrollArea* area : next->findChildren<QScrollArea*>()) area->setFocusPolicy(Qt::NoFocus);
    };
    // Runs before the early return, so choosing the current page again still clears focus stops in
    // scroll areas built since.
    if (next) noStopInScrollAreas();
    if (!next || next == stack_->currentWidget()) return;
    QWidget* previous = stack_->currentWidget();
    // With no previous page, as on the first show, the switch happens without a fade.
    if (animate && previous) {
        // The old page fades out on top while the new one fades in beneath it.
        fading_->setPixmap(previous->grab());
        fading_->setGeometry(previous->geometry());
        // A fresh effect each time; setGraphicsEffect deletes any effect already installed on the
        // label.
        auto* effect = new QGraphicsOpacityEffect(fading_);
        fading_->setGraphicsEffect(effect);
        fading_->show();
        fading_->raise();
        auto* fade = new QPropertyAnimation(effect, "opacity", fading_);
        fade->setDuration(kFadeMs);
        fade->setEasingCurve(QEasingCurve::InOutCubic);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // When the fade ends, the label hides and its effect is removed. The animation is parented
        // to the label and deletes itself when stopped.
        connect(fade, &QPropertyAnimation::finished, fading_, [this] {
            fading_->hide();
            fading_->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    stack_->setCurrentWidget(next);
    // Repeated after the switch so that a page which builds its scroll area when first shown is
    // covered.
    noStopInScrollAreas();  // a page built as it is first shown has its scroll area only now
}

}  // namespace padlark::ui
