// Speech recognition as the voice controller sees it: a service that says whether recognition
// is allowed and makes recognisers for a locale; a recogniser that makes audio requests and runs
// recognition tasks on them; a task that reports partial and final transcripts.
//
//   auto recognizer = speech.create("en-US");
//   if (recognizer && recognizer->available()) {
//       auto request = recognizer->makeRequest();
//       request->options.partialResults = true;
//       request->options.contextualStrings = {"press enter", "new line"};
//       auto task = recognizer->recognize(*request, listener);   // a shared_ptr
//       request->append(pcm);        // main thread, as audio arrives
//       request->endAudio();         // the final result follows
//   }
//
// Threads: everything here is called on the main thread, and listeners are called on the main
// thread (a backend that works elsewhere posts its results to the main queue). A request must
// outlive the task that reads it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voice/stream/voice_stream_feed.h"

namespace padlark::voice {

// Numbered as the voice settings store them: 0 not determined, 1 denied, 2 restricted,
// 3 authorised.
enum class SpeechAuth { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

const char* describe(SpeechAuth status);

struct RequestOptions {
    bool partialResults = false;
    bool addsPunctuation = false;
    bool requiresOnDevice = false;
    // Phrases the user is likely to say; the recogniser should prefer them.
    std::vector<std::string> contextualStrings;
    // Spoken commands are on: a recogniser that can listen for the whole command language of
    // the voice parser (not just the contextual strings) should.
    bool commandGrammar = false;
};

// The audio of one utterance. append may be given any sample rate; the backend converts.
class RecognitionRequest : public AudioRequest {
public:
    RequestOptions options;  // read when the task starts
    // No more audio: the task finishes with a final result (or an error).
    virtual void endAudio() = 0;
};

struct RecognitionUpdate {
    bool hasResult = false;
    std::string text;    // best transcription (when hasResult)
    bool final = false;  // the last result of the task
    std::string error;   // when !hasResult: what went wrong ("cancelled", ...)
    // A final result of a recogniser that weighed the command language itself and found no
    // command it is sure of: `text` is typed as words, never read as a command.
    bool wordsOnly = false;
    // A command the recogniser heard but is not sure of (final results only; "" when none): it
    // is not in `text` and runs nothing; the user is shown it so they can say it again.
    std::string unsure;
};

class RecognitionListener {
public:
    virtual ~RecognitionListener() = default;
    // Main thread. A cancelled task reports one error and no more results.
    virtual void onRecognition(const RecognitionUpdate& update) = 0;
};

class RecognitionTask {
public:
    // Destroying a task cancels it.
    virtual ~RecognitionTask() = default;
    // Stops recognising; the listener gets an error afterwards (posted, never from inside this
    // call) unless the task had already finished.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual bool available() = 0;
    virtual bool supportsOnDeviceRecognition() = 0;
    virtual std::unique_ptr<RecognitionRequest> makeRequest() = 0;
    // The task keeps the listener until its last report.
    virtual std::unique_ptr<RecognitionTask> recognize(RecognitionRequest& request,
                                                       std::shared_ptr<RecognitionListener> listener) = 0;
};

class SpeechService {
public:
    virtual ~SpeechService() = default;
    virtual SpeechAuth authorizationStatus() = 0;
    // Asks for access; the answer arrives on the main thread.
    virtual void requestAuthorization(std::function<void(SpeechAuth)> answer) = 0;
    // A recogniser for a locale identifier such as "en-US", or nothing when there is none.
    virtual std::unique_ptr<SpeechRecognizer> create(const std::string& locale) = 0;
};

}  // namespace padlark::voice
