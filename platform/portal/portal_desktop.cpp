/*
 * Posts input through the desktop portal's RemoteDesktop interface over D-Bus, and handles the
 * permission that this needs. request_permission starts a chain of three portal requests
 * (CreateSession, SelectDevices, Start), and onResponse answers each one, moving state_ from Idle
 * to Starting and then to Started, Refused or Failed, while answer_timeout_ limits how long each
 * step may wait. While Started, input calls queue in outbox_ and send_next sends them one by one;
 * set_state drops the queue whenever the state leaves Started. A restore token kept in settings_
 * lets later starts skip the desktop's dialog. Pointer positions are tracked in estimate_ and
 * posted as relative motions.
 */
#include "platform/portal/portal_desktop.h"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>
#include <linux/input-event-codes.h>

#include "platform/linux/utf8.h"

namespace padlark::platform::portal {

namespace {
// Bit values of the portal's device types; both together make 3.
constexpr uint kKeyboard = 1, kPointer = 2;
// The persist mode that keeps the grant until revoked, so that Start hands back a restore token.
constexpr uint kPersistUntilRevoked = 2;
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// How long queued calls may take to leave while the application quits.
constexpr int kFlushTimeoutMs = 2000;

// Only the two device bits count: devices 7 masks to 3 and reads "the keyboard and the pointer",
// while 0 reads "no devices".
const char* devices_in_words(uint devices) {
    switch (devices & (kKeyboard | kPointer)) {
        case kKeyboard | kPointer: return "the keyboard and the pointer";
        case kKeyboard: return "the keyboard only";
        case kPointer: return "the pointer only";
        default: break;
    }
    return "no devices";
}

// Without known outputs every point counts as on a display: the compositor keeps the real
// pointer on its outputs itself.
constexpr Rect kUnbounded{-1e6, -1e6, 2e6, 2e6};

// How long start-up waits for the portal to say whether it offers remote control.
constexpr int kProbeTimeoutMs = 5000;

// Linux evdev button codes for NotifyPointerButton; Left, and any other value, fall through to
// BTN_LEFT.
int evdev_button(MouseButton button) {
    switch (button) {
        case MouseButton::Right: return BTN_RIGHT;
        case MouseButton::Middle: return BTN_MIDDLE;
        case MouseButton::Left: break;
    }
    return BTN_LEFT;
}
}  // namespace

// Loss of the portal's bus name ends a running or starting session through lost(). A stored
// restore token starts the request at once, because it is expected to succeed without a dialog.
PortalDesktop::PortalDesktop(QDBusConnection bus, QSettings& settings, QObject* parent)
    : QObject(parent), bus_(bus), settings_(settings), keys_(*this), estimate_(layout_) {
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kService), bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { lost(QStringLiteral("the desktop portal went away")); });
    scroll_finish_ = new QTimer(this);
    scroll_finish_->setSingleShot(true);
    scroll_finish_->setInterval(kScrollFinishMs);
    // Sends an axis event with finish set and zero deltas, and only while Started, so a queue
    // dropped by set_state is not refilled.
    connect(scroll_finish_, &QTimer::timeout, this, [this] {
        if (state_ != State::Started) return;
        call("NotifyPointerAxis", {QVariant::fromValue(session_), QVariantMap{{QStringLiteral("finish"), true}}, 0.0, 0.0});
    });
    answer_timeout_ = new QTimer(this);
    answer_timeout_->setSingleShot(true);
    answer_timeout_->setInterval(kAnswerTimeoutMs);
    connect(answer_timeout_, &QTimer::timeout, this, [this] { answer_overdue(); });
    // Asynchronous: version_ is filled in later and stateChanged is emitted then.
    ask_version();
    // Allowed before: the token lets the portal start without asking.
    if (!settings_.value(QLatin1String(kTokenKey)).toString().isEmpty()) request_permission();
}

