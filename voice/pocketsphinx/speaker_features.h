// Cepstral feature files of recordings, made by the decoder's own front end with the acoustic
// model's feature parameters (feat.params), so that training sees what decoding sees.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct fe_s;
struct cmd_ln_s;

namespace padlark::voice {

// The "-name value" pairs of a model's feat.params ("-cmn" -> "batch"); empty when it is missing.
std::map<std::string, std::string> featureParameters(const std::string& acousticFolder);

class FeatureWriter {
public:
    explicit FeatureWriter(const std::string& acousticFolder);
    ~FeatureWriter();
    FeatureWriter(const FeatureWriter&) = delete;
    FeatureWriter& operator=(const FeatureWriter&) = delete;

    // "" when the front end is ready, else why not.
    const std::string& error() const { return error_; }
    // Writes the cepstra of 16 kHz mono audio to path in the training tools' feature file
    // format; the number of frames, or -1 with the reason.
    int write(const std::vector<std::int16_t>& audio, const std::string& path, std::string* error);

private:
    cmd_ln_s* config_ = nullptr;
    fe_s* fe_ = nullptr;
    std::string error_;
};

}  // namespace padlark::voice
