/*
 * Turns 16-bit recordings into cepstral feature files with the sphinxbase front end, configured
 * from the acoustic model's feat.params. The constructor builds the configuration and the front
 * end once and records why when either step fails. write then feeds one recording through as a
 * single utterance and stores the frames, with a count in front, through writeFileAtomically.
 * featureParameters reads the same feat.params as a plain key/value map.
 */
#include "voice/pocketsphinx/speaker_features.h"

#include <pocketsphinx.h>
#include <sphinxbase/fe.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "voice/pocketsphinx/speaker_model_files.h"

namespace padlark::voice {

std::map<std::string, std::string> featureParameters(const std::string& acousticFolder) {
    std::map<std::string, std::string> params;
    std::ifstream in(acousticFolder + "/feat.params");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, value;
        // Only lines whose first two words form "-name value" count; other lines are skipped, a
        // repeated key keeps its last value, and a missing file gives an empty map.
        if (words >> key >> value && key.size() > 1 && key[0] == '-') params[key] = value;
    }
    return params;
}

FeatureWriter::FeatureWriter(const std::string& acousticFolder) {
    // As the decoder hears: dithered (digital silence upsets the logarithms), nothing removed.
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-dither", "yes", "-seed", "1", "-remove_noise", "no",
                          "-remove_silence", "no", "-logfn", "/dev/null", nullptr);
    const std::string params = acousticFolder + "/feat.params";
    if (config_ && std::filesystem::exists(params)) {
        // Settings in feat.params override the defaults above; without the file the defaults
        // stand.
        if (!cmd_ln_parse_file_r(config_, ps_args(), params.c_str(), FALSE)) {
            config_ = nullptr;  // freed by the failed parse
            error_ = "cannot read " + params;
            return;
        }
    }
    if (config_) fe_ = fe_init_auto_r(config_);
    if (!fe_) error_ = "cannot set up the speech front end for " + acousticFolder;
}

FeatureWriter::~FeatureWriter() {
    if (fe_) fe_free(fe_);
    if (config_) cmd_ln_free_r(config_);
}

int FeatureWriter::write(const std::vector<std::int16_t>& audio, const std::string& path, std::string* error) {
    if (!fe_) {
        if (error) *error = error_;
        return -1;
    }
    const int ncep = fe_get_output_size(fe_);
    int frameShift = 0, frameSize = 0;
    fe_get_input_size(fe_, &frameShift, &frameSize);
    std::vector<float> cepstra;
    std::vector<mfcc_t> frame(static_cast<std::size_t>(ncep));
    std::vector<mfcc_t*> rows;
    // One row per frame shift plus two spare; for example, 16000 samples with a shift of 160 give
    // 102 rows.
    const std::size_t capacity = audio.size() / static_cast<std::size_t>(frameShift > 0 ? frameShift : 1) + 2;
    std::vector<mfcc_t> block(capacity * static_cast<std::size_t>(ncep));
    for (std::size_t i = 0; i < capacity; ++i) rows.push_back(block.data() + i * static_cast<std::size_t>(ncep));

    fe_start_stream(fe_);
    fe_start_utt(fe_);
    const std::int16_t* samples = audio.data();
    std::size_t left = audio.size();
    auto nframes = static_cast<int32>(capacity);
    // The whole recording goes in one call; nframes enters as the row capacity and returns as the
    // number of frames produced.
    if (fe_process_frames(fe_, &samples, &left, rows.data(), &nframes, nullptr) < 0) {
        if (error) *error = "the speech front end failed on " + path;
        return -1;
    }
    cepstra.assign(block.begin(), block.begin() + nframes * ncep);
    int32 last = 0;
    // Ending the utterance may yield one last frame from leftover samples, which is kept only when
    // `last` is positive.
    fe_end_utt(fe_, frame.data(), &last);
    if (last > 0) cepstra.insert(cepstra.end(), frame.begin(), frame.end());

    std::string bytes;
    const auto count = static_cast<std::int32_t>(cepstra.size());
    // Layout: an int32 count of floats (not frames) in this machine's byte order, then the floats.
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
    bytes.append(reinterpret_cast<const char*>(cepstra.data()), cepstra.size() * sizeof(float));
    if (!writeFileAtomically(path, bytes, error)) return -1;
    // Frames are floats divided by ncep; for example, 1300 floats with 13 cepstra each are 100
    // frames.
    return static_cast<int>(cepstra.size()) / ncep;
}

}  // namespace padlark::voice
