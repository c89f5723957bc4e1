// Speech that reaches the recogniser the ways a user's does is recognised as the same speech
// from a file: through the computer's microphone (a PulseAudio source at 44.1 or 48 kHz recorded
// by Padlark's microphone code, converted by the recogniser's low-pass resampler) and through
// the remote's Opus stream (the helper's frame stream, the application's reader and decoder).
// Each way gets a recogniser of its own and it is that recogniser's first utterance: the voice
// normalisation carries over between utterances, and from the second utterance on the decoders'
// dither (one generator the dictation and grammar decoders draw from in turn) depends on the
// pieces the audio arrived in, so a later utterance can read differently from a file and from a
// real-time source.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/voice_e2e/capture_paths.h"
#include "tests/voice_e2e/speech_fixture.h"
#include "voice/pocketsphinx/pocketsphinx_recognizer.h"
#include "voice_commands/voice_words.h"

namespace padlark::testing {
namespace {

struct Heard {
    tools::ListenOutcome outcome;
    voice::RecognitionStats stats;
};

voice::RequestOptions commandOptions() {
    voice::RequestOptions options;
    options.commandGrammar = true;
    for (std::string_view h : voice_commands::voiceHints()) options.contextualStrings.emplace_back(h);
    return options;
}

// A fresh recogniser hears the audio through `hear`.
template <typename Hear>
Heard freshly(Hear hear) {
    tools::WaitingQueue queue;
    voice::PocketsphinxSpeechService speech(queue);
    auto recognizer = speech.create("en-US");
    if (!recognizer) return {};
    Heard h;
    h.outcome = hear(*recognizer, queue);
    h.stats = speech.lastStats();
    return h;
}

TEST(CapturePaths, SpeechIsHeardAsFromAFile) {
    const voice::RequestOptions options = commandOptions();

    const struct {
        const char* said;
        const char* voice;
        int micRate;
    } cases[] = {
        {"press enter", "en-us+klatt", 48000},
        {"scratch that", "en-us+klatt", 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.said << " in " << c.voice << ", microphone at " << c.micRate << " Hz");
        std::vector<float> pcm;
        std::string error;
        ASSERT_TRUE(speak(c.said, c.voice, &pcm, &error)) << error;

        // The microphone: what the source plays, handed over as a file, against the same audio
        // recorded from the source as it plays in real time, in whatever pieces the server
        // delivers. The recogniser hears the very same samples either way, so everything it
        // measures is the same, to the last bit.
        MicrophonePath mic;
        ASSERT_TRUE(mic.start(c.micRate, &error)) << error;
        const std::vector<float> played = mic.played(pcm);
        const Heard file = freshly([&](voice::SpeechRecognizer& r, tools::WaitingQueue& q) {
            return tools::listenTo(r, q, played, c.micRate, options);
        });
        ASSERT_TRUE(file.outcome.finished) << file.outcome.error;
        EXPECT_EQ(file.outcome.text, c.said);
        const Heard recorded = freshly([&](voice::SpeechRecognizer& r, tools::WaitingQueue& q) {
            return mic.listen(r, q, pcm, options);
        });
        EXPECT_TRUE(recorded.outcome.finished) << recorded.outcome.error;
        EXPECT_EQ(recorded.outcome.text, file.outcome.text);
        EXPECT_EQ(recorded.stats.audioSeconds, file.stats.audioSeconds);
        EXPECT_EQ(recorded.stats.dictation, file.stats.dictation);
        EXPECT_EQ(recorded.stats.hint, file.stats.hint);
        EXPECT_EQ(recorded.stats.commandFit, file.stats.commandFit);
        EXPECT_EQ(recorded.stats.commandMargin, file.stats.commandMargin);
        EXPECT_EQ(mic.droppedBuffers(), 0);

        // The remote: the codec changes the audio, not what is understood.
        std::vector<float> decoded;
        ASSERT_TRUE(throughRemote(pcm, &decoded, &error)) << error;
        // 20 ms packets, the last one padded with silence: nothing lost.
        EXPECT_GE(decoded.size(), pcm.size());
        EXPECT_LT(decoded.size(), pcm.size() + 320);
        const Heard fromFile = freshly([&](voice::SpeechRecognizer& r, tools::WaitingQueue& q) {
            return tools::listenTo(r, q, pcm, 16000, options);
        });
        EXPECT_EQ(fromFile.outcome.text, c.said);
        const Heard remote = freshly([&](voice::SpeechRecognizer& r, tools::WaitingQueue& q) {
            return tools::listenTo(r, q, decoded, 16000, options);
        });
        EXPECT_TRUE(remote.outcome.finished) << remote.outcome.error;
        EXPECT_EQ(remote.outcome.text, fromFile.outcome.text);
    }
}

}  // namespace
}  // namespace padlark::testing
