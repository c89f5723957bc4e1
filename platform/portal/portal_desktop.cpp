#include "platform/portal/portal_desktop.h"

#include <cstdio>
#include <cstring>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSettings>
#include <QTimer>
#include <linux/input-event-codes.h>

#include "platform/linux/utf8.h"

namespace padlark::platform::portal {

namespace {
constexpr uint kKeyboard = 1, kPointer = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

// Without known outputs every point counts as on a display: the compositor keeps the real
// pointer on its outputs itself.
constexpr Rect kUnbounded{-1e6, -1e6, 2e6, 2e6};

int evdev_button(MouseButton button) {
    switch (button) {
        case MouseButton::Right: return BTN_RIGHT;
        case MouseButton::Middle: return BTN_MIDDLE;
        case MouseButton::Left: break;
    }
    return BTN_LEFT;
}
}  // namespace

PortalDesktop::PortalDesktop(QDBusConnection bus, QSettings& settings, QObject* parent)
    : QObject(parent), bus_(bus), settings_(settings), keys_(*this), estimate_(layout_) {
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kService), bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { lost(QStringLiteral("the desktop portal went away")); });
    scroll_finish_ = new QTimer(this);
    scroll_finish_->setSingleShot(true);
    scroll_finish_->setInterval(kScrollFinishMs);
    connect(scroll_finish_, &QTimer::timeout, this, [this] {
        if (state_ != State::Started) return;
        call("NotifyPointerAxis", {QVariant::fromValue(session_), QVariantMap{{QStringLiteral("finish"), true}}, 0.0, 0.0});
    });
    // Allowed before: the token lets the portal start without asking.
    if (!settings_.value(QLatin1String(kTokenKey)).toString().isEmpty()) request_permission();
}

PortalDesktop::~PortalDesktop() {
    if (state_ != State::Started) return;
    keys_.release_all();
    QDBusMessage close = QDBusMessage::createMethodCall(QString::fromLatin1(kService), session_.path(),
                                                        QString::fromLatin1(kSessionInterface), QStringLiteral("Close"));
    bus_.call(close, QDBus::NoBlock);
}

bool PortalDesktop::available(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString name = QString::fromLatin1(kService);
    if (bus.interface()->isServiceRegistered(name).value()) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

void PortalDesktop::set_state(State state, const QString& problem) {
    const bool changed = state_ != state || problem_ != problem;
    state_ = state;
    problem_ = problem;
    if (state == State::Refused || state == State::Failed)
        std::fprintf(stderr, "padlark: the desktop portal's remote control is not started: %s\n", qPrintable(problem));
    if (changed) Q_EMIT stateChanged();
}

bool PortalDesktop::request_permission() {
    if (state_ == State::Starting || state_ == State::Started) return true;
    if (!bus_.isConnected()) {
        set_state(State::Failed, QStringLiteral("no session bus"));
        return false;
    }
    noted_skip_ = false;
    set_state(State::Starting);
    QString token;
    if (!next_request(Step::Create, &token)) return false;
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("padlark_session_%1").arg(token_counter_)}};
    call("CreateSession", {options}, true);
    return true;
}

// Listens for the Response of the next request before making it, at the path the portal will
// use, so an answer that comes at once is not missed.
bool PortalDesktop::next_request(Step step, QString* token_out) {
    if (!request_path_.isEmpty())
        bus_.disconnect(QString::fromLatin1(kService), request_path_, QString::fromLatin1(kRequestInterface),
                        QStringLiteral("Response"), this, SLOT(onResponse(uint,QVariantMap)));
    step_ = step;
    *token_out = QStringLiteral("padlark_%1").arg(++token_counter_);
    QString sender = bus_.baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    request_path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, *token_out);
    if (!bus_.connect(QString::fromLatin1(kService), request_path_, QString::fromLatin1(kRequestInterface),
                      QStringLiteral("Response"), this, SLOT(onResponse(uint,QVariantMap)))) {
        set_state(State::Failed, QStringLiteral("cannot listen to the portal's answers"));
        return false;
    }
    return true;
}

