// The configuration file on disk: reading it whole and replacing it atomically.
#pragma once

#include <QString>
#include <string>

namespace padlark::settings {

// ~/.config/padlark/config under the current home directory.
QString defaultConfigPath();

// The file's bytes, or empty when it is missing or cannot be read. The bytes are not decoded:
// a hand-edited file that is not valid UTF-8 keeps every setting it holds.
std::string readConfigFile(const QString& path);

// Writes text to path through a temporary file and a rename, so a reader never sees half a
// file. First creates the directory and, once, the backup "config.before-app" of the file as it
// was before the application first rewrote it. Returns false with the reason in *error.
bool writeConfigFile(const QString& path, const std::string& text, QString* error);

}  // namespace padlark::settings
