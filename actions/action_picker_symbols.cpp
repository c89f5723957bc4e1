/*
 * Turns the symbol names used by the action views into pictures painted in one colour. paintSymbol
 * is the single drawing path: it fits a square into the box and then tries a font glyph, the
 * hand-drawn minus disc, a tinted theme icon found through kSymbols, and finally a ringed letter,
 * so something is always drawn. symbolPixmap and SymbolIconEngine only set up a paint device and
 * call it; the engine does so again at each size Qt asks for. Before any icon lookup, a check that
 * runs once per process makes sure Qt has an icon theme and the system icon folders to search.
 */
#include "actions/action_picker_symbols.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace padlark::actions {

namespace {

struct SymbolNames {
    std::string_view symbol;
    // Unused slots hold empty string views, which themeIconForSymbol treats as the end of the
    // list. Every entry here fills two of the three slots.
    std::array<std::string_view, 3> names;  // freedesktop names, best first; empty ends the list
};

// Symbolic (single-colour) names first, since they tint cleanly.
constexpr SymbolNames kSymbols[] = {
    {"cursorarrow.click", {"input-mouse-symbolic", "input-mouse"}},
    {"cursorarrow.click.2", {"input-mouse-symbolic", "input-mouse"}},
    {"contextualmenu.and.cursorarrow", {"open-menu-symbolic", "application-menu"}},
    {"computermouse", {"input-mouse-symbolic", "input-mouse"}},
    {"keyboard", {"input-keyboard-symbolic", "input-keyboard"}},
    {"arrow.up", {"go-up-symbolic", "go-up"}},
    {"arrow.down", {"go-down-symbolic", "go-down"}},
    {"arrow.left", {"go-previous-symbolic", "go-previous"}},
    {"arrow.right", {"go-next-symbolic", "go-next"}},
    {"arrow.right.to.line", {"go-last-symbolic", "go-last"}},
    {"arrow.up.doc", {"go-top-symbolic", "go-top"}},
    {"arrow.down.doc", {"go-bottom-symbolic", "go-bottom"}},
    {"arrow.uturn.left", {"edit-undo-symbolic", "edit-undo"}},
    {"delete.left", {"edit-clear-symbolic", "edit-clear"}},
    {"escape", {"process-stop-symbolic", "process-stop"}},
    {"playpause", {"media-playback-start-symbolic", "media-playback-start"}},
    {"forward.end", {"media-skip-forward-symbolic", "media-skip-forward"}},
    {"backward.end", {"media-skip-backward-symbolic", "media-skip-backward"}},
    {"speaker.wave.3", {"audio-volume-high-symbolic", "audio-volume-high"}},
    {"speaker.wave.1", {"audio-volume-low-symbolic", "audio-volume-low"}},
    {"speaker.slash", {"audio-volume-muted-symbolic", "audio-volume-muted"}},
    {"sun.max", {"display-brightness-symbolic", "brightness-high"}},
    {"sun.min", {"display-brightness-symbolic", "brightness-low"}},
    {"mic.fill", {"audio-input-microphone-symbolic", "audio-input-microphone"}},
    {"rectangle.lefthalf.inset.filled.arrow.left", {"go-previous-view", "go-previous-symbolic"}},
    {"rectangle.righthalf.inset.filled.arrow.right", {"go-next-view", "go-next-symbolic"}},
    {"rectangle.3.group", {"virtual-desktops", "view-grid-symbolic"}},
    {"macwindow.on.rectangle", {"window-duplicate", "view-dual-symbolic"}},
    {"circle.slash", {"action-unavailable-symbolic", "dialog-cancel"}},
    {"hand.tap", {"input-touchpad-symbolic", "input-touchpad"}},
    {"terminal", {"utilities-terminal-symbolic", "utilities-terminal"}},
    {"bolt", {"system-run-symbolic", "system-run"}},
    {"plus", {"list-add-symbolic", "list-add"}},
};

// Symbols that are a glyph of the text font: crisper than any icon at small sizes, and what the
// names stand for ("command" is the ⌘ key, "space" the space bar).
struct GlyphSymbol {
    std::string_view symbol;
    const char16_t* text;
};
// Looked up by exact symbol name in glyphFor. The text is drawn with the painter's own font by
// drawGlyph.
constexpr GlyphSymbol kGlyphs[] = {
    {"command", u"\u2318"}, {"option", u"\u2325"}, {"shift", u"\u21E7"},
    {"return", u"\u21A9"},  {"space", u"\u2423"},  {"exclamationmark", u"!"},
};

const GlyphSymbol* glyphFor(std::string_view symbol) {
    for (const GlyphSymbol& g : kGlyphs)
        if (g.symbol == symbol) return &g;
    return nullptr;
}

// A filled disc with a bar cut out of it: the theme's "remove" icons are a bare minus, which
// reads as a dash rather than a button.
void drawMinusDisc(QPainter& painter, const QRectF& square, const QColor& color) {
    // The disc is rendered into an offscreen image at device resolution, taken as at least 1:1 and
    // as 1 when there is no device. Example: a 16-pixel square on a ratio-2 screen gives a 32×32
    // image.
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const int px = std::max(1, int(std::ceil(square.width() * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Sizes are fractions of the image side. For px = 32 the disc radius is 14.72, and the bar
        // below is 3.84 high (never under 1.5) and 15.36 wide, starting at 8.32, so it is centred
        // on 16.
        const double r = px * 0.46;
        p.drawEllipse(QPointF(px / 2.0, px / 2.0), r, r);
        // Clear mode erases whatever the rounded bar covers instead of painting over it. This
        // leaves a transparent slot in the disc through which the background shows.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        const double bar = std::max(1.5, px * 0.12);
        p.drawRoundedRect(QRectF(px * 0.26, px / 2.0 - bar / 2, px * 0.48, bar), bar / 2, bar / 2);
    }
    image.setDevicePixelRatio(dpr);
    painter.drawImage(square, image);
}

// A stand-in for a symbol that neither the font nor the theme has: a ring with the symbol's
// first letter.
void drawStandIn(QPainter& painter, const QRectF& square, std::string_view symbol, const QColor& color) {
    // The ring radius is 42% of the side and its stroke 8% (at least one pixel); the letter is
    // bold at half the side (at least 6 pixels). save and restore keep these settings out of the
    // caller's painter.
    const double s = square.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max(1.0, s * 0.08)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.center(), s * 0.42, s * 0.42);
    QFont font = painter.font();
    font.setPixelSize(std::max(6, int(s * 0.5)));
    font.setBold(true);
    painter.setFont(font);
    // Takes the first byte of the name and upper-cases it, so "terminal" shows T; an empty name
    // shows "?".
    const QString letter = symbol.empty() ? QStringLiteral("?") : QString(QChar(symbol[0]).toUpper());
    painter.drawText(square, Qt::AlignCenter, letter);
    painter.restore();
}

void drawGlyph(QPainter& painter, const QRectF& square, const GlyphSymbol& glyph, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    // Glyphs are sized to 90% of the square's height, never under 6 pixels, and centred; a
    // 16-pixel square gives a 14-pixel font.
    font.setPixelSize(std::max(6, int(std::lround(square.height() * 0.9))));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, QString::fromUtf16(glyph.text));
    painter.restore();
}

// Draws the theme icon's shape and fills it with one colour.
void drawTinted(QPainter& painter, const QRectF& square, const QIcon& icon, const QColor& color) {
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const int px = std::max(1, int(std::ceil(square.width() * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        icon.paint(&p, QRect(0, 0, px, px));
        // SourceIn keeps the alpha the icon painted and replaces every colour with `color`, so a
        // multi-coloured theme icon becomes a one-colour silhouette.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, image);
    painter.restore();
}

// An icon engine that paints a symbol in one colour at whatever size a menu or button asks for.
class SymbolIconEngine final : public QIconEngine {
public:
    // The symbol is held as its own std::string, so the engine no longer depends on the caller's
    // string view. The colour is used in every mode and faded only for Disabled.
    SymbolIconEngine(std::string_view symbol, QColor color) : symbol_(symbol), color_(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        // A disabled icon keeps 40% of the colour's alpha, so an opaque colour is drawn at 0.4.
        // All other modes and both states draw alike.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
        paintSymbol(*painter, rect, symbol_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty()) return {};
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        if (size.isEmpty() || scale <= 0) return {};
        // The pixmap has size × scale physical pixels but is marked with the scale, so painting in
        // logical coordinates fills it: 16×16 at scale 2 gives 32×32 pixels. A zero or negative
        // scale gives a null pixmap.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }
    QString key() const override { return QStringLiteral("padlark-symbol"); }

private:
    std::string symbol_;
    QColor color_;
};

// Without a desktop session (a bare X server, offscreen rendering) Qt names no icon theme and
// finds nothing; pick an installed one, as the desktop would have.
void ensureIconTheme() {
    // The lambda runs only on the first call, and its result is kept in a function-local static;
    // C++ runs that initialisation once even when several threads call in. The search paths and
    // theme it sets are process-wide Qt state.
    static const bool done = [] {
        // Headless platforms search only Qt's own resources; add the system's icon folders.
        QStringList paths = QIcon::themeSearchPaths();
        // Folders are appended after Qt's own and only when not already listed, so no path appears
        // twice and Qt's paths keep their place ahead of them.
        for (const QString& dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(dir)) paths.append(dir);
        QIcon::setThemeSearchPaths(paths);
        const QString current = QIcon::themeName();
        // A theme the session already names is kept; only an empty name or the bare hicolor base
        // leads to a pick. The search paths above are widened either way.
        if (!current.isEmpty() && current != QLatin1String("hicolor")) return true;
        auto installed = [](const char* theme) {
            for (const QString& dir : QIcon::themeSearchPaths())
                if (QFile::exists(dir + u'/' + QLatin1String(theme) + QLatin1String("/index.theme"))) return true;
            return false;
        };
        // Adwaita is preferred over breeze. When both are installed, breeze becomes the fallback
        // for names Adwaita lacks; with neither, the theme name is left as it was.
        const bool adwaita = installed("Adwaita"), breeze = installed("breeze");
        if (adwaita) QIcon::setThemeName(QStringLiteral("Adwaita"));
        else if (breeze) QIcon::setThemeName(QStringLiteral("breeze"));
        if (adwaita && breeze) QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    (void)done;
}

}  // namespace

// Finds the first kSymbols entry for the name and tries its names in order, returning the first
// one the current theme has. The break after the matched entry ends the search, so an unlisted
// symbol, or a theme with none of its names, gives a null icon.
QIcon themeIconForSymbol(std::string_view symbol) {
    ensureIconTheme();
    for (const SymbolNames& entry : kSymbols) {
        if (entry.symbol != symbol) continue;
        for (std::string_view name : entry.names) {
            if (name.empty()) break;
            const QString qname = QString::fromLatin1(name.data(), qsizetype(name.size()));
            if (QIcon::hasThemeIcon(qname)) return QIcon::fromTheme(qname);
        }
        break;
    }
    return {};
}

// Fits the largest square into the box, centred: a 40×20 box gives a 20×20 square whose left edge
// is 10 to the right of the box's. An empty or negative box draws nothing.
void paintSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Order matters. Font glyphs win over the theme, so "return" and "space" are never looked up
    // as icons, and "minus.circle.fill" is always drawn by hand. Everything else goes to the theme
    // and, failing that, to the lettered ring.
    if (const GlyphSymbol* glyph = glyphFor(symbol)) {
        drawGlyph(painter, square, *glyph, color);
        return;
    }
    if (symbol == "minus.circle.fill") {
        drawMinusDisc(painter, square, color);
        return;
    }
    const QIcon icon = themeIconForSymbol(symbol);
    if (icon.isNull()) drawStandIn(painter, square, symbol, color);
    else drawTinted(painter, square, icon, color);
}

QPixmap symbolPixmap(std::string_view symbol, int side, const QColor& color, qreal dpr) {
    // A non-positive side or ratio gives a null pixmap. Otherwise the pixmap is side × dpr
    // physical pixels, marked with dpr so paintSymbol works in logical units.
    if (side <= 0 || dpr <= 0) return {};
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(0, 0, side, side), symbol, color);
    return pixmap;
}

// QIcon takes ownership of the engine it is given, and each call makes a new one.
QIcon symbolIcon(std::string_view symbol, const QColor& color) {
    return QIcon(new SymbolIconEngine(symbol, color));
}

// The alpha is set, not multiplied: the result is the window-text colour at 0.55 whatever the
// palette's own alpha.
QColor secondaryColor(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

QColor accentColor(const QPalette& palette) { return palette.color(QPalette::Highlight); }

// Opacity is clamped to 0..1, so 1.5 draws fully opaque and a negative value fully transparent.
QColor primaryColor(const QPalette& palette, double opacity) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return c;
}

}  // namespace padlark::actions
