// Per-remote voice settings: first start, upgrades from the older keys, stored data that is
// rejected or partly skipped, the forced source of remotes without their own microphone, and
// routing: unlocking remotes and opening or closing the helper connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/voice_controller_fixture.h"

namespace padlark::testing {
namespace {

using voice::PerRemoteVoiceSettings;
using voice::VoiceRemoteSettings;

VoiceRemoteSettings rec(bool enabled, const char* source, const char* locale, bool punctuation) {
    return VoiceRemoteSettings{enabled, source, locale, punctuation};
}

TEST_F(ControllerTest, LoadingAndUpgrading) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> stored;
        PerRemoteVoiceSettings expected;
        bool rewritten;
    };
    const VoiceRemoteSettings defaults;
    const QByteArray good =
        R"({"788":{"enabled":false,"source":"remote","locale":"en-GB","punctuation":false},)"
        R"("mini":{"enabled":true,"source":"mac","locale":"en-US","punctuation":true},)"
        R"("+621":{"enabled":true,"source":"mac","locale":"en-AU","punctuation":true}})";
    const QByteArray lacksPunctuation = R"({"788":{"enabled":true,"source":"mac","locale":"en-US"}})";
    const QByteArray wrongType = R"({"788":{"enabled":"yes","source":"mac","locale":"en-US","punctuation":true}})";
    const std::vector<Case> cases = {
        {"first start: the known remotes with the defaults", {},
         {{614, defaults}, {621, defaults}, {788, defaults}}, true},
        {"upgrade: an old remote source goes to the round-pad remote only",
         {{"voiceSource", QStringLiteral("remote")}, {"voiceLocale", QStringLiteral("en-IN")},
          {"voiceEnabled", false}, {"voicePunctuation", QStringLiteral("false")}},
         {{614, rec(false, "mac", "en-IN", false)}, {621, rec(false, "mac", "en-IN", false)},
          {788, rec(false, "remote", "en-IN", false)}},
         true},
        {"upgrade: a source other than exactly remote is the computer's",
         {{"voiceSource", QStringLiteral("Remote")}}, {{614, defaults}, {621, defaults}, {788, defaults}}, true},
        {"stored data: names that are not numbers are skipped, a sign is allowed",
         {{"voicePerRemote", good}, {"voiceSource", QStringLiteral("remote")}},
         {{788, rec(false, "remote", "en-GB", false)}, {621, rec(true, "mac", "en-AU", true)}}, false},
        {"a record without punctuation rejects the whole data",
         {{"voicePerRemote", lacksPunctuation}}, {{614, defaults}, {621, defaults}, {788, defaults}}, true},
        {"a member of the wrong type rejects the whole data",
         {{"voicePerRemote", wrongType}}, {{614, defaults}, {621, defaults}, {788, defaults}}, true},
        {"data that is not JSON", {{"voicePerRemote", QByteArray("{not json")}},
         {{614, defaults}, {621, defaults}, {788, defaults}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        prefs()->clear();
        {
            auto p = prefs();
            for (const auto& [key, value] : c.stored) p->setValue(QLatin1String(key), value);
        }
        const QVariant before = prefs()->value(QStringLiteral("voicePerRemote"));
        voice::VoiceController& vc = make();
        EXPECT_EQ(vc.perRemote(), c.expected);
        const QVariant after = prefs()->value(QStringLiteral("voicePerRemote"));
        if (c.rewritten) {
            ASSERT_TRUE(after.isValid());
            EXPECT_EQ(voice::decodePerRemote(after.toByteArray()), c.expected);
        } else {
            EXPECT_EQ(after, before);
        }
        // The older keys are never written or removed.
        for (const auto& [key, value] : c.stored)
            if (std::string(key) != "voicePerRemote") {
                EXPECT_EQ(prefs()->value(QLatin1String(key)), value);
            }
    }
}

TEST_F(ControllerTest, ProductIdNames) {
    const auto decode = [](const char* name) {
        const QByteArray data = QByteArray(R"({")") + name +
                                R"(":{"enabled":true,"source":"mac","locale":"en-US","punctuation":true}})";
        const auto out = voice::decodePerRemote(data);
        EXPECT_TRUE(out.has_value());
        return out && !out->empty() ? std::optional<int>(out->begin()->first) : std::nullopt;
    };
    EXPECT_EQ(decode("788"), 788);
    EXPECT_EQ(decode("+788"), 788);
    EXPECT_EQ(decode("-5"), -5);
    EXPECT_EQ(decode("0788"), 788);
    EXPECT_EQ(decode("+-788"), std::nullopt);
    EXPECT_EQ(decode(" 788"), std::nullopt);
    EXPECT_EQ(decode("788x"), std::nullopt);
    EXPECT_EQ(decode(""), std::nullopt);
    EXPECT_EQ(decode("99999999999"), std::nullopt);
}

