// The command line end to end: the test program run as a child process against the fake
// community server, the password typed into a pseudo-terminal.
//
// Windows: the child starts with its output captured through pipes. Its password prompt
// reads the console's own buffers, which a test cannot type into, so there the tests sign
// in through the library where they need a session, and the prompt's cases are left out.

#ifdef _WIN32
#include "../../windlass/tests/support/test_env.hpp"
#include "platform/process.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <vector>

#include "main/command.hpp"
#include "main/printable.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// One finished child run. On Windows status stays -1 when the program could not be run, a value no
// test expects; elsewhere a child ended by a signal shows as 128 plus the signal's number. The
// terminal text stays empty on Windows and wherever no pseudo-terminal was asked for.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
    std::string terminal;  // what the pseudo-terminal showed
};

// None puts the child in a session without a controlling terminal, so it finds no console to
// prompt on; Terminal makes a pseudo-terminal its controlling one. The Windows run accepts the
// argument but ignores it.
enum class Console { None, Terminal };

// Adds a child process to the fixture that holds the fake server. The child learns the server's
// address, the CA file and the data root from environment variables, so what a test writes under
// the data folder or asks of the server is what the program meets.
class CliTest : public ServicesTest {
  protected:
    // Runs the test program with `args`. With a terminal, `typed` is written to it once
    // the prompt has appeared. Standard output and error go to files either way.
#ifdef _WIN32
    // The child takes this process's environment, with the test's settings added for it.
    ProgramRun run(const std::vector<std::string>& args, Console = Console::None, std::string = {},
                   bool = false) {
        // These go into this process's own environment because the child inherits it. They are
        // taken out again after the run, so one run's settings do not reach the next.
        std::vector<std::string> env = {"QUORVALE_TEST_SERVER_URL=" + config_.server_url,
                                        "QUORVALE_TEST_CA_FILE=" + config_.extra_ca_file->string(),
                                        "QUORVALE_TEST_DATA_ROOT=" + root_.string()};
        env.insert(env.end(), extra_env_.begin(), extra_env_.end());
        for (const auto& setting : env) {
            // Split at the first equals sign only, so a value may hold more of them: "A=b=c" sets
            // A to "b=c".
            auto equals = setting.find('=');
            windlass::test_support::set_env(setting.substr(0, equals), setting.substr(equals + 1));
        }
        windlass::platform::ProcessOptions options;
        options.program = fs::absolute(QUORVALE_TEST_PROGRAM);
        options.args = args;
        auto captured = windlass::platform::run_and_capture(options);
        // Comes before the result is looked at, so the settings are removed even when the program
        // could not be run.
        for (const auto& setting : env)
            windlass::test_support::unset_env(setting.substr(0, setting.find('=')));
        ProgramRun result;
        if (!captured) {
            // ADD_FAILURE records the failure and carries on, hence the return: captured holds no
            // output to read in this case.
            ADD_FAILURE() << "cannot run the test program: " << captured.error().message();
            return result;
        }
        result.status = static_cast<int>(captured->exit_code);
        result.out = unix_lines(captured->out);
        result.err = unix_lines(captured->err);
        return result;
    }

    // The standard streams of a Windows program end their lines with CR LF.
    static std::string unix_lines(std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only a CR directly before an LF is dropped. A lone CR or one at the very end stays,
            // so a stray one still shows up in a comparison: "a\r\nb\r" becomes "a\nb\r".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += text[i];
        }
        return out;
    }
