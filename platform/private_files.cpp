#include "platform/private_files.h"

#include <sys/stat.h>

#include <cerrno>

namespace padlark::platform {

bool make_private_folder(const std::string& folder) {
    if (folder.empty()) return true;
    // Each level in turn, so that every folder this call makes is made 0700 (mkdir applies the
    // umask, hence the chmod after it).
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), kPrivateFolderMode) == 0) {
            if (::chmod(level.c_str(), kPrivateFolderMode) != 0) return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return (st.st_mode & 07777) == kPrivateFolderMode || ::chmod(folder.c_str(), kPrivateFolderMode) == 0;
}

bool make_private(int fd) { return ::fchmod(fd, kPrivateFileMode) == 0; }

}  // namespace padlark::platform