TEST_F(ControllerTest, SettingsForAndUpdate) {
    storeSettings(621, rec(true, "remote", "en-GB", true));
    voice::VoiceController& vc = make();
    EXPECT_EQ(vc.settingsFor(621).source, "mac");  // no microphone of its own
    EXPECT_EQ(vc.perRemote().at(621).source, "remote");
    EXPECT_EQ(vc.settingsFor(789), VoiceRemoteSettings{});  // unknown: the defaults
    EXPECT_TRUE(voice::VoiceController::remoteMicPossible(789));
    EXPECT_FALSE(voice::VoiceController::remoteMicPossible(621));

    int changes = 0;
    QObject::connect(&vc, &voice::VoiceController::perRemoteChanged, [&] { ++changes; });
    vc.update(789, [](VoiceRemoteSettings& s) { s.source = "remote"; });
    EXPECT_EQ(vc.settingsFor(789).source, "remote");
    EXPECT_EQ(changes, 1);
    // Updating a remote without its own microphone stores "mac" whatever was stored before.
    vc.update(621, [](VoiceRemoteSettings& s) { s.locale = "en-AU"; });
    EXPECT_EQ(vc.perRemote().at(621), rec(true, "mac", "en-AU", true));

    // Saved at once: a new controller reads the same.
    const PerRemoteVoiceSettings saved = vc.perRemote();
    controller.reset();
    EXPECT_EQ(make().perRemote(), saved);
}

TEST_F(ControllerTest, RoutingFollowsTheConnectedRemotes) {
    ListeningSocket helperSocket(socketPath());
    storeSettings(788, rec(true, "remote", "en-US", true));
    voice::VoiceController& vc = make();

    // Connected remotes that do not want their own microphone open nothing.
    vc.remotesChanged({614, 621});
    EXPECT_TRUE(unlockCalls.empty());
    EXPECT_EQ(vc.sock(), -1);

    // The round-pad remote set to its own microphone: unlocked once, helper connected.
    unlockAnswers[788] = 0;  // its first unlock fails
    vc.remotesChanged({614, 788});
    EXPECT_EQ(unlockCalls, std::vector<int>{788});
    EXPECT_TRUE(vc.unlocked().empty());
    EXPECT_NE(vc.sock(), -1);
    EXPECT_TRUE(vc.connected());
    unlockAnswers[788] = 1;
    vc.remotesChanged({614, 788});
    EXPECT_EQ(unlockCalls, (std::vector<int>{788, 788}));
    EXPECT_EQ(vc.unlocked(), std::set<int>{788});
    vc.remotesChanged({614, 788});
    EXPECT_EQ(unlockCalls.size(), 2u);  // already unlocked

    // It disconnects: forgotten, connection closed; when it returns it is unlocked again.
    vc.remotesChanged({614});
    EXPECT_TRUE(vc.unlocked().empty());
    EXPECT_EQ(vc.sock(), -1);
    EXPECT_FALSE(vc.connected());
    vc.remotesChanged({788});
    EXPECT_EQ(unlockCalls.size(), 3u);
    EXPECT_TRUE(vc.connected());

    // Switching it back to the computer's microphone closes the connection at once.
    vc.update(788, [](VoiceRemoteSettings& s) { s.source = "mac"; });
    EXPECT_EQ(vc.sock(), -1);
    // A disabled remote does not want the helper either.
    vc.update(788, [](VoiceRemoteSettings& s) {
        s.source = "remote";
        s.enabled = false;
    });
    EXPECT_EQ(vc.sock(), -1);
}

TEST_F(ControllerTest, AFailedConnectionIsRetriedFiveSecondsLater) {
    storeSettings(788, rec(true, "remote", "en-US", true));
    voice::VoiceController& vc = make();
    vc.remotesChanged({788});
    EXPECT_EQ(vc.sock(), -1);  // nothing listens yet
    ListeningSocket helperSocket(socketPath());
    advance(4999);
    EXPECT_EQ(vc.sock(), -1);
    advance(1);
    EXPECT_NE(vc.sock(), -1);
    EXPECT_TRUE(vc.connected());
}

}  // namespace
}  // namespace padlark::testing
