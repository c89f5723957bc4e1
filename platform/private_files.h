// Files and folders that hold the user's own data: the settings, voice commands (which may be
// shell commands), the voice normalisation and speaker transform. Nobody else may read them,
// whatever umask Padlark was started with.
#pragma once

#include <string>

namespace padlark::platform {

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates folder and any missing folders above it, each made 0700. The innermost folder is set
// to 0700 even when it already existed (it is Padlark's own); folders above it that existed are
// left as they are. False with errno set when a folder cannot be made.
bool make_private_folder(const std::string& folder);

// Sets an open file to 0600 (a file written before may have been left readable by others).
bool make_private(int fd);

}  // namespace padlark::platform
