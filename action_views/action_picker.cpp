/*
 * Drives a pop-up button that edits one action string through a Binding. The constructor builds
 * the menu and then calls sync, which derives the face text, dimming and symbol from the binding's
 * current value. Menu items write through choose, and the two sheets do too, via sheetBinding;
 * choose writes, resyncs the face and emits chosen. rebuildMenu must run again whenever the
 * optional entries or the palette change, because item icons are tinted when the menu is built.
 * Each sheet kind is tracked by a flag and a QPointer, so at most one of each is open at a time.
 */
#include "action_views/action_picker.h"

#include <QEvent>
#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "actions/action_catalog.h"
#include "actions/action_titles.h"
#include "action_views/shell_sheet.h"
#include "action_views/shortcut_sheet.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::actions {

namespace {

// Builds the QString from the view's pointer and length, not from a terminator, so a view into a
// longer string converts only its own characters.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The face is one line: a hand-edited command may hold line breaks or tabs.
QString oneLine(QString text) {
    // Each break or tab is replaced by one space, so the length is kept; "a\tb" shows as "a b".
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// Button and menu texts treat '&' as a mnemonic marker; show it as written.
QString literal(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// Edge of the button icon in pixels; minimumSizeHint also reserves this width for it.
constexpr int kIconSide = 16;

}  // namespace

ActionPicker::ActionPicker(settings::Binding<std::string> value, bool allowTap, std::optional<QString> inheritTitle,
                           QWidget* parent)
    : QPushButton(parent), value_(std::move(value)), allowTap_(allowTap), inheritTitle_(std::move(inheritTitle)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setIconSize({kIconSide, kIconSide});
    // The menu is a child of the button and goes with it; changeEvent skips rebuilding while menu_
    // is still null.
    menu_ = new QMenu(this);
    setMenu(menu_);
    // The menu is built before sync so that menu and face agree from the first paint.
    rebuildMenu();
    sync();
}

ActionPicker::~ActionPicker() {
    // The sheets are children of the window, not of the picker, so they would outlive it;
    // disconnecting first keeps anything they emit while being deleted from reaching this picker.
    if (ShortcutSheet* sheet = shortcutSheet_) {
        sheet->disconnect(this);
        delete sheet;
    }
    if (ShellSheet* sheet = shellSheet_) {
        sheet->disconnect(this);
        delete sheet;
    }
}

// An unset getter reads as the empty string.
std::string ActionPicker::value() const { return value_.get ? value_.get() : std::string(); }

void ActionPicker::sync() {
    const std::string current = value();
    // Only inheritValue with a known inherited title gets the dimmed, iconless face; without an
    // inherited title even inheritValue is shown by its own catalogue title.
    if (current == inheritValue && inheritTitle_) {
        faceText_ = oneLine(*inheritTitle_);
        faceDimmed_ = true;
        faceSymbol_.clear();
        setIcon(QIcon());
    } else {
        faceText_ = oneLine(qs(actionTitle(current)));
        faceDimmed_ = false;
        faceSymbol_ = std::string(actionIcon(current));
        // The icon is tinted with the current ButtonText colour, which is why a palette change has
        // to rerun sync.
        setIcon(ui::symbolIcon(faceSymbol_, palette().color(QPalette::ButtonText)));
    }
    // setText gets the doubled-ampersand form, while the tooltip and faceText_ keep the text as
    // written; paintEvent applies literal again after eliding.
    setText(literal(faceText_));
    setToolTip(faceText_);
    // A new text changes the size hint, so the layout must be told.
    updateGeometry();
    update();
}

void ActionPicker::setInheritTitle(std::optional<QString> title) {
    // Only a switch between present and absent adds or drops "Same as Usual"; replacing one title
    // with another just needs a new face.
    const bool menuChanges = title.has_value() != inheritTitle_.has_value();
    inheritTitle_ = std::move(title);
    if (menuChanges) rebuildMenu();
    sync();
}

void ActionPicker::choose(const std::string& action) {
    // With no setter the value is dropped, but the face is still resynced from the getter and
    // chosen is still emitted.
    if (value_.set) value_.set(action);
    sync();
    emit chosen(QString::fromStdString(action));
}

// Clears and refills the whole menu in a fixed order: optional Same as Usual, optional Same as a
// Tap, one submenu per catalogue group, the two sheet openers, then Do Nothing, with separators
// between sections.
void ActionPicker::rebuildMenu() {
    menu_->clear();
    const QColor ink = menu_->palette().color(QPalette::WindowText);
    auto addItem = [&](QMenu* into, std::string_view title, std::string_view symbol) {
        QAction* item = into->addAction(ui::symbolIcon(symbol, ink), literal(qs(title)));
        item->setProperty(kSymbolProperty, qs(symbol));
        return item;
    };
    auto addChoice = [&](QMenu* into, std::string_view title, std::string_view value, std::string_view symbol) {
        QAction* item = addItem(into, title, symbol);
        item->setData(qs(value));
        // The value is copied into the handler, so the handler doesn't depend on the view's
        // storage once rebuildMenu returns.
        connect(item, &QAction::triggered, this, [this, v = std::string(value)] { choose(v); });
    };

    if (inheritTitle_) {
        addChoice(menu_, sameAsUsualAction.title, sameAsUsualAction.value, sameAsUsualAction.icon);
        menu_->addSeparator();
    }
    if (allowTap_) {
        addChoice(menu_, sameAsTapAction.title, sameAsTapAction.value, sameAsTapAction.icon);
        menu_->addSeparator();
    }
    for (const ActionGroup& group : actionGroups()) {
        QMenu* submenu = menu_->addMenu(literal(qs(group.title)));
        for (const ActionOption& option : group.options) addChoice(submenu, option.title, option.value, option.icon);
    }
    menu_->addSeparator();
    // The sheet openers carry no data and do not call choose; the sheet writes later through
    // sheetBinding.
    connect(addItem(menu_, "Keyboard Shortcut\u2026", "keyboard"), &QAction::triggered, this,
            &ActionPicker::openShortcutSheet);
    connect(addItem(menu_, "Shell Command\u2026", "terminal"), &QAction::triggered, this,
            &ActionPicker::openShellSheet);
    menu_->addSeparator();
    addChoice(menu_, doNothingAction.title, doNothingAction.value, doNothingAction.icon);
}

settings::Binding<std::string> ActionPicker::sheetBinding() {
    // Reads and writes go through the picker itself, so a sheet's save updates the face and emits
    // chosen just as a menu choice does.
    return {[this] { return value(); }, [this](const std::string& v) { choose(v); }};
}

void ActionPicker::openShortcutSheet() {
    // A second request while a shortcut sheet is open is ignored; the flag clears only when the
    // sheet's finished fires.
    if (recording_) return;
    recording_ = true;
    auto* sheet = new ShortcutSheet(sheetBinding(), window());
    shortcutSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        recording_ = false;
        // deleteLater, because finished is emitted from inside the sheet's own call stack.
        sheet->deleteLater();
    });
    sheet->open();
}

