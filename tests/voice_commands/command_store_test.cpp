// Runs with its own main: the store needs a QCoreApplication, and every test process gets a
// fresh, empty configuration directory so that the user's real preferences are never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "voice_commands/command_store.h"
#include "tests/voice_commands/print_custom_command.h"
#include "voice_commands/custom_commands_json.h"

namespace padlark::voice_commands {
namespace {

// The loading test stores idA in upper case and expects idA back, so loaded ids come out in lower
// case.
constexpr const char* idA = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr const char* idB = "123e4567-e89b-12d3-a456-426614174000";

// Same organisation, application, format and scope the store is expected to use, so both reach one
// file, quillmere/padlark.conf under the config location.
QSettings preferences() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "quillmere", "padlark");
}

class CommandStoreTest : public ::testing::Test {
protected:
    // Clearing and syncing before each test means no test sees keys an earlier one wrote.
    void SetUp() override {
        QSettings settings = preferences();
        settings.clear();
        settings.sync();
    }

    // Bypasses the store to plant malformed values or to mimic a change made elsewhere.
    static void storeRaw(const char* key, const QVariant& value) {
        QSettings settings = preferences();
        settings.setValue(key, value);
        settings.sync();
    }

    static QVariant raw(const char* key) { return preferences().value(key); }
};

// Both keys stay absent after construction, so the defaults come from code, not from values
// written on first start.
TEST_F(CommandStoreTest, FirstStartHasCommandsOnAndNoList) {
    CommandStore store;
    EXPECT_TRUE(store.enabled());
    EXPECT_TRUE(store.custom().empty());
    EXPECT_FALSE(preferences().contains(CommandStore::customKey));
    EXPECT_FALSE(preferences().contains(CommandStore::enabledKey));
}

// Only the write from setEnabled(false) creates the file; its path under XDG_CONFIG_HOME, set in
// main, shows the settings land in the temporary directory.
TEST_F(CommandStoreTest, PreferencesLiveInTheUsersConfigDirectory) {
    CommandStore store;
    store.setEnabled(false);
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/quillmere/padlark.conf";
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

// A fresh store reading false shows each write reaches settings at once; the raw write of true
// showing up in the same store shows enabled() rereads settings on each call.
TEST_F(CommandStoreTest, SwitchReadsAndWritesStraightThrough) {
    CommandStore store;
    QSignalSpy changed(&store, &CommandStore::enabledChanged);
    store.setEnabled(false);
    EXPECT_FALSE(store.enabled());
    EXPECT_FALSE(CommandStore().enabled());
    store.setEnabled(false);
    // Repeating the current value emits nothing, so one emission, carrying false, is counted.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toBool(), false);

    // Written behind the store's back: read at the next use.
    storeRaw(CommandStore::enabledKey, true);
    EXPECT_TRUE(store.enabled());
}

// Values that read as a boolean give it, as the strings false and 0 and the integer 0 do; others,
// such as maybe, the bytes or the string list, count as absent and give the default true.
TEST_F(CommandStoreTest, SwitchValuesThatAreNotBooleansCountAsAbsent) {
    CommandStore store;
    const std::vector<std::pair<QVariant, bool>> cases{
        {QVariant(QStringLiteral("false")), false}, {QVariant(QStringLiteral("0")), false},
        {QVariant(QStringLiteral("TRUE")), true},   {QVariant(QStringLiteral("maybe")), true},
        {QVariant(QByteArray("\x01\x02")), true},   {QVariant(0), false},
        {QVariant(QStringList{"a", "b"}), true},
    };
    for (const auto& [value, expected] : cases) {
        storeRaw(CommandStore::enabledKey, value);
        EXPECT_EQ(store.enabled(), expected) << value.toString().toStdString();
    }
}

// Keys come in mixed order and idA in upper case; construction loads both in stored order and
// rewrites the key as a QByteArray equal to encodeCustomCommands of the loaded list.
TEST_F(CommandStoreTest, LoadsAStoredListAndStoresItAgain) {
    storeRaw(CommandStore::customKey,
             QByteArray(R"([{"phrase":"Show Desktop!","action":"key:103","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},)"
                        R"({"action":"shell:open -a Mail","id":"123e4567-e89b-12d3-a456-426614174000","phrase":"open mail"}])"));
    CommandStore store;
    const std::vector<CustomCommand> expected{{idA, "Show Desktop!", "key:103"}, {idB, "open mail", "shell:open -a Mail"}};
    EXPECT_EQ(store.custom(), expected);

    const QVariant rewritten = raw(CommandStore::customKey);
    ASSERT_EQ(rewritten.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(rewritten.toByteArray(), encodeCustomCommands(expected));
}