void PortalDesktop::call(const char* method, const QList<QVariant>& args, bool report_errors) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), QString::fromLatin1(method));
    message.setArguments(args);
    QDBusPendingCall pending = bus_.asyncCall(message);
    const bool is_setup = report_errors;
    const bool is_keysym = std::strcmp(method, "NotifyKeyboardKeysym") == 0;
    if (!is_setup && !is_keysym) return;
    auto* watch = new QDBusPendingCallWatcher(pending, this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, is_setup, method = QString::fromLatin1(method)] {
        watch->deleteLater();
        if (!watch->isError()) return;
        const QString why = watch->error().message().isEmpty() ? watch->error().name() : watch->error().message();
        if (is_setup && state_ == State::Starting) {
            set_state(State::Failed, method + QStringLiteral(" failed: ") + why);
        } else if (!is_setup && !noted_type_error_) {
            // Typically a character the keyboard layout lacks; said once, then skipped quietly.
            noted_type_error_ = true;
            std::fprintf(stderr, "padlark: the desktop portal could not type a character (%s); such characters are skipped\n",
                         qPrintable(why));
        }
    });
}

void PortalDesktop::onResponse(uint response, const QVariantMap& results) {
    const Step step = step_;
    if (state_ != State::Starting || step == Step::Done) return;
    if (response != 0) {
        step_ = Step::Done;
        if (response == 1) {
            // Refused: a kept token no longer stands for the user's consent.
            settings_.remove(QLatin1String(kTokenKey));
            settings_.sync();
            set_state(State::Refused, QStringLiteral("the desktop's dialog was refused"));
        } else {
            set_state(State::Failed, QStringLiteral("the desktop portal ended the request"));
        }
        return;
    }
    QString token;
    switch (step) {
        case Step::Create: {
            session_ = QDBusObjectPath(results.value(QStringLiteral("session_handle")).toString());
            if (session_.path().isEmpty()) {
                set_state(State::Failed, QStringLiteral("the desktop portal made no session"));
                return;
            }
            bus_.connect(QString::fromLatin1(kService), session_.path(), QString::fromLatin1(kSessionInterface),
                         QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
            if (!next_request(Step::Select, &token)) return;
            QVariantMap options{{QStringLiteral("handle_token"), token},
                                {QStringLiteral("types"), kKeyboard | kPointer},
                                {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
            const QString kept = settings_.value(QLatin1String(kTokenKey)).toString();
            if (!kept.isEmpty()) options.insert(QStringLiteral("restore_token"), kept);
            call("SelectDevices", {QVariant::fromValue(session_), options}, true);
            break;
        }
        case Step::Select:
            if (!next_request(Step::Start, &token)) return;
            call("Start", {QVariant::fromValue(session_), QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
                 true);
            break;
        case Step::Start: {
            step_ = Step::Done;
            const QString restore = results.value(QStringLiteral("restore_token")).toString();
            if (!restore.isEmpty()) {
                settings_.setValue(QLatin1String(kTokenKey), restore);
                settings_.sync();
            }
            const uint devices = results.value(QStringLiteral("devices")).toUInt();
            if ((devices & (kKeyboard | kPointer)) != (kKeyboard | kPointer))
                std::fprintf(stderr, "padlark: the desktop portal allowed only the %s\n",
                             devices & kKeyboard ? "keyboard" : devices & kPointer ? "pointer" : "session, no devices");
            set_state(State::Started);
            break;
        }
        case Step::Done: break;
    }
}

void PortalDesktop::onSessionClosed() { lost(QStringLiteral("the desktop ended the remote-control session")); }

void PortalDesktop::lost(const QString& why) {
    if (state_ != State::Started && state_ != State::Starting) return;
    step_ = Step::Done;
    session_ = QDBusObjectPath();
    state_ = State::Idle;  // nothing is held any more, and nothing can be released
    keys_.release_all();
    std::fprintf(stderr, "padlark: %s; input is skipped until it is allowed again\n", qPrintable(why));
    noted_skip_ = true;
    set_state(State::Idle, why);
}

void PortalDesktop::skip_note() {
    if (noted_skip_) return;
    noted_skip_ = true;
    std::fprintf(stderr, "padlark: input is skipped: the desktop portal's remote control is not started%s%s\n",
                 problem_.isEmpty() ? "" : ": ", qPrintable(problem_));
}

void PortalDesktop::evdev_key(int code, bool down) {
    if (state_ != State::Started) return;
    call("NotifyKeyboardKeycode", {QVariant::fromValue(session_), QVariantMap(), code, uint(down ? 1 : 0)});
}

Point PortalDesktop::pointer() {
    estimate_.settle();
    return estimate_.position();
}

void PortalDesktop::move_relative(Point to) {
    estimate_.settle();
    const Point d = estimate_.motion_to(to);
    if (d.x == 0 && d.y == 0) return;
    estimate_.move_by(d.x, d.y);
    if (state_ != State::Started) return skip_note();
    call("NotifyPointerMotion", {QVariant::fromValue(session_), QVariantMap(), d.x, d.y});
}

void PortalDesktop::warp(Point to) { move_relative(to); }

bool PortalDesktop::display_containing(Point p, Rect* out) {
    if (layout_.count() == 0) {
        if (out) *out = kUnbounded;
        return true;
    }
    return layout_.containing(p, out);
}

Rect PortalDesktop::main_display() { return layout_.count() ? layout_.main() : kUnbounded; }

void PortalDesktop::post_key(int virtual_key, bool down, std::uint64_t flags) {
    if (state_ != State::Started) return skip_note();
    if (!keys_.post_key(virtual_key, down, flags) && down)
        std::fprintf(stderr, "padlark: no key at virtual key code %d on this keyboard\n", virtual_key);
}

void PortalDesktop::post_mouse_button(MouseButton button, bool down, Point at, int, std::uint64_t flags) {
    move_relative(at);
    if (state_ != State::Started) return skip_note();
    if (down) keys_.hold_for_button(static_cast<int>(button), true, flags);
    call("NotifyPointerButton", {QVariant::fromValue(session_), QVariantMap(), evdev_button(button), uint(down ? 1 : 0)});
    if (!down) keys_.hold_for_button(static_cast<int>(button), false, flags);
}

void PortalDesktop::post_mouse_move(Point to, bool, int, int) { move_relative(to); }

void PortalDesktop::post_scroll(int pixels) {
    if (pixels == 0) return;
    if (state_ != State::Started) return skip_note();
    // Smooth scrolling in pixels (positive pixels scroll up; the portal's axis grows downward),
    // finished after a quiet spell so clients can end their kinetic scrolling.
    call("NotifyPointerAxis", {QVariant::fromValue(session_), QVariantMap(), 0.0, double(-pixels)});
    scroll_finish_->start();
}

void PortalDesktop::post_media(int type, bool down) {
    if (state_ != State::Started) return skip_note();
    const int code = linux_os::EvdevKeyboard::media_code(type);
    if (code) evdev_key(code, down);
}

void PortalDesktop::type_text(const char* utf8) {
    if (!utf8) return;
    if (state_ != State::Started) return skip_note();
    const std::size_t length = std::strlen(utf8);
    std::size_t pos = 0;
    while (pos < length) {
        const std::uint32_t cp = linux_os::next_code_point(utf8, length, &pos);
        if (cp == linux_os::kBadCodePoint) continue;
        const unsigned long sym = linux_os::keysym_for_code_point(cp);
        if (!sym) continue;
        for (uint state : {1u, 0u})
            call("NotifyKeyboardKeysym", {QVariant::fromValue(session_), QVariantMap(), int(sym), state});
    }
}

}  // namespace padlark::platform::portal
