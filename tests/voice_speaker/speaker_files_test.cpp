// The files speaker adaptation derives or writes: mixture weights recovered from the decoder's
// quantised table (checked against the training tools' own converter on the installed model),
// broken tables, and the training tools' runner.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "voice/pocketsphinx/pocketsphinx_model.h"
#include "voice/pocketsphinx/speaker_model_files.h"
#include "voice/pocketsphinx/speaker_tools.h"

namespace padlark::voice {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string kModel = std::string(kPocketsphinxModelRoot) + "/en-us/en-us";

// The installed model's weights, written as float weights and converted back by the training
// tools' own converter, give the decoder's table byte for byte.
TEST(SpeakerModelFiles, MixtureWeightsRoundTripThroughTheTrainingTools) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString() + "/";
    std::string error;
    ASSERT_TRUE(writeMixtureWeights(kModel + "/sendump", d + "mixture_weights", &error)) << error;

    SenoneDump dump;
    ASSERT_TRUE(readSenoneDump(kModel + "/sendump", &dump, &error)) << error;
    EXPECT_EQ(dump.features, 3);
    EXPECT_EQ(dump.codewords, 128);
    const std::vector<float> weights = mixtureWeights(dump);
    for (const std::size_t s : {std::size_t{0}, std::size_t(dump.senones / 2), std::size_t(dump.senones - 1)}) {
        for (std::size_t f = 0; f < 3; ++f) {
            double sum = 0;
            for (std::size_t c = 0; c < 128; ++c) sum += weights[(s * 3 + f) * 128 + c];
            EXPECT_NEAR(sum, 1.0, 1e-4) << "senone " << s << " stream " << f;
        }
    }

    const std::atomic<bool> never{false};
    ToolRun run = runTool("/usr/bin/pocketsphinx_mdef_convert", {"-text", kModel + "/mdef", d + "mdef.txt"},
                          d + "convert.log", never);
    ASSERT_TRUE(run.ok) << run.error;
    // The table holds weights down to about 1e-7; the converter's default floor (1e-5) would
    // clip them, so it is lowered for the comparison.
    run = runTool("/usr/lib/sphinxtrain/mk_s2sendump",
                  {"-pocketsphinx", "yes", "-moddeffn", d + "mdef.txt", "-mixwfn", d + "mixture_weights",
                   "-sendumpfn", d + "sendump", "-mwfloor", "1e-30"},
                  d + "dump.log", never);
    ASSERT_TRUE(run.ok) << run.error;
    const std::string original = readAll(kModel + "/sendump");
    ASSERT_FALSE(original.empty());
    EXPECT_TRUE(readAll(d + "sendump") == original) << "the converted table differs from the installed one";
}

// Broken tables are refused with a reason instead of being read past their end.
TEST(SpeakerModelFiles, BrokenSenoneDumps) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string original = readAll(kModel + "/sendump");
    ASSERT_GT(original.size(), 1000u);
    auto header = [](const std::vector<std::string>& lines, std::int32_t codewords, std::int32_t senones) {
        std::string out;
        auto int32 = [&](std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        for (const std::string& l : lines) {
            int32(static_cast<std::int32_t>(l.size() + 1));
            out += l;
            out += '\0';
        }
        int32(0);
        int32(codewords);
        int32(senones);
        return out;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "not a senone dump"},
        {"text", "hello, this is not a model at all", "not a senone dump"},
        {"truncated", original.substr(0, original.size() - 100), "truncated"},
        {"trailing data", original + "xx", "trailing data"},
        {"four bits", header({"title", "cluster_count 0", "cluster_bits 4"}, 4, 2) + std::string(8, '\1'), "4 bits"},
        {"clustered", header({"title", "cluster_count 16"}, 4, 2) + std::string(8, '\1'), "clustered"},
        {"no codewords", header({"title", "feature_count 1"}, 0, 2), "not a senone dump"},
        {"small and whole", header({"title", "feature_count 1"}, 2, 3) + std::string(6, '\5'), ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path().toStdString() + "/dump";
        writeAll(path, c.bytes);
        SenoneDump dump;
        std::string error;
        const bool ok = readSenoneDump(path, &dump, &error);
        EXPECT_EQ(ok, std::string(c.why).empty()) << c.name << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
        } else {
            // Equal bytes are equal weights.
            for (const float w : mixtureWeights(dump)) EXPECT_FLOAT_EQ(w, 0.5f) << c.name;
        }
    }
    std::string error;
    EXPECT_FALSE(writeMixtureWeights(dir.path().toStdString() + "/missing", dir.path().toStdString() + "/out", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/out"));
}

TEST(SpeakerTools, FailuresNameTheToolAndItsLastLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString() + "/";
    const std::string script = d + "tool";
    writeAll(script, "#!/bin/sh\necho \"reading $1\"\necho 'ERROR: the model is broken' >&2\nexit 3\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::atomic<bool> never{false};

    ToolRun run = runTool(script, {"a file; rm -rf ~"}, d + "tool.log", never);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("tool failed (exit status 3)"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("ERROR: the model is broken"), std::string::npos) << run.error;
    // The argument reached the tool as one word, untouched by any shell.
    EXPECT_NE(run.error.find("reading a file; rm -rf ~"), std::string::npos) << run.error;

    run = runTool(d + "missing-tool", {}, d + "missing.log", never);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("is not installed"), std::string::npos) << run.error;
    run = runTool("sh", {"-c", "true"}, d + "relative.log", never);
    EXPECT_FALSE(run.ok) << "a tool is only ever run by its absolute path";

    writeAll(script, "#!/bin/sh\nexec sleep 30\n");
    const std::atomic<bool> cancelled{true};
    run = runTool(script, {}, d + "slow.log", cancelled);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "cancelled");
}

TEST(SpeakerModelFiles, AtomicWriteReplacesOrKeeps) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/a/b/file";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error;
    ASSERT_TRUE(writeFileAtomically(path, "second", &error)) << error;
    EXPECT_EQ(readAll(path), "second");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // A folder where the file should go: the write fails and leaves the folder as it was.
    std::filesystem::create_directories(dir.path().toStdString() + "/taken/x");
    EXPECT_FALSE(writeFileAtomically(dir.path().toStdString() + "/taken", "bytes", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path().toStdString() + "/taken/x"));
}

// The transform, the normalisation and the training files describe the user's voice: each file
// is the user's alone and so is every folder made for it, under any umask, and a file left
// readable by others is closed when it is written again.
TEST(SpeakerFiles, WrittenFilesAndTheirFoldersArePrivateUnderAnyUmask) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
    };
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.path().toStdString();
        const std::string path = root + "/voice/model/speaker-transform";
        std::string error;
        ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error;
        EXPECT_EQ(mode(path), 0600u);
        EXPECT_EQ(mode(root + "/voice/model"), 0700u);
        EXPECT_EQ(mode(root + "/voice"), 0700u);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        { std::ofstream(path + ".part") << "left over"; }
        ASSERT_EQ(::chmod((path + ".part").c_str(), 0644), 0);
        ASSERT_TRUE(writeFileAtomically(path, "second", &error)) << error;
        EXPECT_EQ(mode(path), 0600u);
        ::umask(previous);
    }
}

}  // namespace
}  // namespace padlark::voice
