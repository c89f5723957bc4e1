// Applying the user's speaker transform (see speaker_training.h) to freshly loaded decoders.
#pragma once

#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;

namespace padlark::voice {

enum class SpeakerTransformState { none, applied, failed };

// Applies the transform at path to every decoder, all or none of them: none when there is no
// file, failed (with the reason) when it cannot be read or applied; the decoders then keep the
// model as it was loaded.
SpeakerTransformState applySpeakerTransform(const std::vector<ps_decoder_t*>& decoders, const std::string& path,
                                            std::string* error);

}  // namespace padlark::voice
