// Text handling under the voice command parser: the recogniser-error fixes, splitting at
// spaces, and the normal form in which spoken words and command phrases are compared.
// UTF-8 in and out; Unicode-aware.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace padlark::voice_commands {

// Corrects two recurring recognition errors around "press", case-insensitively:
//   a final "presenter" / "pressenter" / "prezenter" (with trailing . ! ? , and white space)
//   becomes "press enter";
//   "pressed" / "presses" / "prez" / "pres" right before a key or modifier name becomes "press".
std::string fixMishearings(std::string_view text);

// The pieces of `text` between U+0020 spaces, empty pieces dropped. Views into `text`.
std::vector<std::string_view> splitAtSpaces(std::string_view text);

// Lower-cased, with every leading and trailing character that is not a letter, mark or number
// removed: "Enter." -> "enter", "don't" stays, "-" -> "".
std::string normaliseWord(std::string_view word);

// A command phrase as the words it must match: lower-cased, split at spaces, each piece
// normalised as a word. Pieces that normalise to nothing are kept as empty strings.
std::vector<std::string> normalisePhrase(std::string_view phrase);

}  // namespace padlark::voice_commands