void ActionPicker::openShellSheet() {
    // Same guard as openShortcutSheet, with its own flag, so one sheet of each kind can be open at
    // once.
    if (shell_) return;
    shell_ = true;
    auto* sheet = new ShellSheet(sheetBinding(), window());
    shellSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        shell_ = false;
        sheet->deleteLater();
    });
    sheet->open();
}

ShortcutSheet* ActionPicker::shortcutSheet() const { return shortcutSheet_; }
ShellSheet* ActionPicker::shellSheet() const { return shellSheet_; }

QSize ActionPicker::sizeHint() const { return QPushButton::sizeHint(); }

QSize ActionPicker::minimumSizeHint() const {
    // Narrow enough for the symbol and a few letters; the title is truncated, never wrapped.
    const QSize natural = sizeHint();
    // With "Mmm…" measuring 30 px the floor is 30 + 16 + 40 = 86 px; a natural width of 150 gives
    // a minimum of 86, while a natural width of 70 stays 70.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("Mmm\u2026")) + kIconSide + 40;
    return {std::min(natural.width(), least), natural.height()};
}

void ActionPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Whatever the natural size asks beyond the width we got comes off the title.
    const int shortfall = std::max(0, sizeHint().width() - width());
    if (shortfall > 0) {
        // Natural width 200 and actual width 160 give a shortfall of 40, so a 120-px title is
        // elided into 80 px; eliding works on faceText_ before literal, so no doubled '&' is
        // split.
        const int room = std::max(0, fontMetrics().horizontalAdvance(faceText_) - shortfall);
        option.text = literal(fontMetrics().elidedText(faceText_, Qt::ElideRight, room));
    }
    // Only the style option's palette is dimmed; the widget's own palette is left as it is.
    if (faceDimmed_) option.palette.setColor(QPalette::ButtonText, ui::secondaryColor(palette()));
    painter.drawControl(QStyle::CE_PushButton, option);
}

void ActionPicker::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Menu icons and the face icon are tinted from palette colours when built, so a palette or
    // style change rebuilds both.
    if (menu_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        rebuildMenu();
        sync();
    }
}

}  // namespace padlark::actions
