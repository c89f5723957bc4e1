/*
 * Recovers float mixture weights from a decoder's 8-bit senone dump and writes them in the
 * training tools' parameter format. It also provides the atomic file replacement that the other
 * training files use. readSenoneDump loads the whole file into a Reader, a bounds-checked cursor
 * whose swap flag is fixed by the first length. It parses zero-terminated header strings up to an
 * empty one, then requires the weight bytes to fill exactly the rest of the file. mixtureWeights
 * turns each byte back into a weight at the middle of its step and renormalises;
 * writeMixtureWeights chains the two steps.
 */
#include "voice/pocketsphinx/speaker_model_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/private_files.h"

namespace padlark::voice {

namespace {

// The decoder's quantisation: one step of the byte is 1024 units of log base 1.0001.
const double kStep = 1024.0 * std::log(1.0001);
// Caps on how many header strings are read and on each one's length, so a garbage file fails
// quickly.
constexpr int kMaxHeaderStrings = 256;
constexpr std::int32_t kMaxHeaderString = 4096;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
std::int32_t swapped(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24));
}

class Reader {
public:
    explicit Reader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    bool int32(std::int32_t* v) {
        // Written as a subtraction because pos_ never passes the size, so the check cannot
        // overflow the way pos_ + 4 could.
        if (bytes_.size() - pos_ < 4) return false;
        std::memcpy(v, bytes_.data() + pos_, 4);
        pos_ += 4;
        if (swap_) *v = swapped(*v);
        return true;
    }
    bool text(std::size_t n, std::string* out) {
        if (bytes_.size() - pos_ < n) return false;
        out->assign(bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t left() const { return bytes_.size() - pos_; }
    const char* here() const { return bytes_.data() + pos_; }
    bool swap_ = false;

private:
    std::vector<char> bytes_;
    std::size_t pos_ = 0;
};

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Gives -1 unless the line starts with the key and a space; "cluster_bits 8" gives 8.
int headerValue(const std::string& line, const char* key) {
    const std::string k = std::string(key) + " ";
    if (line.compare(0, k.size(), k) != 0) return -1;
    return std::atoi(line.c_str() + k.size());
}

template <typename T>
void append(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

bool readSenoneDump(const std::string& path, SenoneDump* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path);
    Reader r(std::vector<char>((std::istreambuf_iterator<char>(in)), {}));
    const std::string bad = path + " is not a senone dump";
    // The first string's length tells the byte order: a title is short.
    std::int32_t n = 0;
    if (!r.int32(&n)) return fail(error, bad);
    // An implausible length is tried byte-swapped: a title length of 20 read in the wrong order is
    // 0x14000000, which swaps back to 20.
    if (n < 1 || n > 999) {
        r.swap_ = true;
        n = swapped(n);
        if (n < 1 || n > 999) return fail(error, bad);
    }
    std::string line;
    if (!r.text(static_cast<std::size_t>(n), &line)) return fail(error, bad);
    int features = 1, clusters = 0, bits = 8;
    for (int count = 0;; ++count) {
        // Header strings continue until a zero length; a negative or oversized length, or too many
        // strings, rejects the file.
        if (count > kMaxHeaderStrings || !r.int32(&n) || n < 0 || n > kMaxHeaderString) return fail(error, bad);
        if (n == 0) break;
        if (!r.text(static_cast<std::size_t>(n), &line)) return fail(error, bad);
        line = line.c_str();  // up to its terminating zero
        if (const int v = headerValue(line, "feature_count"); v >= 0) features = v;
        if (const int v = headerValue(line, "cluster_count"); v >= 0) clusters = v;
        if (const int v = headerValue(line, "cluster_bits"); v >= 0) bits = v;
    }
    // A header naming neither value leaves the defaults of 8 bits and no clusters, the only layout
    // accepted.
    if (clusters != 0 || bits != 8)
        return fail(error, path + " stores its weights clustered or in 4 bits, which cannot be read back");
    std::int32_t codewords = 0, senones = 0;
    if (!r.int32(&codewords) || !r.int32(&senones)) return fail(error, bad);
    // These bounds reject garbage counts before they are multiplied into a size.
    if (features < 1 || features > 16 || codewords < 1 || codewords > 4096 || senones < 1 || senones > 1000000)
        return fail(error, bad);
    const std::size_t size = static_cast<std::size_t>(features) * static_cast<std::size_t>(codewords) *
                             static_cast<std::size_t>(senones);
    // The bytes must match the counts exactly; for example, 4 features, 256 codewords and 1000
    // senones need 1,024,000 bytes.
    if (r.left() != size) return fail(error, path + " is truncated or has trailing data");
    out->features = features;
    out->codewords = codewords;
    out->senones = senones;
    out->values.assign(reinterpret_cast<const std::uint8_t*>(r.here()),
                       reinterpret_cast<const std::uint8_t*>(r.here()) + size);
    return true;
}

std::vector<float> mixtureWeights(const SenoneDump& dump) {
    const auto F = static_cast<std::size_t>(dump.features), C = static_cast<std::size_t>(dump.codewords),
               S = static_cast<std::size_t>(dump.senones);
    std::vector<float> weights(F * C * S);
    std::vector<double> row(C);
    for (std::size_t f = 0; f < F; ++f) {
        for (std::size_t s = 0; s < S; ++s) {
            double sum = 0;
            for (std::size_t c = 0; c < C; ++c) {
                // A byte v stands for weights whose negated log lies in ((v - 1) step, v step].
                row[c] = std::exp(-(static_cast<double>(dump.values[(f * C + c) * S + s]) - 0.5) * kStep);
                sum += row[c];
            }
            // The read order [feature][codeword][senone] is rewritten as
            // [senone][feature][codeword]; sum is positive because every exp term is.
            for (std::size_t c = 0; c < C; ++c) weights[(s * F + f) * C + c] = static_cast<float>(row[c] / sum);
        }
    }
    return weights;
}

bool writeMixtureWeights(const std::string& sendump, const std::string& out, std::string* error) {
    SenoneDump dump;
    if (!readSenoneDump(sendump, &dump, error)) return false;
    const std::vector<float> weights = mixtureWeights(dump);
    // A text header ending in "endhdr", then the byte-order marker, the three counts and the
    // number of floats, then the floats.
    std::string bytes = "s3\nversion 1.0\nendhdr\n";
    append<std::uint32_t>(bytes, 0x11223344u);  // tells the reader this machine's byte order
    append<std::int32_t>(bytes, dump.senones);
    append<std::int32_t>(bytes, dump.features);
    append<std::int32_t>(bytes, dump.codewords);
    append<std::int32_t>(bytes, static_cast<std::int32_t>(weights.size()));
    bytes.append(reinterpret_cast<const char*>(weights.data()), weights.size() * sizeof(float));
    return writeFileAtomically(out, bytes, error);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) platform::make_private_folder(target.parent_path().string());
    const std::string part = path + ".part";
    // O_TRUNC clears a leftover part file, and O_CLOEXEC keeps the descriptor out of any spawned
    // tool.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, platform::kPrivateFileMode);
    if (fd < 0) return fail(error, "cannot write " + part + ": " + std::strerror(errno));
    // A part file left over from an earlier run keeps its mode through O_TRUNC.
    if (!platform::make_private(fd)) {
        const int why = errno;
        ::close(fd);
        return fail(error, "cannot write " + part + ": " + std::strerror(why));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; any other error or a zero-byte write leaves the loop,
        // and the length check below catches it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the new name never points at unwritten content.
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // errno is saved before close, which could overwrite it.
    const int why = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        fs::remove(part, ec);
        // EIO stands in when errno is zero, as after a write that returned 0 bytes.
        return fail(error, "cannot write " + part + ": " + std::strerror(why ? why : EIO));
    }
    fs::rename(part, target, ec);
    if (ec) {
        const std::string message = ec.message();
        // The error message is saved first because ec is reused by this remove.
        fs::remove(part, ec);
        return fail(error, "cannot replace " + path + ": " + message);
    }
    return true;
}

}  // namespace padlark::voice
