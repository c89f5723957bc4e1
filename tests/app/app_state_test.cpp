// AppState: the poll assigns only what changed, the master switch reaches the engine only on a
// change, and the login item is a real autostart entry whose failures snap the switch back.
#include <QtTest>

#include "app_core/app_log.h"
#include "app_core/app_state.h"
#include "app_core/login_item.h"

using namespace padlark::app;

namespace {
// Answers every AppEnvironment query from public fields the test sets. It keeps each
// setEngineEnabled call in order. The LoginItem is held by reference, so the fixture's entry_ must
// outlive it.
class Environment final : public AppEnvironment {
public:
    explicit Environment(LoginItem& login) : login_(login) {}
    QList<int> connectedRemotes() override { return connected; }
    void setEngineEnabled(bool on) override { engineCalls.append(on); }
    bool trusted() override { return isTrusted; }
    // QStringList::contains is case-sensitive by default, which is why the lower-case identifier
    // later fails to match.
    bool isAppRunning(const QString& id) override { return running.contains(id); }
    LoginItem& loginItem() override { return login_; }

    QList<int> connected;
    QList<bool> engineCalls;
    bool isTrusted = false;
    QStringList running;

private:
    LoginItem& login_;
};

struct Spies {
    // The spies connect when constructed, so signals emitted before that point are not counted.
    explicit Spies(AppState& s)
        : connected(&s, &AppState::connectedChanged),
          trusted(&s, &AppState::trustedChanged),
          buddy(&s, &AppState::remoteBuddyRunningChanged) {}
    int total() const { return int(connected.count() + trusted.count() + buddy.count()); }
    QSignalSpy connected, trusted, buddy;
};
}  // namespace

class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test slot, giving each one a fresh temporary directory. The program path
    // contains a space so quoting is exercised, and the autostart folder lives inside the
    // temporary directory.
    void init() {
        dir_.reset(new QTemporaryDir);
        entry_.reset(new AutostartEntry(QStringLiteral("/opt/pad lark/bin/padlark"), dir_->filePath("autostart")));
        env_.reset(new Environment(*entry_));
    }

    // The starting values match an empty environment, so two refreshes emit nothing. A changed
    // fact emits once and a repeated one emits none. The same remotes in another order still count
    // as a change.
    void refreshAssignsOnlyChanges() {
        AppState state(*env_);
        Spies spies(state);
        state.refresh();
        state.refresh();
        QCOMPARE(spies.total(), 0);  // nothing differs from the starting values

        env_->connected = {614, 788};
        env_->isTrusted = true;
        env_->running = {QStringLiteral("com.iospirit.RemoteBuddy")};
        state.refresh();
        QCOMPARE(spies.connected.count(), 1);
        QCOMPARE(spies.trusted.count(), 1);
        QCOMPARE(spies.buddy.count(), 1);
        QCOMPARE(state.connected(), QList<int>({614, 788}));
        QVERIFY(state.trusted());
        QVERIFY(state.remoteBuddyRunning());

        state.refresh();
        QCOMPARE(spies.total(), 3);  // the same facts again wake nobody

        env_->connected = {788, 614};  // the same remotes in another order
        state.refresh();
        QCOMPARE(spies.connected.count(), 2);
        QCOMPARE(state.connected(), QList<int>({788, 614}));

        env_->connected = {};
        env_->running = {QStringLiteral("com.iospirit.remotebuddy")};  // identifiers are exact
        state.refresh();
        QVERIFY(state.connected().isEmpty());
        QVERIFY(!state.remoteBuddyRunning());
    }

    // Only real transitions reach the engine. Starting enabled, true is ignored, false is sent
    // once, the second false is ignored and true is sent again, giving {false, true}.
    void enabledReachesTheEngineOnlyOnChange() {
        AppState state(*env_);
        QVERIFY(state.enabled());  // every launch starts enabled
        state.setEnabled(true);
        QVERIFY(env_->engineCalls.isEmpty());
        state.setEnabled(false);
        state.setEnabled(false);
        state.setEnabled(true);
        QCOMPARE(env_->engineCalls, QList<bool>({false, true}));
    }

    // Turning the item on writes a desktop entry with a quoted Exec line. A new AppState picks it
    // up at construction, and turning the item off deletes the file.
    void loginItemWrittenAndRemoved() {
        AppState state(*env_);
        QVERIFY(!state.launchAtLogin());
        state.setLaunchAtLogin(true);
        QVERIFY(state.launchAtLogin());
        QFile file(entry_->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/opt/pad lark/bin/padlark\"\n")));
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));

        // Another state reads the entry at creation.
        AppState again(*env_);
        QVERIFY(again.launchAtLogin());

        state.setLaunchAtLogin(false);
        QVERIFY(!state.launchAtLogin());
        QVERIFY(!QFile::exists(entry_->path()));
    }

    // The file exists, but Hidden=true means the entry does not count as enabled.
    void switchedOffEntryIsNotEnabled() {
        QDir().mkpath(dir_->filePath("autostart"));
        QFile file(entry_->path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=padlark\nHidden=true\n");
        file.close();
        QVERIFY(!entry_->isEnabled());
    }

    // A plain file stands where the folder must be created, so writing fails. The switch first
    // reports on, then logs exactly one line with a reason after the prefix, then reports off
    // again.
    void failedRegistrationLogsAndSnapsBack() {
        // A file where the autostart folder should be: the entry cannot be written.
        QFile blocker(dir_->filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList lines;
        setAppLogSink([&lines](const QString& line) { lines << line; });
        AppState state(*env_);
        QSignalSpy spy(&state, &AppState::launchAtLoginChanged);
        state.setLaunchAtLogin(true);
        // The sink is cleared before any check can fail, so later tests never write into the
        // captured local list.
        setAppLogSink(nullptr);
        QVERIFY(!state.launchAtLogin());
        QCOMPARE(spy.count(), 2);  // on, then back off
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QStringLiteral("launch at login: ")), qPrintable(lines[0]));
        QVERIFY(lines[0].size() > QStringLiteral("launch at login: ").size());
    }

    // quoteExec wraps the path in double quotes. Each $, ` or " gets two backslashes in front, so
    // the path /tmp/$x`y"z becomes "/tmp/\\$x\\`y\\"z". A % is doubled to %%.
    void execQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/padlark" << "\"/usr/bin/padlark\"";
        QTest::newRow("space") << "/opt/my apps/padlark" << "\"/opt/my apps/padlark\"";
        QTest::newRow("shell characters") << "/tmp/$x`y\"z" << "\"/tmp/\\\\$x\\\\`y\\\\\"z\"";
        QTest::newRow("percent") << "/tmp/100%/padlark" << "\"/tmp/100%%/padlark\"";
    }
    void execQuoting() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(AutostartEntry::quoteExec(program), exec);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AutostartEntry> entry_;
    std::unique_ptr<Environment> env_;
};

// These tests use no widgets, so a non-GUI application is enough.
QTEST_GUILESS_MAIN(AppStateTest)
#include "app_state_test.moc"
