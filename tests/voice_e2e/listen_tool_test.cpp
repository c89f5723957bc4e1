// padlark-listen as a user runs it: what it heard in a recording, and clear errors for files it
// cannot read.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/voice_e2e/speech_fixture.h"
#include "audio/wav_file.h"

extern char** environ;

namespace padlark::testing {
namespace {

// status is the exit code, or -1 when the spawn failed or the process did not exit normally. out
// and err hold whatever it wrote to stdout and stderr.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program at PADLARK_LISTEN with the given arguments and waits for it. stdout and stderr
// go to files in dir, truncated on each run, so one case never sees an earlier case's output.
ToolRun listen(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> all = {PADLARK_LISTEN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own preferences folder, so the user's custom commands do not change the outcome.
    std::vector<std::string> env = {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These file actions open the two files as descriptors 1 and 2 in the child only.
    posix_spawn_file_actions_addopen(&fa, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun r;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // A missing file reads as an empty string, so a failed spawn leaves out and err empty instead
    // of failing here.
    auto slurp = [](const std::string& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = slurp(dir + "/out");
    r.err = slurp(dir + "/err");
    return r;
}

TEST(PadlarkListen, PrintsWhatItHeard) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    std::vector<float> said;
    std::string error;
    // Synthesised speech is written as a 16 kHz WAV, the form the tool reads.
    ASSERT_TRUE(speak("press enter", "en-us", &said, &error)) << error;
    ASSERT_TRUE(audio::write_wav(dir + "/said.wav", audio::WavAudio{16000, said}, &error)) << error;

    const ToolRun on = listen({dir + "/said.wav"}, dir);
    EXPECT_EQ(on.status, 0) << on.err;
    // With commands on, the phrase maps to the action key:36 titled Enter, and the whole stdout
    // line is compared exactly.
    EXPECT_EQ(on.out, "voice heard: \"press enter\" commands=true -> ACTION(key:36 Enter)\n");
    // Only the fixed part of the timing line is checked, since the seconds vary from run to run.
    EXPECT_NE(on.err.find("s of audio recognised in"), std::string::npos) << on.err;

    const ToolRun off = listen({dir + "/said.wav", "--commands-off", "--locale", "en-GB"}, dir);
    EXPECT_EQ(off.status, 0) << off.err;
    // rfind from position 0 returning 0 is a starts-with check. With commands off, the dictated
    // words are not fixed, so only the line's shape is compared.
    EXPECT_EQ(off.out.rfind("voice heard: \"", 0), 0u) << off.out;
    EXPECT_NE(off.out.find("\" commands=false -> TEXT("), std::string::npos) << off.out;
}

TEST(PadlarkListen, ClearErrors) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    std::ofstream(dir + "/notes.txt") << "not audio";
    // 1600 samples at 16 kHz is a 0.1 s tone: a readable WAV, so these cases fail on their
    // options, not on the file.
    std::vector<float> tone(1600, 0.1f);
    std::string error;
    ASSERT_TRUE(audio::write_wav(dir + "/short.wav", audio::WavAudio{16000, tone}, &error)) << error;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Exit status 1 marks input or a model that cannot be used; 2 marks a wrong command line.
    const std::vector<Case> cases = {
        {{dir + "/missing.wav"}, 1, "padlark-listen: cannot open " + dir + "/missing.wav: No such file or directory\n"},
        {{dir + "/notes.txt"}, 1, "padlark-listen: " + dir + "/notes.txt is not a WAV file\n"},
        {{dir + "/short.wav", "--locale", "fr-FR"}, 1,
         "padlark-listen: no speech model for fr-FR (is pocketsphinx-en-us installed?)\n"},
        {{}, 2, "padlark-listen: no recording given\n"},
        {{dir + "/short.wav", "--loud"}, 2, "padlark-listen: unknown option: --loud\n"},
        {{dir + "/short.wav", "--locale"}, 2,
         "padlark-listen: --locale needs a language identifier such as en-US\n"},
        {{dir + "/short.wav", dir + "/short.wav"}, 2, "padlark-listen: only one recording at a time: " + dir + "/short.wav\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ToolRun r = listen(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        // Every failing run must print nothing on stdout.
        EXPECT_TRUE(r.out.empty());
        // Only the start of stderr is compared, so further lines after the expected message do not
        // fail the case.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
}

}  // namespace
}  // namespace padlark::testing
