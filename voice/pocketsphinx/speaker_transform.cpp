#include "voice/pocketsphinx/speaker_transform.h"

#include <pocketsphinx.h>

#include <sphinxbase/feat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace padlark::voice {

namespace {

// Whether the transform's text has the shape the decoder's features have: the decoder trusts it
// and would read outside its arrays otherwise. Per class and stream: the length, a square
// matrix, a shift and a variance scale of that length.
bool fits(const std::string& path, ps_decoder_t* ps) {
    feat_t* feat = ps_get_feat(ps);
    if (!feat) return false;
    std::ifstream in(path);
    long classes = 0, streams = 0;
    if (!(in >> classes >> streams) || classes < 1 || classes > 256 || streams != feat_dimension1(feat)) return false;
    for (long c = 0; c < classes; ++c) {
        for (long s = 0; s < streams; ++s) {
            long length = 0;
            if (!(in >> length) || length != feat_dimension2(feat, s)) return false;
            for (long i = 0; i < length * length + 2 * length; ++i) {
                double v = 0;
                if (!(in >> v) || !std::isfinite(v)) return false;
            }
        }
    }
    return true;
}

}  // namespace

SpeakerTransformState applySpeakerTransform(const std::vector<ps_decoder_t*>& decoders, const std::string& path,
                                            std::string* error) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return SpeakerTransformState::none;
    for (ps_decoder_t* ps : decoders) {
        if (!fits(path, ps)) {
            if (error) *error = "the voice training in " + path + " is unreadable or does not fit the speech model; "
                                "speech is recognised without it";
            return SpeakerTransformState::failed;
        }
    }
    // Read once per decoder: each one owns the transform it is given.
    std::vector<ps_mllr_t*> transforms;
    for (std::size_t i = 0; i < decoders.size(); ++i) {
        ps_mllr_t* mllr = ps_mllr_read(path.c_str());
        if (!mllr) {
            for (ps_mllr_t* m : transforms) ps_mllr_free(m);
            if (error) *error = "the voice training in " + path + " is unreadable; speech is recognised without it";
            return SpeakerTransformState::failed;
        }
        transforms.push_back(mllr);
    }
    for (std::size_t i = 0; i < decoders.size(); ++i) {
        if (!ps_update_mllr(decoders[i], transforms[i])) {
            if (error) *error = "the voice training in " + path + " does not fit the speech model; it is not used";
            return SpeakerTransformState::failed;
        }
    }
    return SpeakerTransformState::applied;
}

}  // namespace padlark::voice
