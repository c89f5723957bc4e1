// Installing the GNOME Shell extension for the user, against a fake Shell on a private bus
// (on a thread of its own, as the real Shell is another process): the right files for the
// Shell's version land in the user's extension folder, replacing an earlier copy whole; the
// extension is switched on, live or at the next login; failures say what went wrong.
#include "platform/desktop_shell/gnome_extension.h"

#include <cstdlib>
#include <utility>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/desktop_shell/fake_shells.h"
#include "tests/desktop_shell/shell_test_support.h"

namespace padlark::testing {
namespace {

using platform::desktop_shell::GnomeExtension;
using platform::desktop_shell::with_extension_enabled;
using Outcome = GnomeExtension::Outcome;

// A missing shipped file gives an empty array, while read gives "(missing)", so two missing files
// never compare equal.
QByteArray shipped(const char* name) {
    QFile file(QStringLiteral("packaging/gnome-shell/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class GnomeExtensionTest : public BusTest {
protected:
    // data_home_ is a folder under the temporary home that does not exist yet; the installer has
    // to create it.
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(home_.isValid());
        data_home_ = home_.filePath(QStringLiteral("share"));
    }
    void TearDown() override {
        // The Shell is deleted on its own thread before the bus is taken down.
        stop_shell();
        BusTest::TearDown();
    }
    // The Shell answers on its own thread: the installer waits for its answers.
    void start_shell(const QString& version, bool loads_live) {
        // The fake is moved to thread_ before that thread starts, so calls to its exported objects
        // are handled there while the installer blocks on this thread.
        shell_ = new FakeGnomeShell(bus_->address(), version);
        shell_->loads_live = loads_live;
        shell_->moveToThread(&thread_);
        thread_.start();
    }
    void stop_shell() {
        if (!shell_) return;
        // The fake must be deleted on the thread it lives on. The blocking call returns only once
        // that is done, and only then is the thread stopped, so the next start_shell can start the
        // same QThread again.
        QMetaObject::invokeMethod(shell_, [s = shell_] { delete s; }, Qt::BlockingQueuedConnection);
        shell_ = nullptr;
        thread_.quit();
        thread_.wait();
    }
    // Hidden entries are listed too, so a staging folder left behind by the installer would show
    // up here.
    QStringList leftovers() const {
        return QDir(data_home_ + QStringLiteral("/gnome-shell/extensions"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir home_;
    QString data_home_;
    QThread thread_;
    FakeGnomeShell* shell_ = nullptr;
};

TEST_F(GnomeExtensionTest, TheFilesForTheShellsVersionAreInstalledAndSwitchedOn) {
    struct Case {
        const char* version;
        const char* script;  // which shipped file becomes extension.js
    };
    // Versions below 45 get the 43 form of the script, while 45 and above and an empty version get
    // extension.js.
    const Case cases[] = {
        {"46.2", "extension.js"},
        {"45.0", "extension.js"},
        {"44.5", "extension-43.js"},
        {"43.9", "extension-43.js"},
        {"", "extension.js"},  // a Shell that does not say: today's form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        start_shell(QString::fromLatin1(c.version), true);
        const GnomeExtension extension(client_, data_home_);
        // The data folder is removed at the end of each case, so every case starts without an
        // installed copy.
        EXPECT_FALSE(extension.installed());
        const GnomeExtension::Result result = extension.install();
        EXPECT_EQ(result.outcome, Outcome::Running) << result.message.toStdString();
        EXPECT_TRUE(extension.installed());
        EXPECT_EQ(extension.directory(),
                  data_home_ + QStringLiteral("/gnome-shell/extensions/focused-app@quillmere.padlark"));
        EXPECT_EQ(read(extension.directory() + QStringLiteral("/extension.js")), shipped(c.script));
        EXPECT_EQ(read(extension.directory() + QStringLiteral("/metadata.json")), shipped("metadata.json"));
        // Exactly these two files, with nothing else copied from the shipped folder.
        EXPECT_EQ(QDir(extension.directory()).entryList(QDir::Files), (QStringList{"extension.js", "metadata.json"}));
        EXPECT_EQ(leftovers(), QStringList{QLatin1String(GnomeExtension::kUuid)});
        // A fresh Shell per case keeps calls from earlier cases out of enable_calls, so this
        // checks one EnableExtension call per install.
        EXPECT_EQ(shell_->enable_calls, QStringList{QLatin1String(GnomeExtension::kUuid)});
        stop_shell();
        QDir(data_home_).removeRecursively();
    }
}

TEST_F(GnomeExtensionTest, AnEarlierCopyIsReplacedWhole) {
    start_shell(QStringLiteral("47.1"), true);
    const GnomeExtension extension(client_, data_home_);
    ASSERT_TRUE(QDir().mkpath(extension.directory()));
    // A copy made before the install, with one extra file; after install none of the old contents
    // may remain.
    for (const char* name : {"extension.js", "metadata.json", "stale.js"}) {
        QFile old(extension.directory() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EXPECT_EQ(extension.install().outcome, Outcome::Running);
    EXPECT_EQ(read(extension.directory() + QStringLiteral("/extension.js")), shipped("extension.js"));
    EXPECT_FALSE(QFile::exists(extension.directory() + QStringLiteral("/stale.js")));
    EXPECT_EQ(leftovers(), QStringList{QLatin1String(GnomeExtension::kUuid)}) << "no staging folder is left behind";
}

TEST_F(GnomeExtensionTest, WhenTheShellCannotLoadItLiveItIsEnabledForTheNextLogin) {
    // A settings schema of the Shell's key, kept in a file of this test's own.
    const QString schemas = home_.filePath(QStringLiteral("schemas"));
    ASSERT_TRUE(QDir().mkpath(schemas));
    QFile schema(schemas + QStringLiteral("/org.gnome.shell.gschema.xml"));
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
    // The default already holds one other extension, so the result shows the uuid appended to the
    // list rather than replacing it.
    schema.write(R"(<schemalist><schema id="org.gnome.shell" path="/org/gnome/shell/">
      <key name="enabled-extensions" type="as"><default>['ding@rastersoft.com']</default></key>
    </schema></schemalist>)");
    schema.close();
    if (QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas}) != 0)
        GTEST_SKIP() << "glib-compile-schemas is not installed";
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas));
    // The keyfile backend stores settings under XDG_CONFIG_HOME, which points into the temporary
    // home, so the test's writes land there.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
    // GSETTINGS_SCHEMA_DIR adds to the schemas in the data folders: keep the machine's own
    // (a GNOME Shell installed here has the real key) out of it.
    const QByteArray data_dirs = qgetenv("XDG_DATA_DIRS"), data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home_.filePath(QStringLiteral("no-system-data"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("no-user-data"))));

    // With loads_live false, EnableExtension answers false, and the installer falls back to
    // writing enabled-extensions.
    start_shell(QStringLiteral("46.0"), false);
    const GnomeExtension extension(client_, data_home_);
    GnomeExtension::Result result = extension.install();
    EXPECT_EQ(result.outcome, Outcome::AfterLogin);
    EXPECT_NE(result.message.indexOf(QStringLiteral("log out and back in")), -1) << result.message.toStdString();
    EXPECT_TRUE(extension.installed());
    QProcess get;
    // gsettings inherits this process's environment, so it reads the same schema and keyfile the
    // installer wrote.
    get.start(QStringLiteral("gsettings"), {"get", "org.gnome.shell", "enabled-extensions"});
    ASSERT_TRUE(get.waitForFinished(5000));
    EXPECT_EQ(get.readAllStandardOutput().trimmed(), "['ding@rastersoft.com', 'focused-app@quillmere.padlark']");

    // Without the Shell's settings the user is told to come back after logging in.
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(home_.filePath(QStringLiteral("nowhere"))));
    // The schema folder now points nowhere, and the data folders were already emptied, so no
    // org.gnome.shell schema can be found and the fallback has nothing to write.
    result = extension.install();
    EXPECT_EQ(result.outcome, Outcome::AfterLogin);
    EXPECT_NE(result.message.indexOf(QStringLiteral("press Install… again")), -1) << result.message.toStdString();
    for (const char* name : {"GSETTINGS_SCHEMA_DIR", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"}) qunsetenv(name);
    // Variables that were unset before the test are unset again, not set to empty values.
    for (const auto& [name, value] : {std::pair{"XDG_DATA_DIRS", data_dirs}, std::pair{"XDG_DATA_HOME", data_home}})
        if (value.isEmpty()) qunsetenv(name);
        else qputenv(name, value);
}

TEST_F(GnomeExtensionTest, AFolderThatCannotBeWrittenFailsWithAMessageAndNothingIsEnabled) {
    start_shell(QStringLiteral("46.0"), true);
    // A file at data_home_ makes every folder below it impossible to create.
    QFile blocker(data_home_);  // a file where the data folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const GnomeExtension extension(client_, data_home_);
    const GnomeExtension::Result result = extension.install();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_NE(result.message.indexOf(data_home_), -1) << result.message.toStdString();
    // A failed copy means the Shell is never asked to enable the extension.
    EXPECT_TRUE(shell_->enable_calls.isEmpty());
}

// with_extension_enabled works on the text that gsettings get prints: a typed empty array, plain
// lists, and a list that already holds the uuid. Empty text and text that is not a list both give
// an empty result.
TEST(EnabledExtensionsValue, TheUuidIsAddedOnceAndUnknownTextIsLeftAlone) {
    const QString uuid = QStringLiteral("focused-app@quillmere.padlark");
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"@as []\n", "['focused-app@quillmere.padlark']"},
        {"[]", "['focused-app@quillmere.padlark']"},
        {"['a@b']\n", "['a@b', 'focused-app@quillmere.padlark']"},
        {"['a@b', 'focused-app@quillmere.padlark']", "['a@b', 'focused-app@quillmere.padlark']"},
        {"", ""},
        {"No such schema “org.gnome.shell”", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_extension_enabled(QString::fromUtf8(c.value), uuid).toStdString(), c.expected) << c.value;
}

}  // namespace
}  // namespace padlark::testing
