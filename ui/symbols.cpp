/*
 * Turns symbol names into one-colour images. A table maps each symbol to an ordered list of
 * icon-theme names and embedded resource paths, and symbolIcon returns the first one present.
 * paintSymbol squares the target box, then either draws a hand-built minus disc or tints the found
 * icon through an offscreen image. With no icon at all it draws a simple fallback shape.
 * SymbolIconEngine wraps paintSymbol so a QIcon repaints at any size and scale. ensureIconTheme
 * runs its setup on the first symbolIcon call: it adds icon search folders and picks a theme when
 * the desktop named none.
 */
#include "ui/symbols.h"

#include <array>
#include <cmath>
#include <string>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace padlark::ui {

namespace {

// Up to four names per symbol. Slots left out of an initializer are empty views, which end the
// list.
struct SymbolEntry {
    std::string_view symbol;
    std::array<std::string_view, 4> names;  // empty names end the list
};

// Symbolic (single-colour) names first: they tint cleanly. Names starting with ':' are pictures
// that ship inside the program.
constexpr SymbolEntry kSymbols[] = {
    {"appletvremote.gen1", {":/padlark/remote-gen1.svg"}},
    {"appletvremote.gen1.fill", {":/padlark/remote-gen1-fill.svg"}},
    {"appletvremote.gen2", {":/padlark/remote-gen2.svg"}},
    {"gearshape.fill", {"emblem-system-symbolic", "preferences-system-symbolic", "configure"}},
    {"cursorarrow.motionlines", {"input-mouse-symbolic", "followmouse", "input-mouse"}},
    {"hand.tap.fill", {"input-touchpad-symbolic", "transform-browse", "input-touchpad"}},
    {"hand.tap", {"input-touchpad-symbolic", "transform-browse", "input-touchpad"}},
    {"arrow.up.and.down", {"transform-move-vertical", "object-flip-vertical"}},
    {"hand.draw.fill", {"draw-freehand-symbolic", "draw-freehand"}},
    {"button.programmable", {"input-dialpad-symbolic", "input-gaming-symbolic", "input-gamepad"}},
    {"square.grid.2x2.fill", {"view-app-grid-symbolic", "view-grid-symbolic", "view-grid"}},
    {"waveform", {"audio-input-microphone-symbolic", "audio-input-microphone"}},
    {"waveform.circle.fill", {"audio-input-microphone-symbolic", "audio-input-microphone"}},
    {"chevron.up", {"go-up-symbolic", "arrow-up", "go-up"}},
    {"chevron.down", {"go-down-symbolic", "arrow-down", "go-down"}},
    {"chevron.left", {"go-previous-symbolic", "arrow-left", "go-previous"}},
    {"chevron.right", {"go-next-symbolic", "arrow-right", "go-next"}},
    {"chevron.left.2", {"arrow-left-double", "media-seek-backward-symbolic"}},
    {"chevron.right.2", {"arrow-right-double", "media-seek-forward-symbolic"}},
    {"circle.circle", {"media-record-symbolic", "draw-circle", "media-record"}},
    {"circle.dashed", {"draw-circle", "media-record-symbolic"}},
    {"circle.slash", {"action-unavailable-symbolic", "dialog-cancel"}},
    {"arrow.clockwise", {"object-rotate-right-symbolic", "object-rotate-right", "view-refresh"}},
    {"checkmark.circle.fill", {"emblem-ok-symbolic", "checkmark", "dialog-ok"}},
    {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning"}},
    {"exclamationmark.circle.fill", {"dialog-warning-symbolic", "emblem-important"}},
    {"exclamationmark", {"dialog-warning-symbolic", "dialog-warning"}},
    {"xmark.octagon.fill", {"dialog-error-symbolic", "process-stop-symbolic", "dialog-error"}},
    {"hand.raised.fill", {"preferences-system-privacy-symbolic", "security-medium-symbolic", "hand"}},
    {"mic.fill", {"audio-input-microphone-symbolic", "audio-input-microphone"}},
    {"playpause.fill", {"media-playback-start-symbolic", "media-playback-start"}},
    {"playpause", {"media-playback-start-symbolic", "media-playback-start"}},
    {"plus", {"list-add-symbolic", "list-add"}},
    {"minus", {"list-remove-symbolic", "list-remove"}},
    {"minus.circle.fill", {"list-remove-symbolic", "list-remove"}},
    {"hand.point.up.left.fill", {"tool-pointer", "input-mouse-symbolic", "input-mouse"}},
    {"arrow.uturn.backward", {"edit-undo-symbolic", "edit-undo"}},
    {"arrow.uturn.backward.circle", {"edit-undo-symbolic", "edit-undo"}},
    {"arrow.uturn.left", {"edit-undo-symbolic", "edit-undo"}},
    {"keyboard", {"input-keyboard-symbolic", "input-keyboard"}},
    {"command", {"input-keyboard-symbolic", "input-keyboard"}},
    {"option", {"input-keyboard-symbolic", "input-keyboard"}},
    {"shift", {"input-keyboard-symbolic", "input-keyboard"}},
    {"return", {"key-enter", "input-keyboard-symbolic"}},
    {"space", {"input-keyboard-symbolic", "input-keyboard"}},
    {"escape", {"process-stop-symbolic", "process-stop"}},
    {"terminal", {"utilities-terminal-symbolic", "utilities-terminal"}},
    {"bolt", {"system-run-symbolic", "system-run"}},
    {"app.dashed", {"application-x-executable-symbolic", "application-x-executable"}},
    {"computermouse", {"input-mouse-symbolic", "input-mouse"}},
    {"cursorarrow.click", {"input-mouse-symbolic", "input-mouse"}},
    {"cursorarrow.click.2", {"input-mouse-symbolic", "input-mouse"}},
    {"contextualmenu.and.cursorarrow", {"open-menu-symbolic", "application-menu"}},
    {"speaker.wave.3", {"audio-volume-high-symbolic", "audio-volume-high"}},
    {"speaker.wave.1", {"audio-volume-low-symbolic", "audio-volume-low"}},
    {"speaker.slash", {"audio-volume-muted-symbolic", "audio-volume-muted"}},
    {"sun.max", {"display-brightness-symbolic", "high-brightness", "brightness-high"}},
    {"sun.min", {"display-brightness-symbolic", "low-brightness", "brightness-low"}},
    {"forward.end", {"media-skip-forward-symbolic", "media-skip-forward"}},
    {"backward.end", {"media-skip-backward-symbolic", "media-skip-backward"}},
    {"arrow.up", {"go-up-symbolic", "arrow-up"}},
    {"arrow.down", {"go-down-symbolic", "arrow-down"}},
    {"arrow.left", {"go-previous-symbolic", "arrow-left"}},
    {"arrow.right", {"go-next-symbolic", "arrow-right"}},
    {"arrow.up.doc", {"go-top-symbolic", "go-top"}},
    {"arrow.down.doc", {"go-bottom-symbolic", "go-bottom"}},
    {"arrow.right.to.line", {"go-last-symbolic", "go-last"}},
    {"delete.left", {"edit-clear-symbolic", "edit-clear"}},
    {"macwindow.on.rectangle", {"window-duplicate", "view-dual-symbolic"}},
    {"rectangle.3.group", {"virtual-desktops", "view-grid-symbolic"}},
    {"rectangle.lefthalf.inset.filled.arrow.left", {"go-previous-view", "go-previous-symbolic"}},
    {"rectangle.righthalf.inset.filled.arrow.right", {"go-next-view", "go-next-symbolic"}},
};

// Linear search that returns the first entry with an exactly equal name, or null for an unknown
// symbol.
const SymbolEntry* findEntry(std::string_view symbol) {
    for (const SymbolEntry& e : kSymbols)
        if (e.symbol == symbol) return &e;
    return nullptr;
}

// ---- drawn stand-ins for symbols the theme lacks ----

void strokeChevron(QPainterPath& path, QPointF tip, double w, double h, double angleDeg) {
    // Builds an open caret whose apex is at (0, -h/2) and whose feet are at (±w/2, h/2). `tip` is
    // therefore the middle of its bounds, not the apex. The caret is rotated clockwise on screen
    // by angleDeg: 0 points up and 90 points right.
    QTransform t;
    t.translate(tip.x(), tip.y());
    t.rotate(angleDeg);
    QPainterPath p;
    p.moveTo(-w / 2, h / 2);
    p.lineTo(0, -h / 2);
    p.lineTo(w / 2, h / 2);
    path.addPath(t.map(p));
}

// A filled disc with a bar cut out of it: the themes' "remove" icons are a bare minus, which
// reads as a dash rather than a button.
void drawMinusDisc(QPainter& painter, const QRectF& square, const QColor& color) {
    // Draws at device-pixel size, never below 1:1, so the disc stays sharp on high-density
    // screens.
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const int px = std::max(1, int(std::ceil(square.width() * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // For a 20-pixel image: the radius is 9.2, and the bar runs from x 5.2 to 14.8 and is 2.4
        // tall (12%, at least 1.5).
        const double r = px * 0.46;
        p.drawEllipse(QPointF(px / 2.0, px / 2.0), r, r);
        // Clear mode erases the bar to full transparency, so whatever lies beneath shows through
        // the cut on any background.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        const double bar = std::max(1.5, px * 0.12);
        p.drawRoundedRect(QRectF(px * 0.26, px / 2.0 - bar / 2, px * 0.48, bar), bar / 2, bar / 2);
    }
    image.setDevicePixelRatio(dpr);
    // The image is scaled into `square`, which maps its device pixels back onto the logical box.
    painter.drawImage(square, image);
}

void drawFallback(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color) {
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke is 12% of the shorter side but never thinner than 1.2. Round caps and joins keep
    // the short strokes soft.
    QPen pen(color, std::max(1.2, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // `offset` is measured along the chevron's own rotated axis. Double chevrons use ±0.12 of the
    // side, which puts one caret ahead of the other in the direction they point.
    auto chevron = [&](double angle, double offset) {
        QPainterPath path;
        QTransform t;
        t.rotate(angle);
        QPointF shift = t.map(QPointF(0, offset));
        strokeChevron(path, c + shift, s * 0.55, s * 0.3, angle);
        painter.drawPath(path);
    };
    const std::string_view s0 = symbol;
    // Plain arrows share the chevron shapes: 0 points up, 90 right, 180 down and 270 left.
    if (s0 == "chevron.up" || s0 == "arrow.up") chevron(0, 0);
    else if (s0 == "chevron.down" || s0 == "arrow.down") chevron(180, 0);
    else if (s0 == "chevron.left" || s0 == "arrow.left") chevron(270, 0);
    else if (s0 == "chevron.right" || s0 == "arrow.right") chevron(90, 0);
    else if (s0 == "chevron.left.2") { chevron(270, -s * 0.12); chevron(270, s * 0.12); }
    else if (s0 == "chevron.right.2") { chevron(90, -s * 0.12); chevron(90, s * 0.12); }
    else if (s0 == "plus" || s0 == "minus") {
        painter.drawLine(QPointF(c.x() - s * 0.32, c.y()), QPointF(c.x() + s * 0.32, c.y()));
        if (s0 == "plus") painter.drawLine(QPointF(c.x(), c.y() - s * 0.32), QPointF(c.x(), c.y() + s * 0.32));
    } else if (s0 == "arrow.up.and.down") {
        painter.drawLine(QPointF(c.x(), c.y() - s * 0.38), QPointF(c.x(), c.y() + s * 0.38));
        QPainterPath path;
        strokeChevron(path, QPointF(c.x(), c.y() - s * 0.28), s * 0.4, s * 0.2, 0);
        strokeChevron(path, QPointF(c.x(), c.y() + s * 0.28), s * 0.4, s * 0.2, 180);
        painter.drawPath(path);
    } else if (s0 == "arrow.clockwise") {
        QRectF arc(c.x() - s * 0.32, c.y() - s * 0.32, s * 0.64, s * 0.64);
        // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. Starting
        // at 100° and sweeping -300° runs clockwise and leaves a 60° gap near the top. A
        // right-pointing head sits at the top of the circle.
        painter.drawArc(arc, 100 * 16, -300 * 16);
        QPainterPath head;
        strokeChevron(head, QPointF(c.x() + s * 0.04, c.y() - s * 0.32), s * 0.22, s * 0.18, 90);
        painter.drawPath(head);
    } else if (s0 == "circle.circle") {
        painter.drawEllipse(c, s * 0.38, s * 0.38);
        painter.setBrush(color);
        painter.drawEllipse(c, s * 0.14, s * 0.14);
    } else {
        // Anything else: a ring with the symbol's first letter, so the place is never empty.
        pen.setWidthF(std::max(1.0, s * 0.08));
        painter.setPen(pen);
        painter.drawEllipse(c, s * 0.42, s * 0.42);
        QFont f = painter.font();
        f.setPixelSize(std::max(6, int(s * 0.5)));
        f.setBold(true);
        painter.setFont(f);
        // Uses the first character uppercased, or "?" for an empty name.
        QString letter = symbol.empty() ? QStringLiteral("?") : QString(QChar(symbol[0]).toUpper());
        painter.drawText(box, Qt::AlignCenter, letter);
    }
    painter.restore();
}

// Paints a symbol in one colour at whatever size a menu or button asks for.
class SymbolIconEngine final : public QIconEngine {
public:
    // The view is copied into a std::string, so the engine does not depend on the caller's
    // storage.
    SymbolIconEngine(std::string_view symbol, QColor color) : symbol_(symbol), color_(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        // Disabled icons keep 40% of the colour's alpha. Other modes and both states paint alike.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        paintSymbol(*painter, rect, symbol_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // An empty size or non-positive scale gives a null pixmap. Otherwise the pixmap is
        // allocated at size×scale and marked with that ratio, so it paints at the logical size.
        if (size.isEmpty() || scale <= 0) return {};
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // A clone carries the same symbol and colour.
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }
    QString key() const override { return QStringLiteral("padlark-symbol"); }

private:
    std::string symbol_;
    QColor color_;
};

}  // namespace

// Counts the leading non-empty names. The span points into the constant table, so it stays valid
// for the program's lifetime. An unknown symbol gives an empty span.
std::span<const std::string_view> iconNamesForSymbol(std::string_view symbol) {
    const SymbolEntry* e = findEntry(symbol);
    if (!e) return {};
    std::size_t n = 0;
    while (n < e->names.size() && !e->names[n].empty()) ++n;
    return {e->names.data(), n};
}

// Tries names in table order. A ':' name counts only if the resource file exists, and any other
// name only if the current theme chain has it. If nothing matches, the result is a null icon.
QIcon symbolIcon(std::string_view symbol) {
    ensureIconTheme();
    for (std::string_view name : iconNamesForSymbol(symbol)) {
        QString qname = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        if (qname.startsWith(u':')) {
            if (QFile::exists(qname)) return QIcon(qname);
            continue;
        }
        if (QIcon::hasThemeIcon(qname)) return QIcon::fromTheme(qname);
    }
    return {};
}

// Nothing is looked up here. The engine resolves the symbol each time the icon is painted.
QIcon symbolIcon(std::string_view symbol, const QColor& color) { return QIcon(new SymbolIconEngine(symbol, color)); }

QPixmap symbolPixmap(std::string_view symbol, QSize size, const QColor& color, qreal dpr) {
    if (size.isEmpty() || dpr <= 0) return {};
    // The pixmap holds size×dpr device pixels. Because the painter's device reports that ratio,
    // paintSymbol renders its offscreen image at full density.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(QPointF(0, 0), QSizeF(size)), symbol, color);
    return pixmap;
}

// Draws into the largest square centred in `box`. A box with no width or height draws nothing.
void paintSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // This symbol is always drawn by hand, even though the table lists theme names for it.
    if (symbol == "minus.circle.fill") {
        drawMinusDisc(painter, square, color);
        return;
    }
    QIcon icon = symbolIcon(symbol);
    // When no theme or resource icon is found, the symbol is drawn from code instead.
    if (icon.isNull()) {
        drawFallback(painter, square, symbol, color);
        return;
    }
    // Tint: draw the icon's shape, then fill only where it is opaque.
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const int px = std::max(1, int(std::ceil(side * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        icon.paint(&p, QRect(0, 0, px, px));
        // SourceIn keeps the icon's alpha and replaces its colour. Multi-coloured icons therefore
        // become a flat silhouette in `color`.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, image);
    painter.restore();
}

void ensureIconTheme() {
    // The body runs only on the first call. Later calls return at once, even if folders or themes
    // appear afterwards.
    static bool settled = false;
    if (settled) return;
    settled = true;
    // Without a desktop platform (offscreen rendering) Qt searches no system icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    // Adds ~/.icons and an icons folder under each generic data location. Each one is added only
    // if it exists and is not listed yet, so the search paths change only when something is new.
    QStringList wanted{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        wanted << data + QStringLiteral("/icons");
    bool added = false;
    for (const QString& dir : wanted) {
        if (!paths.contains(dir) && QDir(dir).exists()) {
            paths << dir;
            added = true;
        }
    }
    if (added) QIcon::setThemeSearchPaths(paths);

    const QString current = QIcon::themeName();
    // A theme other than hicolor, already chosen by the desktop, is kept.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    // Adwaita's symbolic set is the most complete single-colour set; breeze fills its gaps.
    auto installed = [](const char* theme) {
        for (const QString& dir : QIcon::themeSearchPaths())
            if (QFile::exists(dir + u'/' + QLatin1String(theme) + QLatin1String("/index.theme"))) return true;
        return false;
    };
    const bool adwaita = installed("Adwaita"), breeze = installed("breeze");
    // Adwaita is chosen when it is present, breeze otherwise. Breeze becomes the fallback only
    // when both exist, and with neither the theme is left unchanged.
    if (adwaita) QIcon::setThemeName(QStringLiteral("Adwaita"));
    else if (breeze) QIcon::setThemeName(QStringLiteral("breeze"));
    if (adwaita && breeze) QIcon::setFallbackThemeName(QStringLiteral("breeze"));
}

}  // namespace padlark::ui