// Acts only while Started: held keys are released, the queue is given up to kFlushTimeoutMs to
// leave, and then the session is closed.
PortalDesktop::~PortalDesktop() {
    if (state_ != State::Started) return;
    keys_.release_all();
    // The application is quitting: what is still queued (the releases above) leaves now, each
    // answered before the next, so no key stays down in the desktop.
    drain(kFlushTimeoutMs);
    // Whatever did not leave within the drain limit is dropped before Close.
    outbox_.clear();
    QDBusMessage close = QDBusMessage::createMethodCall(QString::fromLatin1(kService), session_.path(),
                                                        QString::fromLatin1(kSessionInterface), QStringLiteral("Close"));
    // NoBlock: the destructor does not wait for Close to be answered.
    bus_.call(close, QDBus::NoBlock);
}

// The portal's name alone says little: a portal whose desktop back-end failed to start owns it
// and offers no RemoteDesktop. The interface's version property answers only where it exists
// (and starts a portal that is only activatable).
bool PortalDesktop::available(QDBusConnection bus, std::string* why_not, uint* version_out) {
    // Writes the reason, when asked for, and returns false.
    auto fail = [why_not](const char* why) {
        if (why_not) *why_not = why;
        return false;
    };
    if (!bus.isConnected() || !bus.interface()) return fail("there is no session bus");
    const QString name = QString::fromLatin1(kService);
    // An unregistered name still passes when the bus can activate it.
    if (!bus.interface()->isServiceRegistered(name).value()) {
        const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        if (!activatable.isValid() || !activatable.value().contains(name))
            return fail("the desktop portal is not on the session bus");
    }
    QDBusMessage get = QDBusMessage::createMethodCall(name, QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    // Blocks for up to kProbeTimeoutMs (5 s).
    const QDBusReply<QDBusVariant> version = bus.call(get, QDBus::Block, kProbeTimeoutMs);
    // No answer in time says nothing about the interface: judge by the name, as before asking.
    if (!version.isValid() && (version.error().type() == QDBusError::NoReply || version.error().type() == QDBusError::Timeout))
        return true;
    // Any other error means the interface or its version property is absent.
    if (!version.isValid())
        return fail("the desktop portal runs but offers no remote control (RemoteDesktop): its back-end for this "
                    "desktop (xdg-desktop-portal-gnome or xdg-desktop-portal-kde) is missing or failed to start");
    // On the timeout path above, version_out and why_not are left untouched.
    if (version_out) *version_out = version.value().variant().toUInt();
    if (why_not) why_not->clear();
    return true;
}

// A failed reply is ignored, and version_ keeps its earlier value.
void PortalDesktop::ask_version() {
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch] {
        // deleteLater, because the watcher is still inside its own finished signal.
        watch->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watch;
        if (reply.isError()) return;
        version_ = reply.value().variant().toUInt();
        Q_EMIT stateChanged();
    });
}

void PortalDesktop::set_answer_timeout_ms(int ms) { answer_timeout_->setInterval(ms); }

