#include "voice/controller/recognizer.h"

namespace padlark::voice {

// Gives each speech recognition access status a short word for messages and logs, and "unknown"
// for any other value.
const char* describe(SpeechAuth status) {
    switch (status) {
    case SpeechAuth::notDetermined: return "not determined";
    case SpeechAuth::denied: return "denied";
    case SpeechAuth::restricted: return "restricted";
    case SpeechAuth::authorized: return "authorised";
    }
    return "unknown";
}

}  // namespace padlark::voice