// The planted values are a row without action, non-JSON text, raw bytes, a valid list held as a
// QString instead of bytes, and an integer; each loads empty and stays stored as it was.
TEST_F(CommandStoreTest, UnreadableStoredListLoadsEmptyAndIsKeptUntilTheNextChange) {
    const std::vector<QVariant> unreadable{
        QByteArray(R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":"a"}])"),  // no "action"
        QByteArray("not json at all"),
        QByteArray("\x00\xff", 2),
        QVariant(QStringLiteral(R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","phrase":"a","action":"b"}])")),
        QVariant(42),
    };
    for (const QVariant& stored : unreadable) {
        SCOPED_TRACE(stored.toString().toStdString());
        storeRaw(CommandStore::customKey, stored);
        CommandStore store;
        EXPECT_TRUE(store.custom().empty());
        EXPECT_EQ(raw(CommandStore::customKey), stored);

        // The change rewrites the list; the new row has no phrase yet, so nothing of it is kept.
        const std::string id = store.addCommand();
        const std::optional<std::vector<CustomCommand>> now =
            decodeCustomCommands(raw(CommandStore::customKey).toByteArray());
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->empty());
        store.setPhrase(id, "a");
        // New commands get the action desktop:overview and are stored once their phrase is not
        // empty.
        EXPECT_EQ(decodeCustomCommands(raw(CommandStore::customKey).toByteArray()),
                  (std::vector<CustomCommand>{{id, "a", "desktop:overview"}}));
    }
}

// Two adds, two phrase changes and one action change give five emissions; stored() falls back to
// an empty list, so an unreadable write shows as a mismatch.
TEST_F(CommandStoreTest, EveryEditIsStoredAtOnceAndNotified) {
    CommandStore store;
    QSignalSpy changed(&store, &CommandStore::customChanged);
    const auto stored = [] {
        return decodeCustomCommands(raw(CommandStore::customKey).toByteArray()).value_or(std::vector<CustomCommand>{});
    };

    const std::string first = store.addCommand();
    EXPECT_TRUE(isUuidText(first));
    const std::string second = store.addCommand();
    EXPECT_NE(first, second);
    store.setPhrase(first, "Show Desktop!");
    store.setAction(first, "key:103");
    store.setPhrase(second, "   ");
    EXPECT_EQ(changed.count(), 5);

    const std::vector<CustomCommand> expected{{first, "Show Desktop!", "key:103"}, {second, "   ", "desktop:overview"}};
    EXPECT_EQ(store.custom(), expected);
    // The blank one is on screen, never in the stored list.
    EXPECT_EQ(stored(), std::vector<CustomCommand>{expected[0]});
    // A fresh store loads only what was written, so the blank row still held by the first store is
    // missing here.
    EXPECT_EQ(CommandStore().custom(), std::vector<CustomCommand>{expected[0]});

    store.setPhrase(second, "   ");  // unchanged: stored again, nobody woken
    EXPECT_EQ(changed.count(), 5);

    store.setPhrase(second, "show the overview");
    store.removeCommand(first);
    const std::vector<CustomCommand> left{{second, "show the overview", "desktop:overview"}};
    EXPECT_EQ(store.custom(), left);
    EXPECT_EQ(stored(), store.custom());
    // Removing an unknown id leaves memory and the stored list equal.
    store.removeCommand("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(stored(), store.custom());
}

// Both rows sharing idA go, not only the first, and a fresh store loads the same result.
TEST_F(CommandStoreTest, RemovingTakesEveryCommandWithThatId) {
    CommandStore store;
    store.setCustom({{idA, "one", "key:1"}, {idB, "two", "key:2"}, {idA, "three", "key:3"}});
    store.removeCommand(idA);
    EXPECT_EQ(store.custom(), (std::vector<CustomCommand>{{idB, "two", "key:2"}}));
    EXPECT_EQ(CommandStore().custom(), store.custom());
}

// The new phrase stays in memory, but encodeCustomCommands refuses it, so the earlier stored value
// is left in place.
TEST_F(CommandStoreTest, AListThatCannotBeEncodedStaysInMemoryAndTheStoredOneIsKept) {
    CommandStore store;
    store.setCustom({{idA, "good", "key:1"}});
    const QVariant before = raw(CommandStore::customKey);
    store.setPhrase(idA, "caf\xff");
    EXPECT_EQ(store.custom().front().phrase, "caf\xff");
    EXPECT_EQ(raw(CommandStore::customKey), before);
}

// The last removal writes an empty JSON array instead of deleting the key.
TEST_F(CommandStoreTest, RemovingTheLastCommandStoresAnEmptyList) {
    CommandStore store;
    const std::string id = store.addCommand();
    store.removeCommand(id);
    EXPECT_EQ(raw(CommandStore::customKey).toByteArray(), QByteArray("[]"));
    EXPECT_TRUE(CommandStore().custom().empty());
}

TEST_F(CommandStoreTest, SharedIsOneInstance) {
    EXPECT_EQ(&CommandStore::shared(), &CommandStore::shared());
}

}  // namespace
}  // namespace padlark::voice_commands

int main(int argc, char** argv) {
    // Before the application object exists, so that Qt resolves the configuration directory
    // inside the temporary one.
    QTemporaryDir home;
    // Exits with status 1 before any test runs if the temporary directory cannot be made, so no
    // test touches the real home.
    if (!home.isValid()) return 1;
    const QByteArray config = QDir(home.path()).filePath("config").toUtf8();
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