// Pumps the event loop (leaving out user input, up to 10 ms a pass) so that send_next's reply
// handlers run and each next message leaves. It stops once nothing is in flight and the outbox is
// empty, or when limit_ms has passed.
void PortalDesktop::drain(int limit_ms) {
    QElapsedTimer waited;
    waited.start();
    while ((in_flight_ || !outbox_.empty()) && waited.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

QString PortalDesktop::permission() const {
    switch (state_) {
        case State::Started:
            return QStringLiteral("yes: the desktop portal granted %1").arg(QLatin1String(devices_in_words(granted_)));
        case State::Starting: return QStringLiteral("not yet: waiting for the desktop's answer to the request for remote control");
        case State::Refused:
        case State::Failed: return QStringLiteral("no: ") + problem_;
        case State::Idle: break;
    }
    // Idle with a problem recorded: a session that lost() ended.
    if (!problem_.isEmpty()) return QStringLiteral("no: ") + problem_;
    if (can_restore())
        return QStringLiteral("not yet: the desktop asks for remote control once, when input is first needed");
    return QStringLiteral("not yet: this desktop asks for remote control once per login, when input is first needed");
}

// Runs when answer_timeout_ fires, and only during Starting. Setting step_ to Done makes
// onResponse ignore a late answer. Any session made so far is closed. The message gives the
// interval in seconds: 30000 ms reads "30 s".
void PortalDesktop::answer_overdue() {
    if (state_ != State::Starting) return;
    step_ = Step::Done;
    if (!session_.path().isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(QString::fromLatin1(kService), session_.path(),
                                                            QString::fromLatin1(kSessionInterface), QStringLiteral("Close"));
        bus_.call(close, QDBus::NoBlock);
        session_ = QDBusObjectPath();
    }
    set_state(State::Failed,
              QStringLiteral("the desktop did not answer the request for remote control within %1 s. Check that "
                             "xdg-desktop-portal and your desktop's back-end (xdg-desktop-portal-gnome or "
                             "xdg-desktop-portal-kde) are running (systemctl --user status xdg-desktop-portal) and "
                             "that the desktop's dialog is not hidden behind another window")
                  .arg(answer_timeout_->interval() / 1000.0));
}

// Leaving Starting stops the answer timeout. Leaving Started drops queued input and clears
// in_flight_, so the reply to the last call sent is ignored by send_next's handler. stateChanged
// is emitted only when the state or the problem text changes.
void PortalDesktop::set_state(State state, const QString& problem) {
    const bool changed = state_ != state || problem_ != problem;
    state_ = state;
    problem_ = problem;
    if (state != State::Starting) answer_timeout_->stop();
    if (state != State::Started) {
        outbox_.clear();
        in_flight_ = false;
    }
    if (state == State::Refused || state == State::Failed)
        std::fprintf(stderr, "padlark: the desktop portal's remote control is not started: %s\n", qPrintable(problem));
    if (changed) Q_EMIT stateChanged();
}

bool PortalDesktop::request_permission() {
    // A request already running or granted is not repeated, and counts as success.
    if (state_ == State::Starting || state_ == State::Started) return true;
    if (!bus_.isConnected()) {
        set_state(State::Failed, QStringLiteral("no session bus"));
        return false;
    }
    // asked_once_ stops skip_note from asking again on its own; clearing noted_skip_ lets a later
    // skip be logged again.
    noted_skip_ = false;
    asked_once_ = true;
    granted_ = 0;
    set_state(State::Starting);
    QString token;
    // next_request increments token_counter_, so both tokens share one number: 3 gives "padlark_3"
    // and "padlark_session_3".
    if (!next_request(Step::Create, &token)) return false;
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("padlark_session_%1").arg(token_counter_)}};
    // report_errors true: an error in a setup call fails the request while it is Starting.
    call("CreateSession", {options}, true);
    return true;
}

// Listens for the Response of the next request before making it, at the path the portal will
// use, so an answer that comes at once is not missed.
bool PortalDesktop::next_request(Step step, QString* token_out) {
    // Stops listening on the previous request path, so a stale Response cannot reach onResponse.
    if (!request_path_.isEmpty())
        bus_.disconnect(QString::fromLatin1(kService), request_path_, QString::fromLatin1(kRequestInterface),
                        QStringLiteral("Response"), this, SLOT(onResponse(uint,QVariantMap)));
    step_ = step;
    *token_out = QStringLiteral("padlark_%1").arg(++token_counter_);
    // The portal's request path is built from the unique bus name: ":1.42" with token "padlark_5"
    // gives ".../request/1_42/padlark_5".
    QString sender = bus_.baseService();
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    request_path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, *token_out);
    if (!bus_.connect(QString::fromLatin1(kService), request_path_, QString::fromLatin1(kRequestInterface),
                      QStringLiteral("Response"), this, SLOT(onResponse(uint,QVariantMap)))) {
        set_state(State::Failed, QStringLiteral("cannot listen to the portal's answers"));
        return false;
    }
    // Restarted for every step, so the limit applies to each answer separately.
    answer_timeout_->start();
    return true;
}