#else
    // The standard streams go to files and the pseudo-terminal carries only what the program
    // writes to its console, so a test can tell the prompt from normal output. With close_stdout
    // the program starts with descriptor 1 closed.
    ProgramRun run(const std::vector<std::string>& args, Console console = Console::None,
                   std::string typed = {}, bool close_stdout = false) {
        // Both names are the same for each run of a test. The child truncates the files when it
        // opens them, and they are read only after it has ended, so no run sees the output of the
        // one before.
        fs::path out_file = root_ / "stdout.txt";
        fs::path err_file = root_ / "stderr.txt";
        // The child gets exactly this list and inherits nothing else, so the result does not
        // depend on the shell that started the tests. The window test relies on it: no display
        // setting gets through.
        std::vector<std::string> env = {"QUORVALE_TEST_SERVER_URL=" + config_.server_url,
                                        "QUORVALE_TEST_CA_FILE=" + config_.extra_ca_file->string(),
                                        "QUORVALE_TEST_DATA_ROOT=" + root_.string(),
                                        "PATH=/usr/bin:/bin"};
        env.insert(env.end(), extra_env_.begin(), extra_env_.end());
        std::vector<char*> argv;
        std::string program = QUORVALE_TEST_PROGRAM;
        argv.push_back(program.data());
        // execve wants pointers to writable characters, so the arguments are copied, and argv
        // points into these copies and into program. All of it is built before the fork, which
        // leaves the child nothing to allocate between fork and exec.
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int master = -1;
        // forkpty starts the child in a new session with the pseudo-terminal as its controlling
        // terminal and as descriptors 0, 1 and 2. Plain fork leaves it in the session of the
        // tests, which is why that path calls setsid.
        pid_t child =
            console == Console::Terminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
        if (child == 0) {
            if (console == Console::None) {
                // A session of its own: no controlling terminal, hence no console.
                ::setsid();
            }
            // The terminal stays open in the child (as its controlling terminal) while the
            // standard streams go elsewhere.
            if (console == Console::Terminal) (void)::dup(0);
            // With standard input at /dev/null, a typed password can reach the program only
            // through its controlling terminal.
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // Closed only after out_file was opened, so an empty file is there to be read at the
            // end.
            if (close_stdout) ::close(1);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ProgramRun result;
        int status = 0;
        bool reaped = false;
        if (console == Console::Terminal) {
            // With nothing to type, the text counts as typed from the start. A program that then
            // prompts anyway waits until the deadline and fails the test.
            bool typed_yet = typed.empty();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                pollfd p{master, POLLIN, 0};
                // Waits at most 100 ms, so the loop still gets to the checks for the child's end
                // and for the deadline while the terminal is silent.
                if (::poll(&p, 1, 100) > 0) {
                    char buffer[512];
                    ssize_t got = ::read(master, buffer, sizeof buffer);
                    // On Linux, reading the master fails once the child's side is closed. That is
                    // no failure here: nothing is appended and waitpid ends the loop.
                    if (got > 0) result.terminal.append(buffer, static_cast<std::size_t>(got));
                }
                // Does not block. Once the child has been collected its process id is no longer
                // ours to wait for, so reaped keeps the waitpid after the loop from asking again.
                if (::waitpid(child, &status, WNOHANG) == child) {
                    reaped = true;
                    break;
                }
                // Text written before the prompt could arrive while echo is still on and show up
                // in the terminal. The whole text so far is searched, since the prompt may come in
                // over several reads.
                if (!typed_yet &&
                    result.terminal.find("Quorvale password: ") != std::string::npos) {
                    EXPECT_EQ(::write(master, typed.data(), typed.size()),
                              static_cast<ssize_t>(typed.size()));
                    // The prompt stays in the collected text and would match on each later pass,
                    // so the flag keeps the password from being written twice.
                    typed_yet = true;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "the program did not end; terminal: " << result.terminal;
                    ::kill(child, SIGKILL);
                    // The child was killed but not collected: reaped is still false, so the
                    // blocking waitpid below picks it up and the status becomes 128 + 9 = 137.
                    break;
                }
            }
            ::close(master);
        }
        // Reached by runs without a terminal, which have no loop of their own and no deadline, and
        // by a child killed for taking too long.
        if (!reaped) ::waitpid(child, &status, 0);
        // The convention of the shells: a normal exit with 2 gives 2, an end by signal 11 gives
        // 128 + 11 = 139.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = read_file(out_file);
        result.err = read_file(err_file);
        return result;
    }
#endif

    // Signs steve in: through the program's prompt where a terminal can be typed into,
    // else through the library.
    bool sign_in() {
#ifdef _WIN32
        return login(config_, "steve", "secret").has_value();
#else
        return run({"login", "steve"}, Console::Terminal, "secret\n").status == 0;
#endif
    }

    // The whole expected output of the status command, compared for equality. The player is
    // inserted as given, so a test passes the text as it should be printed, with unwanted
    // characters already replaced.
    std::string status_text(std::string_view player) {
        return "Instance: " + (data_folder() / "minecraft").string() +
               "\nServer:   " + test_support::CommunityServer::host() +
               ":25565\nPlayer:   " + std::string(player) + "\n";
    }

    // Counts the sign-in requests in the server's log. Tests use it to show that a refused command
    // line or a missing console sent no password.
    std::size_t sign_in_requests() {
        return requests_to("/auth/authenticate").size();
    }

    // The installer's outside services at a port nothing listens on, and an empty mod lock.
    void unreachable_installer() {
        // Replaces extra_env_ as a whole and takes effect at the next run. The empty mod list lets
        // the mod step succeed without a download, so the failure a test sees is the installer's.
        extra_env_ = {
            "QUORVALE_TEST_MOD_LOCK={\"minecraft\": \"1.20.1\", \"loader\": \"forge\", "
            "\"mods\": []}",
            "QUORVALE_TEST_VENDOR_META_URL=https://127.0.0.1:1",
            "QUORVALE_TEST_VENDOR_ASSETS_URL=https://127.0.0.1:1/",
            "QUORVALE_TEST_VENDOR_LIBRARIES_URL=https://127.0.0.1:1/",
            "QUORVALE_TEST_MAVEN_CENTRAL_URL=https://127.0.0.1:1",
            "QUORVALE_TEST_FORGE_MAVEN_URL=https://127.0.0.1:1",
            "QUORVALE_TEST_LOADER_WORK_ROOT=" + (root_ / "loader-work").string()};
    }

    // Settings in the form NAME=value that run adds after its own. A test fills it before calling
    // run.
    std::vector<std::string> extra_env_;
};

