// Shows the voice indicator in each of its looks over a desktop-like background and saves a
// screenshot of the whole screen for each, for a person to look at:
//   Xvfb :57 -screen 0 1280x800x24 &  DISPLAY=:57 voice_hud_look OUTDIR
// Writes OUTDIR/hud-<look>.png (the whole screen) and hud-<look>-detail.png (around the pill).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/qt/qt_main_queue.h"
#include "voice/hud/voice_hud.h"
#include "voice/hud/voice_pill.h"

namespace {

// A stand-in desktop: a wallpaper gradient and a document window, so the pill is seen over
// both light and busy content.
class Desktop final : public QWidget {
public:
    // A frameless top-level window; main() sizes it to the whole screen.
    Desktop() : QWidget(nullptr, Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs diagonally from the top-left corner to the bottom-right corner.
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(38, 84, 124));
        sky.setColorAt(0.55, QColor(111, 76, 155));
        sky.setColorAt(1, QColor(232, 136, 98));
        p.fillRect(rect(), sky);
        // A 660×520 page centred on the screen, with a 34 px title strip. Its 22 text lines sit 20
        // px apart, starting 70 px below the page's top.
        const QRect doc(width() / 2 - 330, height() / 2 - 260, 660, 520);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(doc, 8, 8);
        p.setBrush(QColor(228, 228, 228));
        p.drawRoundedRect(QRect(doc.x(), doc.y(), doc.width(), 34), 8, 8);
        p.setPen(QColor(60, 60, 60));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        for (int i = 0; i < 22; ++i)
            p.drawText(doc.x() + 30, doc.y() + 70 + i * 20,
                       QStringLiteral("Notes from the planning meeting, item %1: the quick brown fox jumps over").arg(i + 1));
    }
};

// Spins a local event loop for ms of real time, so the HUD's timers and animations keep running
// while main() waits.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exits with status 2 if no output directory is given.
    if (argc < 2) {
        std::fprintf(stderr, "usage: voice_hud_look OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QScreen* screen = QGuiApplication::primaryScreen();
    Desktop desktop;
    desktop.setGeometry(screen->geometry());
    desktop.show();

    padlark::platform::qt::QtMainQueue queue;
    // Built without a screen callback, on the Qt main queue, so its timers run in the event loops
    // that wait() spins.
    padlark::voice::VoiceHUD hud(queue);
    using padlark::voice::PillPhase;

    // 28 levels, the same count the pill tests feed.
    std::vector<float> levels(28);
    auto speak = [&](double loudness) {
        // Shapes each bar as loudness × (0.35 + 0.65·|sin(0.9·i)|), clamped to [0, 1]. For
        // example, at loudness 0.7, bar 0 is 0.245 and bar 2 is about 0.7 × (0.35 + 0.65 × 0.974)
        // ≈ 0.69.
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = float(std::clamp(loudness * (0.35 + 0.65 * std::fabs(std::sin(double(i) * 0.9))), 0.0, 1.0));
    };

    struct Look {
        const char* name;
        std::function<void()> setUp;
    };
    // The looks run in order and each builds on the state the previous one left. Only the first
    // calls show(); the later ones change the pill text, levels or phase, or show a message.
    const std::vector<Look> looks = {
        {"listening-quiet",
         [&] {
             hud.show(std::nullopt, "mic.fill");
             hud.pill()->setPhase(PillPhase::listening);
             hud.pill()->setText({});
             speak(0.08);
             hud.pill()->setLevels(levels);
         }},
        {"listening",
         [&] {
             hud.pill()->setText(QStringLiteral("Move the meeting to Thursday afternoon"));
             speak(0.7);
             hud.pill()->setLevels(levels);
         }},
        {"listening-long",
         [&] {
             hud.pill()->setText(QStringLiteral(
                 "and then we walked down to the harbour where the boats were coming in with the evening catch"));
             speak(0.45);
             hud.pill()->setLevels(levels);
         }},
        {"finishing",
         [&] {
             hud.pill()->setPhase(PillPhase::finishing);
             // Clearing the text in the finishing phase leaves the pill's finishing placeholder.
             hud.pill()->setText({});
         }},
        {"command", [&] { hud.show(std::string("Copy \u00B7 Paste"), "command"); }},
        {"problem", [&] { hud.show(std::string("Voice setup: allow the microphone"), "exclamationmark"); }},
    };

    // Gives the desktop time to be painted before the first screenshot.
    wait(300);
    for (const Look& look : looks) {
        look.setUp();
        wait(700);  // the appearing spring has settled
        const QPixmap shot = screen->grabWindow(0);
        const QString base = out + QStringLiteral("/hud-") + QString::fromLatin1(look.name);
        shot.save(base + QStringLiteral(".png"));
        // A 600×200 crop that starts 40 px above and to the left of the panel.
        const QRect around(hud.panel()->x() - 40, hud.panel()->y() - 40, 600, 200);
        shot.copy(around).save(base + QStringLiteral("-detail.png"));
        std::printf("%s.png\n", qPrintable(base));
    }
    // And gone again.
    hud.hide(0);
    wait(600);
    screen->grabWindow(0).save(out + QStringLiteral("/hud-hidden.png"));
    std::printf("%s/hud-hidden.png (panel %s)\n", qPrintable(out), hud.panel()->isVisible() ? "still up" : "ordered out");

    // With a compositor the pill is see-through and casts a shadow; draw that form over the
    // same background to judge it too.
    padlark::voice::HUDModel model;
    // A separate pill with its own model, outside the HUD, with a translucent background. It is
    // rendered over a crop of the real screen taken where the HUD would place its panel.
    padlark::voice::VoicePill pill(model);
    pill.setAttribute(Qt::WA_TranslucentBackground);
    pill.setPhase(PillPhase::listening);
    pill.setText(QStringLiteral("Move the meeting to Thursday afternoon"));
    speak(0.7);
    pill.setLevels(levels);
    // Made visible instantly so the render does not catch the appearing animation partway through.
    model.setVisible(true, padlark::voice::HUDModel::Motion::Instant);
    const QPoint at = hud.panelOrigin(screen->availableGeometry());
    QPixmap composed = screen->grabWindow(0).copy(QRect(at, QSize(padlark::voice::VoicePill::kWidth,
                                                                   padlark::voice::VoicePill::kHeight)));
    {
        QPainter p(&composed);
        // Draws the pill, children included, onto the background crop at its top-left corner.
        pill.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    composed.save(out + QStringLiteral("/hud-composited.png"));
    std::printf("%s/hud-composited.png\n", qPrintable(out));
    return 0;
}
