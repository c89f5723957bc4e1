// padlark-config run as a user would run it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when popen fails or the tool did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

class ConfigTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps directories apart when test processes run at the same time.
        // TearDown removes the whole tree.
        dir = fs::temp_directory_path() / ("padlark-config-tool-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // PADLARK_CONFIG_TOOL is the tool's path, fixed when the test is built.
    ToolRun run(const std::string& args) { return runShell(std::string(PADLARK_CONFIG_TOOL) + " " + args); }

    ToolRun runShell(const std::string& pipeline) {
        std::string errFile = (dir / "stderr").string();
        // The subshell sends standard error from every command of a pipeline to one file, while
        // standard output is read through the pipe.
        std::string command = "(" + pipeline + ") 2>" + errFile;
        ToolRun r;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
        int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The error file is read only after pclose, when the tool has exited and the file is
        // complete.
        std::ifstream in(errFile);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    fs::path dir;
};

TEST_F(ConfigTool, EnginePrintsEveryFieldAndTheRules) {
    // The engine normalises what it reads: 0.0600 prints as 0.06 and double_tap 5 as 1. The
    // unknown key "bogus" is reported on standard error and does not stop the run.
    std::string file = write("config",
                             "[614]\ncenter = mouse:left\ntap_max_ms = 0.0600\ndouble_tap = 5\nscroll_lines = 7\n"
                             "bogus = 1\nhide_pointer_while_scrolling = 0\n"
                             "[614 app=org.videolan.vlc]\nbutton_volup = key:cmd+up\n");
    ToolRun r = run("engine " + file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "config: unknown key 'bogus'\n");
    // rfind at position 0 checks the start of the output: the fixed keys come first, then each
    // profile, with unset keys shown as "(absent)".
    EXPECT_EQ(r.out.rfind("hide_pointer_while_scrolling = 0\n\n[614]\ncenter = mouse:left\nup = (absent)\n", 0), 0u) << r.out;
    for (const char* line : {"\ntap_max_ms = 0.06\n", "\ndouble_tap = 1\n", "\nscroll_lines = 7\n",
                             "\nbutton_click = tap\n", "\nbutton_siri = \n", "\nmomentum_max = 8000\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    const std::string rule = "\n\n[614 app=org.videolan.vlc]\nbutton_volup = key:cmd+up\n";
    ASSERT_GT(r.out.size(), rule.size());
    // The rule block ends the output and lists only the slots the rule sets.
    EXPECT_EQ(r.out.substr(r.out.size() - rule.size()), rule);  // only the slot the rule sets
}

TEST_F(ConfigTool, AppPrintsWhatTheReaderReturns) {
    std::string file = write("config", "[788]\nup = key:up # c\ncenter_radius = 0.3\n[614 app=a.b]\ncenter = x\ntap_max_ms = 1\n");
    ToolRun r = run("app " + file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The app output has rule sections first and sorted keys. "center_radius" is renamed to
    // center_size, the trailing comment is cut, and tap_max_ms is dropped from the rule.
    EXPECT_EQ(r.out, "[614 app=a.b]\ncenter = x\n\n[788]\ncenter_size = 0.3\nup = key:up\n");
}

TEST_F(ConfigTool, NormalizePrintsWhatPadlarkWouldWrite) {
    std::string file = write("config", "[614]\nbutton_volup = volume:up\nflip_y = 1\n[788]\nbutton_siri =\n");
    ToolRun r = run("normalize " + file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("# Padlark settings - written by the Padlark app.", 0), 0u);
    // Normalising rewrites volume:up as media:volup and drops flip_y. It also adds content absent
    // from the input: the fixed keys, section 621 and the VLC rule.
    for (const char* part : {"\nbutton_volup = media:volup\n", "\nedge_scroll = 0\n", "\n[614 app=org.videolan.vlc]\n",
                             "\n[621]   # Siri Remote (1st generation)\n", "\nbutton_siri = voice:dictate\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.out.find("flip_y"), std::string::npos);
    // What Padlark writes, it reads back unchanged.
    ToolRun again = run("normalize " + write("normalized", r.out));
    // Normalising its own output changes nothing.
    EXPECT_EQ(again.out, r.out);
}

// A pipe can be read only once: every command works on what it read the first time.
TEST_F(ConfigTool, ReadsAPipeOnce) {
    const std::string file = write("config", "[614]\ntap_max_ms = 77\n");
    for (const char* command : {"engine", "app", "normalize"}) {
        ToolRun direct = run(std::string(command) + " " + file);
        EXPECT_EQ(direct.status, 0) << command;
        EXPECT_NE(direct.out.find("tap_max_ms = 77"), std::string::npos) << command << ": " << direct.out;
        // The same file arrives through a pipe as /dev/stdin and must give output identical to the
        // direct run.
        ToolRun through = runShell("cat " + file + " | " + PADLARK_CONFIG_TOOL + " " + command + " /dev/stdin");
        EXPECT_EQ(through.status, 0) << command << ": " << through.err;
        EXPECT_EQ(through.out, direct.out) << command;
    }
}

TEST_F(ConfigTool, BadUseAndUnreadableFilesFail) {
    struct Case {
        std::string args;
        int status;
        std::string errStart;
    } cases[] = {
        {"engine " + (dir / "missing").string(), 1, "padlark-config: cannot read " + (dir / "missing").string() + ": No such file or directory"},
        {"app " + dir.string(), 1, "padlark-config: cannot read " + dir.string() + ": Is a directory"},
        {"normalize " + (dir / "missing").string(), 1, "padlark-config: cannot read " + (dir / "missing").string()},
        {"app", 2, "padlark-config: expected a command and a FILE"},
        {"frob " + write("x", ""), 2, "padlark-config: unknown command 'frob'"},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    if (::geteuid() != 0) {  // root reads everything
        std::string locked = write("locked", "[614]\n");
        // The file is made unreadable to its owner.
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(run("engine " + locked).status, 1);
    }
    // --help is not an error: it exits 0 and writes usage to standard output.
    ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: padlark-config"), std::string::npos);
}

}  // namespace
