// Writing the configuration file: the debounce, the one-time backup and failing writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/config_file.h"
#include "settings/settings_store.h"
#include "tests/settings/qt_test_support.h"

namespace padlark::settings {
namespace {

using testing::ConfigDir;
using testing::LogCapture;

// Every failure line the store logs must begin with this prefix. The failure test also checks that
// text follows it, so that the line carries the reason and not just the prefix.
constexpr const char* kLogPrefix = "Padlark: couldn't save settings: ";

class Save : public ::testing::Test {
protected:
    Save() : store(dir.path()) { store.setReloadHandler([this] { ++reloads; }); }

    // Members are built in declaration order, so dir must stay above store. The constructor's
    // initializer reads dir.path() when it builds store, and with the two swapped it would call
    // into an object that is not yet built.
    ConfigDir dir;
    SettingsStore store;
    // Counts calls to the store's reload handler, so tests can tell a write that triggered a
    // reload from one that did not.
    int reloads = 0;
};

// Twenty edits 10 ms apart take about 200 ms, which is longer than the 150 ms wait. The file stays
// unwritten until the burst ends only if every edit restarts the timer.
TEST_F(Save, TwentyEditsWriteOnceAndReloadOnce) {
    QSignalSpy saved(&store, &SettingsStore::saved);
    for (int i = 0; i < 20; ++i) {
        store.setNum("tap_max_ms", 201 + i);
        // Every edit starts the 0.15 s wait again, however long the burst has lasted.
        EXPECT_TRUE(store.saveTimer().isActive());
        // Without a restart, the time left would fall by 10 ms per edit and reach 150 − 5 × 10 =
        // 100 by the sixth edit. Staying above 100 on all twenty edits shows the wait begins again
        // each time.
        EXPECT_GT(store.saveTimer().remainingTime(), 100) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(saved.count(), 0);
    // The store is built on a path whose file does not exist yet, so its absence here shows no
    // write ran during the burst.
    EXPECT_FALSE(QFile::exists(dir.path()));

    // After the one debounced write arrives, the 300 ms pause and the second event pass give a
    // stray second save or reload a chance to show up in the counts below.
    ASSERT_TRUE(saved.wait(5000));
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(store.saveTimer().isActive());
    // The last edit sets 201 + 19 = 220, so only the final value reaches the file.
    EXPECT_NE(dir.read().find("\ntap_max_ms = 220\n"), std::string::npos);
    EXPECT_EQ(dir.read(), store.configText());
}

// The store goes out of scope with its save still pending. After 200 ms, well past the 150 ms
// wait, and an event pass, neither the file nor a reload may appear.
TEST_F(Save, StoreDestroyedBeforeTheDebounceWritesNothing) {
    {
        SettingsStore doomed(dir.path());
        doomed.setReloadHandler([this] { ++reloads; });
        doomed.set("up", "key:a");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(dir.path()));
    EXPECT_EQ(reloads, 0);
}

TEST_F(Save, BackupIsMadeOnceFromTheFileBeforeTheFirstRewrite) {
    // No file yet: a save makes none.
    ASSERT_TRUE(store.save());
    // The first save finds no file to copy, so it makes no backup; the copy is taken only from an
    // existing file.
    EXPECT_FALSE(QFile::exists(dir.path("config.before-app")));

    const std::string handWritten = "# mine\n[614]\ntap_max_ms = 250\n";
    // load() picks up the hand-written file, so the following save is its first rewrite. The
    // backup must then hold the user's exact text, comment line included.
    dir.write(handWritten);
    store.load();
    ASSERT_TRUE(store.save());
    EXPECT_EQ(dir.read("config.before-app"), handWritten);
    EXPECT_EQ(dir.read(), store.configText());

    store.set("up", "key:b");
    ASSERT_TRUE(store.save());
    // A second rewrite leaves the backup as it was, so it keeps the user's original and not the
    // store's own earlier output.
    EXPECT_EQ(dir.read("config.before-app"), handWritten);
    // Three successful saves give three reloads, so even the first save, which had no file to back
    // up, calls the handler.
    EXPECT_EQ(reloads, 3);
}

TEST_F(Save, CreatesMissingDirectories) {
    QTemporaryDir home;
    // Every directory between the temporary home and the file is missing, and save() must create
    // each of them.
    SettingsStore deep(home.path() + "/a/b/.config/padlark/config");
    deep.setReloadHandler([] {});
    ASSERT_TRUE(deep.save());
    EXPECT_TRUE(QFile::exists(home.path() + "/a/b/.config/padlark/config"));
}

// Every file the store writes is the user's alone and every folder it makes is too, whatever the
// umask; a file left readable by an older version is closed when next written.
TEST_F(Save, FilesAndFoldersAreTheUsersAloneUnderAnyUmask) {
    // Returns the permission bits of a path. If stat fails it returns 0xFFFF, which can never
    // equal an expected mode, so a missing path fails the check.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
    };
    // Under umask 022 a plain create would give 0644 files and 0755 folders, while 077 is already
    // private. The store must end with 0600 and 0700 under either mask.
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        QTemporaryDir home;
        // The home is set to 0755 explicitly, so the last mode check shows the store leaves an
        // already existing parent as it found it.
        ASSERT_EQ(::chmod(home.path().toLocal8Bit().constData(), 0755), 0);
        const QString config = home.path() + "/.config/padlark/config";
        SettingsStore fresh(config);
        fresh.setReloadHandler([] {});
        ASSERT_TRUE(fresh.save());
        EXPECT_EQ(mode(config), 0600u);
        EXPECT_EQ(mode(home.path() + "/.config/padlark"), 0700u);
        EXPECT_EQ(mode(home.path() + "/.config"), 0700u);
        EXPECT_EQ(mode(home.path()), 0755u);  // not Padlark's to change

        // A hand-written file, readable by all: the copy kept of it and the file itself are
        // private once Padlark writes.
        ASSERT_EQ(::chmod(config.toLocal8Bit().constData(), 0644), 0);
        // This accepts both a backup that is removed and one that was never made. Either way none
        // is left, so the next save copies the file that is now 0644, and that fresh copy must
        // come out 0600.
        ASSERT_TRUE(QFile::remove(home.path() + "/.config/padlark/config.before-app") ||
                    !QFile::exists(home.path() + "/.config/padlark/config.before-app"));
        fresh.set("up", "key:b");
        ASSERT_TRUE(fresh.save());
        EXPECT_EQ(mode(config), 0600u);
        EXPECT_EQ(mode(home.path() + "/.config/padlark/config.before-app"), 0600u);
        ::umask(previous);
    }
}

// Two Padlark processes saving the same file at once: a reader only ever sees one whole file or
// the other, never a mix or a part, and the last save is what stays.
TEST(ConcurrentSaves, NeverATornFileAndTheLastWriterWins) {
    ConfigDir dir;
    const QString path = dir.path();
    // Each text is 2000 sections of about 45 bytes, roughly 90 KB. That is large enough that a
    // write done in pieces would likely be caught half-finished by the polling reader.
    auto text_of = [](char fill) {
        std::string t = "# written by process " + std::string(1, fill) + "\n";
        for (int i = 0; i < 2000; ++i) t += "[614 app=" + std::string(20, fill) + "]\nup = key:" + std::to_string(i) + "\n";
        return t;
    };
    const std::string a = text_of('a'), b = text_of('b');
    auto writer = [&](const std::string& text, int rounds) {
        // Each child calls writeConfigFile directly, with no store, and exits with status 1 on its
        // first failure, which the parent's status check catches. _exit skips the exit handlers
        // and static destructors it inherits from the test process.
        const pid_t pid = ::fork();
        if (pid == 0) {
            QString error;
            for (int i = 0; i < rounds; ++i)
                if (!writeConfigFile(path, text, &error)) ::_exit(1);
            ::_exit(0);
        }
        return pid;
    };
    const pid_t pa = writer(a, 150), pb = writer(b, 150);
    ASSERT_GT(pa, 0);
    ASSERT_GT(pb, 0);
    int reads = 0, torn = 0, status = 0;
    bool a_done = false, b_done = false;
    // Reads run until both children are reaped. An empty read, for example before the file first
    // exists, is skipped rather than counted as torn.
    while (!(a_done && b_done)) {
        const std::string seen = dir.read();
        if (!seen.empty()) {
            ++reads;
            if (seen != a && seen != b) ++torn;
        }
        // WNOHANG keeps the reaping from blocking, so reads go on while the other child is still
        // writing.
        if (!a_done && ::waitpid(pa, &status, WNOHANG) == pa) {
            a_done = true;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (!b_done && ::waitpid(pb, &status, WNOHANG) == pb) {
            b_done = true;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    // This proves the loop actually saw file contents at least once, so a torn count of zero means
    // something.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    // With both children finished, one more single write of a must be what remains on disk.
    const pid_t last = writer(a, 1);
    ASSERT_EQ(::waitpid(last, &status, 0), last);
    EXPECT_EQ(dir.read(), a);
    // No temporary files are left behind next to it.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_TRUE(name == QStringLiteral("config") || name == QStringLiteral("config.before-app")) << name.toStdString();
}

// Ways a write can fail that hold even for root, plus a read-only directory for other users.
TEST_F(Save, FailedWriteLogsKeepsEditsAndDoesNotReload) {
    struct Case {
        const char* name;
        // Returning false means this failure cannot be set up in the current environment, and the
        // case is skipped.
        std::function<bool(const ConfigDir&)> breakIt;  // false: not possible here
        std::function<void(const ConfigDir&)> repair;
    } cases[] = {
        {"directory is a file",
         [](const ConfigDir& d) {
             // The directory is replaced by a plain file of the same name, so nothing can be
             // created inside it.
             QDir(d.root() + "/.config/padlark").removeRecursively();
             QFile f(d.root() + "/.config/padlark");
             return f.open(QIODevice::WriteOnly);
         },
         [](const ConfigDir& d) { QFile::remove(d.root() + "/.config/padlark"); }},
        {"configuration path is a directory",
         [](const ConfigDir& d) { return QDir().mkpath(d.path()); },
         [](const ConfigDir& d) { QDir(d.path()).removeRecursively(); }},
        {"read-only directory",
         [](const ConfigDir& d) {
             // root ignores permission bits, so the write would succeed and the case is skipped.
             if (::geteuid() == 0) return false;  // root writes anyway
             return QFile::setPermissions(d.root() + "/.config/padlark", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [](const ConfigDir& d) {
             QFile::setPermissions(d.root() + "/.config/padlark",
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         }},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory and store, so a directory broken by one case cannot
        // affect the next.
        ConfigDir d;
        SettingsStore s(d.path());
        int count = 0;
        s.setReloadHandler([&] { ++count; });
        if (!c.breakIt(d)) {
            std::printf("skipped: %s\n", c.name);
            continue;
        }
        QSignalSpy failed(&s, &SettingsStore::saveFailed);
        LogCapture log;
        s.set("tap_max_ms", "321");
        // The debounced save fails and emits saveFailed. Together with the explicit save below,
        // that makes two failed attempts, and so exactly two log lines.
        ASSERT_TRUE(failed.wait(5000)) << c.name;
        EXPECT_FALSE(s.save()) << c.name;  // every attempt logs
        ASSERT_EQ(log.lines().size(), 2) << c.name;
        for (const QString& line : log.lines()) {
            EXPECT_TRUE(line.startsWith(kLogPrefix)) << c.name << ": " << line.toStdString();
            EXPECT_GT(line.size(), qsizetype(std::strlen(kLogPrefix))) << c.name;  // with the reason
        }
        // A failed write must not reload, and the edit must stay in memory even though it never
        // reached the disk.
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_EQ(s.value("tap_max_ms"), "321") << c.name;

        // Once the directory is usable again, the next edit saves everything.
        c.repair(d);
        QSignalSpy saved(&s, &SettingsStore::saved);
        // After the repair, one new edit's debounced save also writes the earlier edit that
        // failed. A fresh store reading the file then sees both values.
        s.set("up", "key:x");
        ASSERT_TRUE(saved.wait(5000)) << c.name;
        EXPECT_EQ(count, 1) << c.name;
        SettingsStore reread(d.path());
        EXPECT_EQ(reread.profiles().at(614).at("tap_max_ms"), "321") << c.name;
        EXPECT_EQ(reread.profiles().at(614).at("up"), "key:x") << c.name;
    }
}

TEST(SharedStore, FollowsTheHomeDirectory) {
    ConfigDir home;
    home.write("[614]\ntap_max_ms = 123\n");
    QByteArray previous = qgetenv("HOME");
    // The home is pointed at the test's own folder, so both the default path and the shared store
    // follow it. The old value is restored at the end.
    qputenv("HOME", home.root().toUtf8());
    EXPECT_EQ(defaultConfigPath(), home.path());
    SettingsStore& shared = SettingsStore::shared();
    // Two calls must return the same object.
    EXPECT_EQ(&shared, &SettingsStore::shared());
    EXPECT_EQ(shared.configPath(), home.path());
    EXPECT_EQ(shared.profiles().at(614).at("tap_max_ms"), "123");
    qputenv("HOME", previous);
}

}  // namespace
}  // namespace padlark::settings