TEST_F(CliTest, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},          {"-h"},          {"help"}, {"--version"}, {"-V"}, {"help", "login"},
        {"login", "--help"}, {"status", "-h"}};
    for (const auto& args : cases) {
        ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        if (args[0] == "--version" || args[0] == "-V") {
            EXPECT_EQ(r.out, "quorvale 0.3.1\n");
        } else if (args.size() == 1) {
            for (const char* text :
                 {"Quorvale Minecraft launcher", "quorvale", "login", "install", "play", "logout",
                  "status", "Log in to Quorvale. The password is never stored",
                  "Install or repair Forge and all client mods",
                  "Refresh the session, repair the instance, and join Quorvale",
                  "Delete the locally cached access token",
                  "Print paths and the current signed-in player"}) {
                EXPECT_THAT(r.out, HasSubstr(text)) << args[0];
            }
        } else if (args[0] != "status") {
            // Reached by "help login" and "login --help", which must both describe the login
            // command's argument. For "status -h" only the status and the empty standard error are
            // checked.
            EXPECT_THAT(r.out, HasSubstr("USERNAME"));
            EXPECT_THAT(r.out, HasSubstr("Drasl account name"));
            EXPECT_THAT(r.out, HasSubstr("quorvale login"));
        }
    }
}

TEST_F(CliTest, HelpPrintsTheHelpOfWhatItNames) {
    // The pages printed for each command's own help flag serve as the reference below, so their
    // full wording need not be repeated here.
    const std::string program = run({"--help"}).out;
    const std::string help = run({"help", "--help"}).out;
    const std::string login = run({"login", "--help"}).out;
    const std::string install = run({"install", "-h"}).out;
    const std::string play = run({"play", "-h"}).out;
    EXPECT_THAT(help, HasSubstr("Usage: quorvale help [OPTIONS] [subcommand...]"));
    EXPECT_THAT(help, HasSubstr("SUBCOMMAND"));
    EXPECT_THAT(help, HasSubstr("Print this message or the help of the given subcommand(s)"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Several names print their pages one after another in the order given, with nothing between
    // them. A help flag anywhere after "help" wins over the names: "help login --help" shows the
    // page of help itself.
    const std::vector<Case> cases = {
        {{"help"}, program},
        {{"help", "help"}, help},
        {{"help", "-h"}, help},
        {{"help", "login", "--help"}, help},
        {{"help", "login"}, login},
        {{"help", "install", "play"}, install + play},
        {{"help", "play", "help", "login"}, play + help + login},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(CliTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
    // Builds the complete expected error text. The usage and help parts bring their own leading
    // space: " login" gives "quorvale help login", and an empty one leaves "quorvale help".
    auto usage = [](std::string_view problem, std::string_view usage, std::string_view help) {
        return "Error: " + std::string(problem) + "\n\nUsage: quorvale" + std::string(usage) +
               "\nRun `quorvale help" + std::string(help) + "` for more information.\n";
    };
    const std::string top = " [OPTIONS] [SUBCOMMAND]";
    const std::string help = " help [OPTIONS] [subcommand...]";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The usage line shown is that of the command that found the problem, so an unknown name after
    // "help" gets the usage of help and not the top one.
    const std::vector<Case> cases = {
        {{"frob"}, usage("unrecognized subcommand 'frob'", top, "")},
        {{"--frob"}, usage("unexpected argument '--frob'", top, "")},
        {{"login"}, usage("username is required", " login [OPTIONS] username", " login")},
        {{"login", "steve", "more"},
         usage("unexpected argument 'more'", " login [OPTIONS] username", " login")},
        {{"status", "extra"}, usage("unexpected argument 'extra'", " status [OPTIONS]", " status")},
        {{"logout", "--force"},
         usage("unexpected argument '--force'", " logout [OPTIONS]", " logout")},
        {{"install", "play"},
         usage("unexpected argument 'play'", " install [OPTIONS]", " install")},
        {{"help", "frob"}, usage("unrecognized subcommand 'frob'", help, " help")},
        {{"help", "login", "frob"}, usage("unrecognized subcommand 'frob'", help, " help")},
        {{"help", "--frob"}, usage("unexpected argument '--frob'", help, " help")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Run with a terminal on purpose: without one no prompt could appear, and its absence
        // would prove nothing.
        ProgramRun r = run(c.args, Console::Terminal);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // No prompt, no request.
        EXPECT_THAT(r.terminal, Not(HasSubstr("password")));
    }
    EXPECT_EQ(sign_in_requests(), 0u);
}

TEST_F(CliTest, LoginStatusAndLogoutRoundTrip) {
    ProgramRun before = run({"status"});
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.out, status_text("not signed in"));
    EXPECT_EQ(before.err, "");

#ifdef _WIN32
    ASSERT_TRUE(sign_in());
#else
    ProgramRun login = run({"login", "steve"}, Console::Terminal, "secret\n");
    EXPECT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.out, "Signed in as Steve.\n");
    EXPECT_EQ(login.err, "");
    EXPECT_THAT(login.terminal, StartsWith("Quorvale password: "));
    // Echo was off: the typed password never showed.
    EXPECT_THAT(login.terminal, Not(HasSubstr("secret")));
    auto sent = requests_to("/auth/authenticate");
    // Stops the test if the count is wrong, since the next step reads sent[0]. The server's log
    // keeps the body in base64.
    ASSERT_EQ(sent.size(), 1u);
    auto body =
        nlohmann::json::parse(test_support::unbase64(sent[0]["body_b64"].get<std::string>()));
    EXPECT_EQ(body["username"], "steve");
    EXPECT_EQ(body["password"], "secret");
#endif

    ProgramRun after = run({"status"});
    // The account was typed as "steve"; the name shown is the "Steve" that came with the session.
    EXPECT_EQ(after.out, status_text("Steve"));

    ProgramRun out1 = run({"logout"});
    EXPECT_EQ(out1.status, 0);
    EXPECT_EQ(out1.out, "Signed out.\n");
    // Signing out twice is not an error: only the message differs, the status stays 0.
    ProgramRun out2 = run({"logout"});
    EXPECT_EQ(out2.status, 0);
    EXPECT_EQ(out2.out, "Already signed out.\n");
    EXPECT_EQ(run({"status"}).out, status_text("not signed in"));
}

TEST_F(CliTest, LoginFailures) {
#ifdef _WIN32
    GTEST_SKIP() << "the password prompt reads the console's own buffers, which a test "
                    "cannot type into; without a console the outcome depends on how the "
                    "test itself was started";
#else
    // The name goes as typed, spaces and all.
    ProgramRun wrong = run({"login", " steve"}, Console::Terminal, "secret\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_THAT(wrong.err, StartsWith("Error: Quorvale rejected the login\n\nCaused by:\n    "));
    EXPECT_THAT(wrong.err, HasSubstr("401"));
    EXPECT_THAT(wrong.err, Not(HasSubstr("secret")));

    ProgramRun empty = run({"login", "steve"}, Console::Terminal, "\n");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Error: password cannot be empty\n");

    // Ctrl-D before Enter: the input ended.
    ProgramRun ended = run({"login", "steve"}, Console::Terminal, "\x04");
    EXPECT_EQ(ended.status, 1);
    EXPECT_THAT(ended.err, StartsWith("Error: "));

    // The runs above have already sent requests, so the count is taken here and compared after the
    // run instead of expecting zero.
    std::size_t requests = sign_in_requests();
    ProgramRun no_console = run({"login", "steve"});
    EXPECT_EQ(no_console.status, 1);
    EXPECT_THAT(no_console.err, StartsWith("Error: "));
    EXPECT_THAT(no_console.err, HasSubstr("os error"));
    EXPECT_EQ(sign_in_requests(), requests);
#endif
}

TEST_F(CliTest, StatusWithAnInvalidSessionAndWithoutStandardOutput) {
    // Well-formed JSON with a number where the token's text belongs. Status treats such a session
    // as none and does not fail.
    write_file(session_file(), "{\"accessToken\": 1}");
    ProgramRun r = run({"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, status_text("not signed in"));

#ifndef _WIN32
    // Writes to a missing standard output are dropped without an error. (A Windows
    // child's streams are given here as pipes, never closed.)
    ProgramRun closed = run({"status"}, Console::None, {}, true);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "");
#endif
}

// No line the program prints carries a control character from outside: not a name saved
// before names were checked, nor a server's text in the error report.
TEST_F(CliTest, TextsFromOutsideArePrintedWithoutControlCharacters) {
    write_file(session_file(),
               R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"i",)"
               R"("name":"\u001b]0;pwned\u0007Evil\nPlayer:   Notch\u009b2J\u007f"}})");
    ProgramRun status = run({"status"});
    EXPECT_EQ(status.status, 0);
    // Each control character becomes one question mark: ESC, BEL, the newline, U+009B and DEL.
    // Without the newline's replacement the name could add a second "Player:" line of its own.
    EXPECT_EQ(status.out, status_text("?]0;pwned?Evil?Player:   Notch?2J?"));

    // The reader quotes what it could not take, here a C1 control from the server.
    server().answer("/auth/refresh", 200,
                    "{\"accessToken\":\"a\",\"clientToken\":\"c\","
                    "\"selectedProfile\":\"\xc2\x9b"
                    "2J\\u009b\\u001b\"}");
    // Play refreshes the session before anything else, so the odd answer set above is the first
    // thing it meets.
    ProgramRun play = run({"play"});
    EXPECT_EQ(play.status, 1);
    EXPECT_THAT(play.err, StartsWith("Error: invalid session refresh response\n\nCaused by:\n"
                                     "    invalid type: string \"?2J?"));
    std::string lines = play.err;
    // The line ends belong to the report's own layout and are control characters themselves, so
    // they are removed before the scan of the rest.
    std::erase(lines, '\n');
    EXPECT_FALSE(holds_control_character(lines)) << play.err;
}

TEST_F(CliTest, PlayNeedsAUsableSession) {
    ProgramRun signed_out = run({"play"});
    EXPECT_EQ(signed_out.status, 1);
    EXPECT_THAT(signed_out.err, StartsWith("Error: not signed in; run `quorvale login "
                                           "<name>` ("));
    EXPECT_THAT(signed_out.err, HasSubstr("session.json)\n\nCaused by:\n    "));
    // Without a saved session play gives up before it contacts the server at all.
    EXPECT_TRUE(log().empty());

    ASSERT_TRUE(sign_in());
    // Comes after signing in, so the session file exists and the failure is the server's refusal,
    // not a missing file.
    server().control("expire");
    ProgramRun expired = run({"play"});
    EXPECT_EQ(expired.status, 1);
    EXPECT_THAT(expired.err, StartsWith("Error: the saved session expired; run `quorvale login "
                                        "<name>` again\n\nCaused by:\n    "));
}

TEST_F(CliTest, InstallAndPlayReportTheInstallersFailure) {
    unreachable_installer();
    ProgramRun install = run({"install"});
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(
        install.out,
        "Client modpack is ready (0 mods).\nChecking Minecraft 1.20.1 and Forge 47.4.28...\n");
    EXPECT_THAT(install.err,
                StartsWith("Download failed: https://127.0.0.1:1/net/minecraftforge/"));
    EXPECT_THAT(install.err,
                HasSubstr("\nError: Minecraft/Forge installation failed\n\nCaused by:\n"));

    // Play refreshes the session first, then installs; the game is never started.
    ASSERT_TRUE(sign_in());
    ProgramRun play = run({"play"});
    EXPECT_EQ(play.status, 1);
    EXPECT_THAT(play.err, HasSubstr("Error: Minecraft/Forge installation failed\n"));
    EXPECT_THAT(play.out, Not(HasSubstr("Launching as")));
    // The count covers the whole test, so it also shows that neither install nor signing in
    // refreshed the session.
    EXPECT_EQ(requests_to("/auth/refresh").size(), 1u);
}

TEST_F(CliTest, NoSubcommandOpensTheWindowOrSaysWhyItCannot) {
    // No display in the child's environment.
    ProgramRun r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("Error: cannot open the Quorvale window: "));
    // The reason stands on the error line itself, with no separate block of causes.
    EXPECT_THAT(r.err, Not(HasSubstr("Caused by")));
}

// The switch to hexadecimal comes at the top bit: 0x7fffffff is still printed as 2147483647, and
// 0x80000000, one higher, as hexadecimal.
TEST(ExitCodeText, DecimalOrHexadecimalForCrashes) {
    EXPECT_EQ(exit_code_text(1), "exit code: 1");
    EXPECT_EQ(exit_code_text(0x7fffffff), "exit code: 2147483647");
    EXPECT_EQ(exit_code_text(0xc0000005), "exit code: 0xc0000005");
    EXPECT_EQ(exit_code_text(0x80000000), "exit code: 0x80000000");
}

}  // namespace
}  // namespace quorvale::testing
