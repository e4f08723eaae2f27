/*
 * Starts real children and checks what passes between them and the launcher: arguments, working
 * directory, environment, streams and exit codes. Most tests describe a helper program's run with
 * child and either capture it whole through run_and_capture or drive a Process step by step.
 * Failures to start must come back as errors, apart from exit codes. The end of the file differs
 * by platform: Windows tests use system programs and process handles, the others use shell scripts
 * and signals.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_env.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace windlass::platform {
namespace {

using ProcessTest = testing::TempDir;

// Leaves the stream modes and the working directory at their defaults; a test that needs others
// sets them on the result.
ProcessOptions child(std::vector<std::string> args) {
    ProcessOptions options;
    options.program = testing::child_program();
    options.args = std::move(args);
    return options;
}

// Each part ends with a zero byte, so empty arguments survive: "a\0\0" gives "a" and "". After the
// last zero, start equals the size, here 3; any text left behind it fails the expectation.
std::vector<std::string> split_at_zeros(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "unterminated output";
    return parts;
}

TEST_F(ProcessTest, ArgumentsArriveIntact) {
    const std::vector<std::string> sent = {
        "plain",    "with space",    "",      "\"quoted\"",     R"(back\slash)", R"(trailing\)",
        R"(two\\)", R"(\"mixed\\")", "a b\\", "tab\tand\nline", "-Dkey=\"a b\"", "Ünïcødé ✓",
    };
    // The first two arguments are the helper's command and do not come back: the output is
    // compared with what follows them.
    std::vector<std::string> args = {"exit", "0"};
    args.insert(args.end(), sent.begin(), sent.end());
    auto run = run_and_capture(child(args));
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0u);
    EXPECT_EQ(split_at_zeros(run->out), sent);
}

TEST_F(ProcessTest, ExitCodesComeBack) {
    // 255 is the largest code listed for all platforms, since a POSIX exit status keeps eight
    // bits.
    std::vector<std::uint32_t> codes = {0, 1, 42, 255};
#ifdef _WIN32
    codes.push_back(3000000000u);  // exit codes are 32 bits wide here
#endif
    for (std::uint32_t code : codes) {
        auto process = Process::start(child({"exit", std::to_string(code)}));
        ASSERT_TRUE(process.has_value()) << process.error().message();
        EXPECT_EQ(process->wait(), code);
        EXPECT_EQ(process->wait(), code) << "a second wait gives the same code";
    }
}

TEST_F(ProcessTest, MissingProgramFailsToStart) {
    ProcessOptions options = child({});
    options.program = dir() / "no-such-program.exe";
    auto process = Process::start(options);
    ASSERT_FALSE(process.has_value());
    // Comparing with std::errc goes through the portable error condition, so one line serves the
    // native codes of both platforms.
    EXPECT_EQ(process.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(run_and_capture(options).has_value());
}

TEST_F(ProcessTest, MissingWorkingDirectoryFailsToStart) {
    ProcessOptions options = child({"exit", "0"});
    options.working_directory = dir() / "missing";
    auto process = Process::start(options);
    ASSERT_FALSE(process.has_value());
}

TEST_F(ProcessTest, WorkingDirectoryIsHonoured) {
    std::filesystem::create_directory(dir() / "work dir");
    ProcessOptions options = child({"cwd"});
    options.working_directory = dir() / "work dir";
    auto run = run_and_capture(options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    // As UTF-8 characters the text becomes a path with the right encoding on Windows too, where
    // plain char strings are read in the system's code page.
    const std::u8string out(run->out.begin(), run->out.end());
    // Compares the folder itself and not its spelling, so a temporary folder reached through a
    // symbolic link still matches.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(out), dir() / "work dir"))
        << run->out;
}

TEST_F(ProcessTest, EnvironmentIsInherited) {
    // Changes the environment of the test process; it has to happen before the start, when the
    // child receives its copy.
    windlass::test_support::set_env("WINDLASS_PROCESS_TEST", "inherited value");
    auto run = run_and_capture(child({"env", "WINDLASS_PROCESS_TEST"}));
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0u);
    EXPECT_EQ(run->out, "inherited value");
}

TEST_F(ProcessTest, CapturesBothStreamsWithoutDeadlock) {
    // Far beyond any pipe buffer on both streams at once.
    const std::size_t size = 4 * 1024 * 1024;
    // Reading one stream to its end before the other would hang: the child would block on the full
    // second pipe and never close the first.
    auto run = run_and_capture(child({"flood", std::to_string(size)}));
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0u);
    EXPECT_EQ(run->out, std::string(size, 'o'));
    EXPECT_EQ(run->err, std::string(size, 'e'));
}

TEST_F(ProcessTest, PipesAndNullStreams) {
    ProcessOptions options = child({"cat"});
    options.stdin_mode = Stdio::Pipe;
    options.stdout_mode = Stdio::Pipe;
    options.stderr_mode = Stdio::Null;
    auto process = Process::start(options);
    ASSERT_TRUE(process.has_value()) << process.error().message();
    // A null stream has no pipe on the launcher's side.
    EXPECT_FALSE(process->stderr_pipe().is_open());
    const std::string input = "line one\nline two\n";
    // Writing everything before reading anything works because these 18 bytes fit into a pipe; a
    // large input could block both sides.
    ASSERT_TRUE(process->stdin_pipe().write_all(input.data(), input.size()));
    // Must come before read_all: the child copies until its input ends, and read_all waits for the
    // child to close its output.
    process->stdin_pipe().close();
    EXPECT_EQ(process->stdout_pipe().read_all(), input);
    EXPECT_EQ(process->wait(), 0u);

    // A null stdin is at its end at once.
    auto run = run_and_capture(child({"cat"}));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->out, "");
}

TEST_F(ProcessTest, TryWaitAndTerminate) {
    auto process = Process::start(child({"sleep"}));
    ASSERT_TRUE(process.has_value()) << process.error().message();
    // The outer result tells whether asking worked, the inner optional whether the child has
    // ended; nullopt inside means it still runs.
    auto running = process->try_wait();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(*running, std::nullopt);
    ASSERT_TRUE(process->terminate());
    // 137 is 128 + 9, the number of the kill signal. The test is built on all platforms, so
    // Windows has to report the same code for a terminated child.
    EXPECT_EQ(process->wait(), 137u);
    auto ended = process->try_wait();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 137u);

    auto quick = Process::start(child({"exit", "3"}));
    ASSERT_TRUE(quick.has_value());
    std::optional<std::uint32_t> code;
    // Polls up to 500 times with 10 ms between, so a slow machine gets about five seconds before
    // the code is missed.
    for (int i = 0; i < 500 && !code; ++i) {
        auto polled = quick->try_wait();
        ASSERT_TRUE(polled.has_value());
        code = *polled;
        if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(code, 3u);
}

TEST_F(ProcessTest, MovedProcessKeepsTheChild) {
    auto started = Process::start(child({"exit", "7"}));
    ASSERT_TRUE(started.has_value());
    // Takes the child through a move construction and then a move assignment into an empty
    // Process; the last holder must still be able to wait for it.
    Process moved = std::move(*started);
    Process assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.is_started());
    EXPECT_EQ(assigned.wait(), 7u);
}

#ifdef _WIN32
std::filesystem::path system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    // The returned size leaves out the terminating zero, so exactly that many characters form the
    // folder name.
    const UINT size = GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(std::wstring(folder, size)) / name;
}

TEST_F(ProcessTest, ExecFailureIsStartError) {
    // Not a program: CreateProcess refuses it, which must not look like an exit code.
    ProcessOptions options;
    options.program = write_file("plain.exe", "exit 0\r\n");
    auto process = Process::start(options);
    ASSERT_FALSE(process.has_value());
    EXPECT_FALSE(run_and_capture(options).has_value());

    // A bare name is not searched for in PATH.
    options.program = "cmd.exe";
    process = Process::start(options);
    ASSERT_FALSE(process.has_value());
    EXPECT_EQ(process.error(), std::errc::no_such_file_or_directory);
}

TEST_F(ProcessTest, DroppedRunningChildEndsWithItsInput) {
    // The child runs until its input ends, which is when its handles are dropped.
    ProcessOptions options = child({"cat"});
    options.stdin_mode = Stdio::Pipe;
    options.stdout_mode = Stdio::Null;
    std::uint32_t pid = 0;
    HANDLE watch = nullptr;
    {
        auto process = Process::start(options);
        ASSERT_TRUE(process.has_value()) << process.error().message();
        pid = process->id();
        // Opened while the child lives. The handle outlasts the Process object and keeps the id
        // from being reused, so the wait below concerns this very child.
        watch = OpenProcess(SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(watch, nullptr);
        // Shows that the child is still running when the block is left; one that had already ended
        // would prove nothing about dropping it.
        auto running = process->try_wait();
        ASSERT_TRUE(running.has_value());
        ASSERT_EQ(*running, std::nullopt);
    }
    // A last guard only: the child ends as soon as it sees the end of its input.
    EXPECT_EQ(WaitForSingleObject(watch, 60000), WAIT_OBJECT_0) << "the child was left running";
    CloseHandle(watch);
}

TEST_F(ProcessTest, ASystemProgramSeesItsArgumentsAndGivesItsCode) {
    ProcessOptions options;
    options.program = system_program(L"cmd.exe");
    options.args = {"/c", "exit", "9"};
    auto run = run_and_capture(options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 9u);

    options.args = {"/c", "echo", "done"};
    // The options are reused with new arguments, so the program stays the same. echo ends its line
    // with a carriage return and a line feed.
    run = run_and_capture(options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0u);
    EXPECT_EQ(run->out, "done\r\n");
}
#else
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
    // The temporary stream is closed at the end of this statement. That matters because a file
    // still open for writing can be refused by exec as busy.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST_F(ProcessTest, DeathBySignalIs128PlusSignal) {
    // The numbers are 128 + 15, 128 + 9 and 128 + 2. In the script, $$ is the shell's own id, so
    // the started process itself dies of the signal.
    for (auto [signal, code] : {std::pair{"TERM", 143u}, {"KILL", 137u}, {"INT", 130u}}) {
        ProcessOptions options;
        options.program = write_script(dir() / "die.sh", std::string("kill -") + signal + " $$\n");
        auto run = run_and_capture(options);
        ASSERT_TRUE(run.has_value()) << run.error().message();
        EXPECT_EQ(run->exit_code, code) << signal;
    }
}

TEST_F(ProcessTest, ExecFailureIsStartError) {
    // Not executable: exec fails in the child, which must not look like an exit code.
    const auto script = write_script(dir() / "plain.sh", "exit 0\n");
    ::chmod(script.c_str(), 0644);
    ProcessOptions options;
    options.program = script;
    auto process = Process::start(options);
    ASSERT_FALSE(process.has_value());
    // The file exists but has no execute permission, so the reason must reach the launcher as this
    // error and not as a missing file.
    EXPECT_EQ(process.error(), std::errc::permission_denied);

    // A bare name is not searched for in PATH.
    options.program = "sh";
    process = Process::start(options);
    ASSERT_FALSE(process.has_value());
    EXPECT_EQ(process.error(), std::errc::no_such_file_or_directory);
}

TEST_F(ProcessTest, DroppedRunningChildIsReapedWhenItEnds) {
    // The child runs until its input ends, which is when its handles are dropped.
    ProcessOptions options = child({"cat"});
    options.stdin_mode = Stdio::Pipe;
    options.stdout_mode = Stdio::Null;
    std::uint32_t pid = 0;
    {
        auto process = Process::start(options);
        ASSERT_TRUE(process.has_value()) << process.error().message();
        pid = process->id();
        // The child must be alive when the Process is dropped, or the loop below would not test a
        // child that ends later.
        auto running = process->try_wait();
        ASSERT_TRUE(running.has_value());
        ASSERT_EQ(*running, std::nullopt);
    }
    // A zombie still takes signals; only a reaped child is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Signal 0 delivers nothing and only asks whether the id exists. It succeeds for a zombie too,
    // so the loop goes on until the child has been reaped or the deadline passes.
    while (::kill(static_cast<pid_t>(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the child was left a zombie";
    // errno comes from the kill in the line before, so no other call may slip in between. ESRCH
    // means that no such process exists.
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, ShellScriptSeesArguments) {
    ProcessOptions options;
    options.program = write_script(dir() / "args.sh",
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                   "echo done >&2\nexit 9\n");
    // Each of these would change if a shell parsed them on the way: the first would split, the
    // empty one vanish, the star match file names and $HOME expand. Passed directly, they come out
    // one per line, the empty one as a blank line.
    options.args = {"a b", "", "*", "$HOME"};
    auto run = run_and_capture(options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 9u);
    EXPECT_EQ(run->out, "a b\n\n*\n$HOME\n");
    EXPECT_EQ(run->err, "done\n");
}
#endif

}  // namespace
}  // namespace windlass::platform