// Input calls (report_errors false) go through the outbox one at a time, and their errors are not
// reported. Setup calls go out at once.
void PortalDesktop::call(const char* method, const QList<QVariant>& args, bool report_errors) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), QString::fromLatin1(method));
    message.setArguments(args);
    if (!report_errors) {
        outbox_.push_back(std::move(message));
        send_next();
        return;
    }
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, method = QString::fromLatin1(method)] {
        watch->deleteLater();
        // Errors that arrive after Starting has ended are ignored.
        if (!watch->isError() || state_ != State::Starting) return;
        const QString why = watch->error().message().isEmpty() ? watch->error().name() : watch->error().message();
        set_state(State::Failed, method + QStringLiteral(" failed: ") + why);
    });
}

// One input call at a time: the next leaves when the previous is answered, so the portal cannot
// hand two of them to its back-end at once and swap them.
void PortalDesktop::send_next() {
    // Nothing leaves unless Started and no earlier call is still waiting for its reply.
    if (in_flight_ || outbox_.empty() || state_ != State::Started) return;
    QDBusMessage message = std::move(outbox_.front());
    outbox_.pop_front();
    // Only keysym calls, which type_text makes, get their failures logged.
    const bool is_keysym = message.member() == QLatin1String("NotifyKeyboardKeysym");
    in_flight_ = true;
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, is_keysym] {
        watch->deleteLater();
        // set_state clears in_flight_ when leaving Started, so a late reply does not restart
        // sending.
        if (!in_flight_) return;  // the session ended meanwhile; what was queued is gone
        in_flight_ = false;
        // Only the first such failure is printed.
        if (watch->isError() && is_keysym && !noted_type_error_) {
            const QString why = watch->error().message().isEmpty() ? watch->error().name() : watch->error().message();
            // Typically a character the keyboard layout lacks; said once, then skipped quietly.
            noted_type_error_ = true;
            std::fprintf(stderr, "padlark: the desktop portal could not type a character (%s); such characters are skipped\n",
                         qPrintable(why));
        }
        // The next queued message leaves whether this one failed or not.
        send_next();
    });
}

// A response of 0 means success, 1 means the user refused, and any other value means the request
// ended. Answers are ignored unless the state is Starting and a step is pending.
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
            // The session handle comes from the CreateSession results; its Closed signal is
            // watched so that an ended session reaches lost().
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
            // A stored token asks the portal to grant access without showing the dialog.
            const QString kept = settings_.value(QLatin1String(kTokenKey)).toString();
            if (!kept.isEmpty()) options.insert(QStringLiteral("restore_token"), kept);
            call("SelectDevices", {QVariant::fromValue(session_), options}, true);
            break;
        }
        case Step::Select:
            if (!next_request(Step::Start, &token)) return;
            // The empty string is the parent window argument.
            call("Start", {QVariant::fromValue(session_), QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
                 true);
            break;
        case Step::Start: {
            // Done first, so no later Response is taken for this request.
            step_ = Step::Done;
            const QString restore = results.value(QStringLiteral("restore_token")).toString();
            if (!restore.isEmpty()) {
                settings_.setValue(QLatin1String(kTokenKey), restore);
                settings_.sync();
            }
            const uint devices = results.value(QStringLiteral("devices")).toUInt();
            granted_ = devices;
            // A partial grant is logged, but the session still counts as Started.
            if ((devices & (kKeyboard | kPointer)) != (kKeyboard | kPointer))
                std::fprintf(stderr, "padlark: the desktop portal allowed %s\n", devices_in_words(devices));
            set_state(State::Started);
            break;
        }
        case Step::Done: break;
    }
}

