// The "with training" side of the evaluation: the recogniser adapted to one voice by reading the
// training prompts in that voice, as a user would on the Voice page.
#pragma once

#include <filesystem>
#include <string>

namespace padlark::bench {

// Points the recogniser's user data at `folder` (created if needed), so that the speaker
// transform it finds there, or its absence, is the evaluation's own and never the user's.
void useDataFolder(const std::filesystem::path& folder);

// Speaks every training prompt in voice with espeak-ng and trains the recogniser on them; the
// transform is stored in the current data folder. False with the reason.
bool trainOnVoice(const std::string& voice, std::string* error);

}  // namespace padlark::bench
