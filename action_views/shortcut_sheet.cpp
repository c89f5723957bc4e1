/*
 * Shows a window-modal sheet that records one shortcut. A ShortcutRecorder sits inside the
 * CaptureField and calls record for each combination. record stores it in captured_, shows its
 * title, stops listening and moves the focus to Use Shortcut, while Record again clears it and
 * starts listening again. Use Shortcut writes captured_ through the binding and accepts, and does
 * nothing if nothing was captured. CaptureField animates each text change by rolling the old line
 * up and out while the new one rises in.
 */
#include "action_views/shortcut_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "actions/key_labels.h"
#include "action_views/shortcut_recorder.h"
#include "ui/symbols.h"
#include "ui/theme.h"

namespace padlark::actions {

namespace {

const QString kWaiting = QStringLiteral("Waiting\u2026");
constexpr int kFieldMinHeight = 56;
constexpr int kTextSwapMs = 380;  // settles like a spring of 0.5 s response, without overshoot

// substr(4) drops the four characters of "key:", so "key:shift+21" is titled from "shift+21".
QString titleOf(const std::string& shortcut) {
    // The captured text always starts with "key:".
    return QString::fromStdString(shortcutTitle(std::string_view(shortcut).substr(4)));
}

}  // namespace

// The box that shows what was recorded. A new text rolls in from below while the old one rolls
// out above, the way counting digits change.
class CaptureField final : public QWidget {
public:
    explicit CaptureField(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(kFieldMinHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        swap_.setDuration(kTextSwapMs);
        swap_.setEasingCurve(QEasingCurve::OutCubic);
        swap_.setStartValue(0.0);
        swap_.setEndValue(1.0);
        QObject::connect(&swap_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setText(const QString& text, bool placeholder) {
        // An unchanged text and style starts no animation, so repeating the same call doesn't
        // replay it.
        if (text == text_ && placeholder == placeholder_) return;
        oldText_ = text_;
        oldPlaceholder_ = placeholder_;
        text_ = text;
        placeholder_ = placeholder;
        // A hidden field changes at once, because paintEvent uses t = 1 when no animation is
        // running.
        if (isVisible()) {
            // Stopping first restarts from 0 if a swap is half done; the old line then becomes the
            // text that was current, not the one half visible.
            swap_.stop();
            swap_.start();
        }
        update();
    }
    const QString& text() const { return text_; }
    // 44 is the sheet's two 22-px side margins, so the field fills the column.
    QSize sizeHint() const override { return {ShortcutSheet::kWidth - 44, kFieldMinHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(box, ui::primaryColor(palette(), 0.06));

        const bool swapping = swap_.state() == QAbstractAnimation::Running;
        // t runs from 0 to 1; at t = 0.5 in a 56-px field the rise is 19.6 px, so the old line
        // sits 9.8 px above centre and the new one 9.8 px below, both at half opacity.
        const double t = swapping ? swap_.currentValue().toDouble() : 1.0;
        const double rise = height() * 0.35;
        if (t < 1.0) drawLine(p, oldText_, oldPlaceholder_, -rise * t, 1.0 - t);
        drawLine(p, text_, placeholder_, rise * (1.0 - t), t);
    }

private:
    void drawLine(QPainter& p, const QString& text, bool placeholder, double dy, double opacity) {
        // Empty text or zero opacity draws nothing, so the empty oldText_ at the start is never
        // painted.
        if (text.isEmpty() || opacity <= 0) return;
        QFont font = this->font();
        if (placeholder) {
            font.setPixelSize(15);
        } else {
            font.setPixelSize(26);
            font.setWeight(QFont::Medium);
        }
        p.save();
        p.setFont(font);
        p.setOpacity(opacity);
        p.setPen(placeholder ? ui::secondaryColor(palette()) : palette().color(QPalette::WindowText));
        // The 10-px side insets keep the text inside the rounded box, and eliding is measured
        // against that narrower width.
        const QRectF area = QRectF(rect()).adjusted(10, 0, -10, 0).translated(0, dy);
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, int(area.width()));
        p.drawText(area, Qt::AlignCenter, shown);
        p.restore();
    }

    // Starts on the placeholder, so the first paint shows "Waiting…" in the secondary colour.
    QString text_ = kWaiting, oldText_;
    bool placeholder_ = true, oldPlaceholder_ = true;
    QVariantAnimation swap_;
};

ShortcutSheet::ShortcutSheet(settings::Binding<std::string> value, QWidget* parent)
    : QDialog(parent), value_(std::move(value)) {
    setWindowTitle(QStringLiteral("Keyboard Shortcut"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(ui::symbolPixmap("keyboard", QSize(30, 30), ui::accentColor(palette()), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* heading = new QLabel(QStringLiteral("Press a keyboard shortcut"), this);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    field_ = new CaptureField(this);
    field_->setFixedWidth(kWidth - 44);
    // The recorder is a child of the field and fills it through a zero-margin layout, so the
    // visible box is also the focus target.
    recorder_ = new ShortcutRecorder(field_);
    recorder_->onKey = [this](const std::string& shortcut) { record(shortcut); };
    auto* behind = new QVBoxLayout(field_);
    behind->setContentsMargins(0, 0, 0, 0);
    behind->addWidget(recorder_);
    column->addWidget(field_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    again_ = new QPushButton(QStringLiteral("Record again"), this);
    use_ = new QPushButton(QStringLiteral("Use Shortcut"), this);
    use_->setDefault(true);
    // Both buttons stay disabled until record runs.
    use_->setEnabled(false);
    again_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(again_);
    buttons->addWidget(use_);
    column->addLayout(buttons);
    // Tab moves Cancel, Record again, Use Shortcut; while listening, the recorder takes Tab as a
    // key instead.
    setTabOrder(cancel_, again_);
    setTabOrder(again_, use_);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(use_, &QPushButton::clicked, this, &ShortcutSheet::useShortcut);
    connect(again_, &QPushButton::clicked, this, &ShortcutSheet::recordAgain);
    // Focus asked for here may not take before the sheet is shown; the recorder's showEvent asks
    // again.
    recorder_->setFocus(Qt::OtherFocusReason);
}

QString ShortcutSheet::fieldText() const { return field_->text(); }

void ShortcutSheet::record(const std::string& shortcut) {
    captured_ = shortcut;
    field_->setText(titleOf(captured_), false);
    // Listening stops before the focus moves, so the next Return reaches the default button
    // instead of being recorded.
    recorder_->setListening(false);
    use_->setEnabled(true);
    again_->setEnabled(true);
    // Return now means "use it": the default button has the focus.
    use_->setFocus(Qt::OtherFocusReason);
}

void ShortcutSheet::recordAgain() {
    captured_.clear();
    field_->setText(kWaiting, true);
    use_->setEnabled(false);
    again_->setEnabled(false);
    // Listening again makes the recorder take the focus back while it is visible.
    recorder_->setListening(true);
}

void ShortcutSheet::useShortcut() {
    // Nothing is written when nothing was captured.
    if (captured_.empty()) return;
    if (value_.set) value_.set(captured_);
    accept();
}

}  // namespace padlark::actions