void PortalDesktop::onSessionClosed() { lost(QStringLiteral("the desktop ended the remote-control session")); }

// Acts only while Started or Starting. state_ is set to Idle before release_all, so the Started
// checks keep any release it posts from leaving. set_state then records the reason, empties the
// queue and signals the change.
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

// Input is first needed: where the desktop has not been asked in this process, ask now (the
// event itself is skipped: it would arrive long after the user meant it). A refusal, a failure
// or a session the desktop ended is not asked again until the user asks.
void PortalDesktop::skip_note() {
    // Asks on its own only once per process: never after a refusal or a failure, nor after lost().
    if (state_ == State::Idle && !asked_once_) request_permission();
    if (noted_skip_) return;
    noted_skip_ = true;
    std::fprintf(stderr, "padlark: input is skipped: the desktop portal's remote control is not started%s%s\n",
                 problem_.isEmpty() ? "" : ": ", qPrintable(problem_));
}

// A raw evdev key code; state 1 presses the key and 0 releases it.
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
    // The motion comes from the estimate, not from the real pointer. The estimate moves even when
    // nothing is sent, and a zero motion sends nothing.
    const Point d = estimate_.motion_to(to);
    if (d.x == 0 && d.y == 0) return;
    estimate_.move_by(d.x, d.y);
    if (state_ != State::Started) return skip_note();
    call("NotifyPointerMotion", {QVariant::fromValue(session_), QVariantMap(), d.x, d.y});
}

// A warp is posted as a relative motion as well, since no absolute position is ever sent here.
void PortalDesktop::warp(Point to) { move_relative(to); }

// With no known outputs, every point counts as on a display (kUnbounded).
bool PortalDesktop::display_containing(Point p, Rect* out) {
    if (layout_.count() == 0) {
        if (out) *out = kUnbounded;
        return true;
    }
    return layout_.containing(p, out);
}

Rect PortalDesktop::main_display() { return layout_.count() ? layout_.main() : kUnbounded; }

// keys_ maps the virtual key; only a press of a key it cannot map is logged.
void PortalDesktop::post_key(int virtual_key, bool down, std::uint64_t flags) {
    if (state_ != State::Started) return skip_note();
    if (!keys_.post_key(virtual_key, down, flags) && down)
        std::fprintf(stderr, "padlark: no key at virtual key code %d on this keyboard\n", virtual_key);
}

// The click count is ignored. The pointer first moves to `at`. Modifiers are held before a press
// and let go only after the release.
void PortalDesktop::post_mouse_button(MouseButton button, bool down, Point at, int, std::uint64_t flags) {
    move_relative(at);
    if (state_ != State::Started) return skip_note();
    if (down) keys_.hold_for_button(static_cast<int>(button), true, flags);
    call("NotifyPointerButton", {QVariant::fromValue(session_), QVariantMap(), evdev_button(button), uint(down ? 1 : 0)});
    if (!down) keys_.hold_for_button(static_cast<int>(button), false, flags);
}

void PortalDesktop::post_mouse_move(Point to, bool, int, int) { move_relative(to); }

// Zero is skipped. 40 pixels sends an axis delta of -40. Each call restarts scroll_finish_, so the
// finish event follows kScrollFinishMs after the last scroll.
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
    // Types with no evdev key give 0 and are dropped.
    const int code = linux_os::EvdevKeyboard::media_code(type);
    if (code) evdev_key(code, down);
}

// Each code point is decoded; invalid sequences and code points without a keysym are skipped.
// Every other character becomes a keysym press and release, queued in order.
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
        // 1 presses, then 0 releases.
        for (uint state : {1u, 0u})
            call("NotifyKeyboardKeysym", {QVariant::fromValue(session_), QVariantMap(), int(sym), state});
    }
}

}  // namespace padlark::platform::portal
