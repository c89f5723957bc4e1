// padlark-config: shows how Padlark reads a configuration file.
#include <QCoreApplication>
#include <QString>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine_readout.h"
#include "settings/config_format.h"
#include "settings/settings_store.h"
#include "tools/padlark-config/tables.h"

namespace {

// Printed to standard output for --help and after every usage error on standard error.
constexpr const char* kUsage =
    "usage: padlark-config COMMAND FILE\n"
    "\n"
    "Shows how Padlark reads the configuration file FILE.\n"
    "\n"
    "commands:\n"
    "  engine FILE   the remote engine's tables after reading FILE: a [pid] block per profile with\n"
    "                every field (absent actions as \"(absent)\"), then each per-app rule as\n"
    "                [pid app=BUNDLE] with the slots it sets; the engine's own warnings go to\n"
    "                standard error\n"
    "  app FILE      what the application's reader takes from FILE: per product id the profile's\n"
    "                key = value pairs, then its per-app rules\n"
    "  normalize FILE\n"
    "                the file exactly as Padlark would write it after loading FILE into its\n"
    "                settings (defaults filled in, old settings migrated, unknown keys dropped)\n"
    "  --help        this text\n";

// Reads FILE whole; false with a reason when it is missing, unreadable or not a file.
bool readFile(const char* path, std::string* text, std::string* error) {
    // When open fails, errno still holds the cause, and strerror turns it into the reason the
    // caller prints.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Opening a directory read-only succeeds, so it is caught here and reported as EISDIR; if
    // fstat itself fails, the read loop below still reports any error.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        *error = std::strerror(EISDIR);
        return false;
    }
    // The file is read in 64 KiB chunks appended to text, so any size works and a pipe is drained
    // to its end.
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal has consumed nothing and is simply retried.
            if (errno == EINTR) continue;
            *error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Status 2 marks bad arguments, apart from the status 1 used when FILE cannot be read or output
// fails.
int usageError(const char* message) {
    std::fprintf(stderr, "padlark-config: %s\n\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is given only as the sole argument; "--help x" falls through to the argument-count
    // error.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return usageError("expected a command and a FILE");
    const std::string_view command = argv[1];
    const char* path = argv[2];
    // The command is checked before FILE is touched, so a mistyped command never consumes a pipe.
    if (command != "engine" && command != "app" && command != "normalize")
        return usageError(("unknown command '" + std::string(command) + "'").c_str());

    std::string text, error;
    if (!readFile(path, &text, &error)) {
        std::fprintf(stderr, "padlark-config: cannot read %s: %s\n", path, error.c_str());
        return 1;
    }

    // Every command works on the text read above: FILE may be a pipe, which reads only once.
    std::string out;
    if (command == "engine") {
        // The engine reads from a FILE stream, so the text already in memory is exposed as one
        // instead of reopening the path.
        std::FILE* stream = ::fmemopen(text.data(), text.size(), "r");
        if (!stream) stream = std::fopen("/dev/null", "re");  // an empty text, on older C libraries
        if (!stream) {
            std::fprintf(stderr, "padlark-config: %s\n", std::strerror(errno));
            return 1;
        }
        // This loads the engine's tables and sends the engine's own warnings to standard error.
        padlark::engine::readout::load_config_from(stream);
        std::fclose(stream);
        // engineTables reads the state that load_config_from just set, so it must come after that
        // call.
        out = padlark::config_tool::engineTables();
    } else if (command == "app") {
        out = padlark::config_tool::appTables(padlark::settings::parseConfig(text));
    } else {
        QCoreApplication app(argc, argv);
        // SettingsStore loads from a file name, so the text is copied into a temporary file,
        // removed when copy goes out of scope.
        QTemporaryFile copy;
        // The flush makes the written bytes visible to the store, which reopens the file by its
        // name.
        if (!copy.open() || copy.write(text.data(), static_cast<qint64>(text.size())) !=
                                static_cast<qint64>(text.size()) || !copy.flush()) {
            std::fprintf(stderr, "padlark-config: cannot make a temporary copy: %s\n",
                         copy.errorString().toLocal8Bit().constData());
            return 1;
        }
        padlark::settings::SettingsStore store(copy.fileName());
        out = store.configText();
    }
    // Warnings are flushed first, so on a terminal they appear above the tables, not mixed into
    // them.
    std::fflush(stderr);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed write to standard output, such as a full disk, gives status 1 even though the
    // tables were built.
    return std::ferror(stdout) ? 1 : 0;
}
