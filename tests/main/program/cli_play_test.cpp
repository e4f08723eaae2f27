// install and play on the command line, end to end: the fake community server, the
// loopback game vendor and Forge repository, the agent and the stub game under the JDK.

#include <gtest/gtest.h>

// Under Wine only Linux's JDK exists, and a Unix program started by a Windows one gets none
// of its handles: the Forge processors and the game could not be run nor their output
// read, so the Windows build keeps only the test's name.
#ifdef _WIN32
TEST(CliPlayTest, InstallThenPlayStartsTheGameSignedIn) {
    GTEST_SKIP() << "needs Java (Forge processors, the game): under Wine only Linux's JDK "
                    "exists, and its output cannot be read";
}
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../services_fixture.hpp"
#include "fake_forge.hpp"
#include "loopback_install_env.hpp"
#include "stub_agent.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;

// What one run of the program left behind: how it ended, as one number, and its two output streams
// kept apart.
struct Result {
    int status = -1;
    std::string out, err;
};

class CliPlayTest : public ServicesTest {
  protected:
    // Runs the program to its end on a pseudo-terminal of its own. `typed` is written to that
    // terminal once the password prompt shows there; when it is empty, nothing is typed.
    Result run(const std::vector<std::string>& args, const std::string& typed = {}) {
        fs::path out_file = root_ / "out.txt", err_file = root_ / "err.txt";
        // This list is the child's whole environment: execve passes on nothing else, so a HOME or
        // JAVA_HOME set for the test run does not reach the program. The agent's size and digest
        // come from the jar built in SetUp.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "QUORVALE_TEST_SERVER_URL=" + config_.server_url,
                                        "QUORVALE_TEST_CA_FILE=" + config_.extra_ca_file->string(),
                                        "QUORVALE_TEST_DATA_ROOT=" + root_.string(),
                                        "QUORVALE_TEST_AGENT_SIZE=" + std::to_string(agent_.size()),
                                        "QUORVALE_TEST_AGENT_SHA256=" + sha256_hex(agent_)};
        for (std::string& setting : loopback_install_env(root_))
            env.push_back(std::move(setting));
        std::string program = QUORVALE_TEST_PROGRAM;
        std::vector<std::string> all = args;
        // Both arrays only point into `program`, `all` and `env`, so those must not change or go
        // away before execve. Each array has to end in a null pointer.
        std::vector<char*> argv{program.data()};
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int master = -1;
        pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            (void)::dup(0);
            // With the standard streams on files, only what the program writes to its terminal
            // directly arrives at `master`. The spare descriptor made above keeps the terminal
            // open meanwhile.
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        std::string terminal;
        bool typed_yet = typed.empty();
        int status = 0;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // The wait is at most 100 ms, so a silent terminal cannot keep the loop from reaching
            // waitpid below.
            if (::poll(&p, 1, 100) > 0) {
                char buffer[512];
                ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0) terminal.append(buffer, static_cast<std::size_t>(got));
            }
            // Searching all the text gathered so far finds a prompt that was split between two
            // reads. The prompt stays in `terminal`, so without the flag the password would be
            // sent again at every pass.
            if (!typed_yet && terminal.find("password: ") != std::string::npos) {
                EXPECT_GT(::write(master, typed.data(), typed.size()), 0);
                typed_yet = true;
            }
            if (::waitpid(child, &status, WNOHANG) == child) break;
        }
        ::close(master);
        // An exit with 0 gives 0, and an end by SIGKILL (9) gives 128 + 9 = 137. A program that
        // could not be started gives 127.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                read_file(out_file), read_file(err_file)};
    }

    // The base class goes first: it makes root_, where the jar is built, and resets the server
    // before the jar's answer is set.
    void SetUp() override {
        ServicesTest::SetUp();
        agent_ = build_stub_agent(root_ / "agent-build");
        server().answer("/releases/v2.6.6/Loki-2.6.6.jar", 200, agent_);
    }

    std::string agent_;
};

TEST_F(CliPlayTest, InstallThenPlayStartsTheGameSignedIn) {
    Result install = run({"install"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_EQ(
        install.out,
        "Client modpack is ready (0 mods).\nChecking Minecraft 1.20.1 and Forge 47.4.28...\n");
    EXPECT_EQ(install.err, "");
    EXPECT_TRUE(fs::is_directory(data_folder() / "minecraft" / "versions" / "1.20.1"));
    EXPECT_TRUE(fs::is_regular_file(data_folder() / "minecraft" / "versions" /
                                    "forge-1.20.1-47.4.28" / "forge-1.20.1-47.4.28.json"));

    // Each run is a new process, so play can know of the install and the sign-in only through what
    // the earlier runs left outside themselves. The line break ends the typed password.
    ASSERT_EQ(run({"login", "steve"}, "secret\n").status, 0);
    Result play = run({"play"});
    ASSERT_EQ(play.status, 0) << play.out << play.err;
    EXPECT_THAT(play.out, HasSubstr("Launching as Steve...\n"));
    // The stub game prints what it was started with.
    EXPECT_THAT(play.out, HasSubstr("main cpw.mods.bootstraplauncher.BootstrapLauncher"));
    EXPECT_THAT(play.out, HasSubstr("arg --username\narg Steve\n"));
    EXPECT_THAT(play.out, HasSubstr("arg --userType\narg msa\n"));
    EXPECT_TRUE(fs::is_regular_file(data_folder() / "agents" / "Loki-2.6.6.jar"));
}

}  // namespace
}  // namespace quorvale::testing
#endif
