// The desktop through the desktop portal's RemoteDesktop interface (GNOME, KDE Plasma). Where
// the portal can restore a session (interface version 2 and later), the user allows it once in
// the desktop's own dialog and the restore token it hands back is kept with the user's
// preferences, so later starts ask nothing. Where it cannot, nothing is asked at start: the
// desktop asks when input is first needed, once for as long as this process runs.
//
// Every D-Bus call is asynchronous: the consent dialog may stay open while the main queue keeps
// running, and a request with no answer in kAnswerTimeoutMs ends with a message. Input calls
// travel one at a time (the next leaves when the previous is answered): the portal hands calls
// to its back-end concurrently, so two in flight may arrive swapped (a key's release before its
// press). Until the session is started, input is skipped (said once in the log).
// The pointer position is estimated from our own relative motions (the portal tells none).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <deque>
#include <string>
#include <functional>
#include <memory>

#include "platform/linux/evdev_keyboard.h"
#include "platform/linux/pointer_estimate.h"
#include "platform/platform.h"

class QDBusServiceWatcher;
class QSettings;
class QTimer;

namespace padlark::platform::portal {

class PortalDesktop final : public QObject, public Desktop, private linux_os::EvdevKeySink {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.RemoteDesktop";
    // Where the restore token is kept among the user's preferences.
    static constexpr const char* kTokenKey = "portalRestoreToken";

    enum class State { Idle, Starting, Started, Refused, Failed };

    // How long a request may go unanswered (a dialog nobody sees, a back-end that hangs).
    static constexpr int kAnswerTimeoutMs = 30000;

    // bus: where the portal is (the session bus). settings: where the restore token is kept.
    // With a token from an earlier start, the session starts at once.
    PortalDesktop(QDBusConnection bus, QSettings& settings, QObject* parent = nullptr);
    ~PortalDesktop() override;

    Point pointer() override;
    void warp(Point to) override;
    bool display_containing(Point p, Rect* out) override;
    Rect main_display() override;
    void hide_cursor() override {}
    void show_cursor() override {}
    void post_key(int virtual_key, bool down, std::uint64_t flags) override;
    void post_mouse_button(MouseButton button, bool down, Point at, int clicks, std::uint64_t flags) override;
    void post_mouse_move(Point to, bool dragging, int dx, int dy) override;
    void post_scroll(int pixels) override;
    void post_media(int type, bool down) override;
    void type_text(const char* utf8) override;
    bool can_post_events() override { return state_ == State::Started; }
    // Starts the session (the desktop may show its consent dialog); true: the request is made.
    bool request_permission() override;

    State state() const { return state_; }
    // What the portal granted, in words ("keyboard and pointer"), or why nothing is, for the user.
    QString permission() const;
    // The RemoteDesktop interface version (0 until known); 2 and later can restore a session.
    uint version() const { return version_; }
    bool can_restore() const { return version_ >= 2; }
    // Input calls sent and not yet answered, and those waiting behind them.
    int calls_in_flight() const { return in_flight_ ? 1 : 0; }
    std::size_t calls_waiting() const { return outbox_.size(); }
    // Runs the event loop until every input call posted so far is answered, or limit_ms passes.
    void drain(int limit_ms);
    // For tests: a shorter wait for the desktop's answer.
    void set_answer_timeout_ms(int ms);
    // Why the session is not started, for the user (empty while it is or is being started).
    const QString& problem() const { return problem_; }
    // Whether the portal on the bus (running or startable on demand) offers RemoteDesktop; when
    // not, why_not says what is missing. version_out: the interface's version.
    static bool available(QDBusConnection bus, std::string* why_not = nullptr, uint* version_out = nullptr);
    // The displays the pointer estimate is clamped to (the portal does not say).
    void set_outputs(const linux_os::OutputLayout& layout) { layout_ = layout; }

    // A quiet spell after which a scroll sequence is marked finished.
    static constexpr int kScrollFinishMs = 120;

Q_SIGNALS:
    void stateChanged();

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed();

private:
    enum class Step { Done, Create, Select, Start };
    void evdev_key(int code, bool down) override;
    void set_state(State state, const QString& problem = {});
    bool next_request(Step step, QString* token_out);
    void call(const char* method, const QList<QVariant>& args, bool report_errors = false);
    void send_next();
    void ask_version();
    void answer_overdue();
    void skip_note();
    void move_relative(Point to);
    void lost(const QString& why);

    QDBusConnection bus_;
    QSettings& settings_;
    State state_ = State::Idle;
    Step step_ = Step::Done;
    QString problem_;
    QString request_path_;
    QDBusObjectPath session_;
    linux_os::EvdevKeyboard keys_;
    linux_os::OutputLayout layout_;
    linux_os::PointerEstimate estimate_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* scroll_finish_ = nullptr;
    QTimer* answer_timeout_ = nullptr;
    // Input calls not yet sent, in the order posted; one is sent while in_flight_.
    std::deque<QDBusMessage> outbox_;
    bool in_flight_ = false;

    uint version_ = 0;
    uint granted_ = 0;  // the devices the portal granted in this session
    bool asked_once_ = false;  // this process asked the user (a refusal is not asked again unbidden)
    int token_counter_ = 0;
    bool noted_skip_ = false;
    bool noted_type_error_ = false;
};

}  // namespace padlark::platform::portal
