#include "voice/controller/microphone.h"

namespace padlark::voice {

// Gives each microphone access status a short word for messages and logs, and "unknown" for any
// other value.
const char* describe(MicAuth status) {
    switch (status) {
    case MicAuth::notDetermined: return "not determined";
    case MicAuth::restricted: return "restricted";
    case MicAuth::denied: return "denied";
    case MicAuth::authorized: return "authorised";
    }
    return "unknown";
}

}  // namespace padlark::voice
