// Private folders and files keep their modes whatever the umask: folders made 0700 at every
// level made, the innermost one tightened when it existed already, and files set to 0600 even
// when an older one was readable by others.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/private_files.h"

namespace padlark::platform {
namespace {

unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(PrivateFiles, FoldersAndFilesArePrivateUnderAnyUmask) {
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        char tmpl[] = "/tmp/padlark-private-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        const std::string root = tmpl;
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        UmaskGuard guard(mask);

        // Two new levels under a folder that existed: both new ones 0700, the old one untouched.
        ASSERT_TRUE(make_private_folder(root + "/config/padlark"));
        EXPECT_EQ(mode_of(root), 0755u);
        EXPECT_EQ(mode_of(root + "/config"), 0700u);
        EXPECT_EQ(mode_of(root + "/config/padlark"), 0700u);

        // Padlark's own folder left open by an older version is closed again.
        ASSERT_EQ(::mkdir((root + "/old").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((root + "/old").c_str(), 0755), 0);
        ASSERT_TRUE(make_private_folder(root + "/old"));
        EXPECT_EQ(mode_of(root + "/old"), 0700u);

        // A file that is in the way is not a folder.
        { const int fd = ::open((root + "/file").c_str(), O_WRONLY | O_CREAT, 0644); ::close(fd); }
        EXPECT_FALSE(make_private_folder(root + "/file"));
        EXPECT_FALSE(make_private_folder(root + "/file/below"));

        // A file readable by others becomes the owner's alone.
        const std::string file = root + "/config/padlark/config";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchmod(fd, 0644), 0);
        EXPECT_TRUE(make_private(fd));
        ::close(fd);
        EXPECT_EQ(mode_of(file), 0600u);
        std::filesystem::remove_all(root);
    }
}

}  // namespace
}  // namespace padlark::platform
