/*
 * Builds the frame shared by the remote pages: a header and hairline on top, then a scroll area
 * holding an optional pad picture with its caption, followed by a form column that subclasses fill
 * through addSection. The store's profilesChanged and selectedChanged signals both lead to
 * syncAll, which refreshes the picture's settings and then runs every onStoreChange callback in
 * the order they were registered. Each of eight touch monitor signals pushes a fresh touch
 * snapshot to the picture and then runs the onTouchChange callbacks. Registering a callback also
 * runs it once at that moment, so rows match the store before any signal arrives.
 */
#include "settings_window/remote_page.h"

#include <QFrame>
#include <QPainter>

#include "app_core/app_state.h"
#include "settings/settings_store.h"
#include "settings/touch_monitor.h"
#include "settings_window/pad_view.h"
#include "settings_window/remote_header.h"
#include "ui/form_section.h"
#include "ui/theme.h"

namespace padlark::ui {

namespace {
// One-pixel horizontal divider between the header and the scroll area, filled with the palette's
// primary colour at 0.1.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), primaryColor(palette(), 0.1));
    }
};
}  // namespace

// Copies the selected remote and seven named store values into a snapshot for the picture. The
// round flag is derived from the selection with isRoundPad and is not read from the store.
PadSettings padSettingsFrom(const padlark::settings::SettingsStore& store) {
    PadSettings s;
    s.selected = store.selected();
    s.round = padlark::settings::isRoundPad(s.selected);
    s.center_size = store.value("center_size");
    s.square_center = store.value("square_center");
    s.min_touch_size = store.value("min_touch_size");
    s.circle_scroll = store.value("circle_scroll");
    s.circle_min_radius = store.value("circle_min_radius");
    s.edge_scroll = store.value("edge_scroll");
    s.edge_scroll_x = store.value("edge_scroll_x");
    return s;
}

// Snapshot of the monitor's latest report. The pressing flag comes from a membership test on
// pressed() rather than from a getter of its own.
PadTouch padTouchFrom(const padlark::settings::TouchMonitor& touch) {
    PadTouch t;
    t.pid = touch.pid();
    t.fingers = touch.fingers();
    t.x = touch.x();
    t.y = touch.y();
    t.size = touch.size();
    t.tapZone = touch.tapZone();
    t.tapTick = touch.tapTick();
    t.pressing = touch.pressed().contains(6);
    return t;
}

RemotePage::RemotePage(padlark::settings::SettingsStore& store, padlark::settings::TouchMonitor& touch,
                       padlark::app::AppState& state, std::optional<PadMode> pad, const QString& caption,
                       QWidget* parent)
    : QWidget(parent), store_(store), touch_(touch) {
    // Zero margins and spacing keep the header, hairline and scroll area flush; the header's own
    // contents margins supply its padding.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new RemoteHeader(store, state, this);
    header_->setContentsMargins(20, 14, 20, 10);
    column->addWidget(header_);
    column->addWidget(new Hairline(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the content follow the viewport's width, and with the horizontal
    // bar always off, rows fit that width instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the page's background shows
    // through the scrolling column.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    if (pad) {
        auto* block = new QWidget(content);
        auto* b = new QVBoxLayout(block);
        // The picture's own margin holds its shadow; the block's padding makes up the rest.
        b->setContentsMargins(30, 18 - PadView::kMargin, 30, 0);
        // The picture's margin already counts toward the gap below it, so the visible space to the
        // caption totals 9 whatever kMargin is.
        b->setSpacing(9 - PadView::kMargin);
        pad_ = new PadView(*pad, block);
        b->addWidget(pad_, 0, Qt::AlignHCenter);
        caption_ = secondaryLabel(caption, true, block);
        caption_->setAlignment(Qt::AlignHCenter);
        caption_->setWordWrap(true);
        // An empty caption hides the label, so no blank wrapped line takes up space; setCaption
        // applies the same rule later.
        caption_->setVisible(!caption.isEmpty());
        b->addWidget(caption_);
        inner->addWidget(block);
    }

    auto* form = new QWidget(content);
    form_ = new QVBoxLayout(form);
    form_->setContentsMargins(20, 18, 20, 20);
    form_->setSpacing(18);
    inner->addWidget(form);
    // The trailing stretch keeps the picture and sections packed at the top when the content is
    // shorter than the viewport.
    inner->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Both store signals do the same full re-read, so a change of selection and a change of
    // profile values refresh the page alike.
    auto storeChanged = [this] { syncAll(); };
    connect(&store_, &padlark::settings::SettingsStore::profilesChanged, this, storeChanged);
    connect(&store_, &padlark::settings::SettingsStore::selectedChanged, this, storeChanged);
    auto touchChanged = [this] {
        // pad_ stays null on pages built without a PadMode, and touch reports then reach only the
        // registered callbacks.
        if (pad_) pad_->setTouch(padTouchFrom(touch_));
        for (auto& sync : touchSyncs_) sync();
    };
    using TM = padlark::settings::TouchMonitor;
    for (auto signal : {&TM::pidChanged, &TM::fingersChanged, &TM::xChanged, &TM::yChanged, &TM::sizeChanged,
                        &TM::tapZoneChanged, &TM::tapTickChanged, &TM::pressedChanged})
        connect(&touch_, signal, this, touchChanged);
    // The first push happens after the connections are made, so the picture is correct before any
    // signal fires.
    if (pad_) {
        pad_->setSettings(padSettingsFrom(store_));
        pad_->setTouch(padTouchFrom(touch_));
    }
}

FormSection* RemotePage::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer, this);
    form_->addWidget(section);
    return section;
}

// Runs sync at once, then keeps it so that syncAll repeats it. Because this call comes during a
// subclass's constructor, the callback must work on a half-built page.
void RemotePage::onStoreChange(std::function<void()> sync) {
    sync();
    storeSyncs_.push_back(std::move(sync));
}

// Same pattern as onStoreChange: one immediate run, then a repeat on every touch report after the
// pad picture has been updated.
void RemotePage::onTouchChange(std::function<void()> sync) {
    sync();
    touchSyncs_.push_back(std::move(sync));
}

void RemotePage::setCaption(const QString& caption) {
    // On pages built without a pad, caption_ is null and the call does nothing.
    if (!caption_) return;
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
}

// The picture is refreshed before the row callbacks run. Because this method is public, outside
// code can force a full re-read.
void RemotePage::syncAll() {
    if (pad_) pad_->setSettings(padSettingsFrom(store_));
    for (auto& sync : storeSyncs_) sync();
}

}  // namespace padlark::ui
