/*
 * Runs real child processes and checks that drain_pipes empties their output pipes without letting
 * a child block. Each test starts children through piped, pairs their pipes with a text and a
 * limit or with a receiver, then calls drain_pipes and looks at what arrived. The reading tests
 * repeat the call until the pipes close and wait for the exit codes afterwards, because a child
 * with unread output could not end. A last test looks up variables of the test process itself.
 */
#include "platform/pipe_drain.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "test_support.hpp"

namespace windlass::platform {
namespace {

// Stdin is null so that a child finds the end of its input at once, while both outputs are pipes
// and so give two entries for drain_pipes.
ProcessOptions piped(std::vector<std::string> args) {
    ProcessOptions options;
    options.program = testing::child_program();
    options.args = std::move(args);
    options.stdin_mode = Stdio::Null;
    options.stdout_mode = Stdio::Pipe;
    options.stderr_mode = Stdio::Pipe;
    return options;
}

TEST(DrainPipes, ReadsSeveralChildrenWhileTheyRunUpToEachLimit) {
    // Each writes far more than a pipe holds to both streams: it ends only when read.
    const std::size_t bytes = 1 << 20;
    std::vector<Process> children;
    // Sized up front because the outputs keep pointers to these strings; a vector that grew later
    // would move them.
    std::vector<std::string> texts(4);
    std::vector<PipeOutput> outputs;
    for (int i = 0; i < 2; ++i) {
        auto started = Process::start(piped({"flood", std::to_string(bytes)}));
        ASSERT_TRUE(started) << started.error().message();
        children.push_back(std::move(*started));
    }
    // The outputs are built only after the last push_back to children: they hold pipe addresses,
    // and a growing vector moves its Process objects.
    for (std::size_t i = 0; i < children.size(); ++i) {
        outputs.push_back({&children[i].stdout_pipe(), &texts[2 * i], bytes});
        outputs.push_back({&children[i].stderr_pipe(), &texts[2 * i + 1], 1000});
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        drain_pipes(outputs, std::chrono::milliseconds(100));
        // Recomputed on each round, so the loop ends once no pipe is left open. The deadline keeps
        // a stuck child from hanging the run.
        open = false;
        for (const auto& output : outputs)
            open = open || output.pipe->is_open();
    }
    ASSERT_FALSE(open);
    for (auto& child : children) {
        auto code = child.wait();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
    }
    EXPECT_EQ(texts[0].size(), bytes);
    EXPECT_EQ(texts[1].size(), 1000u);  // the rest was read and dropped
    EXPECT_EQ(texts[2].size(), bytes);
    EXPECT_EQ(texts[3].size(), 1000u);
}

TEST(DrainPipes, HandsEveryPieceToAReceiverWhenOneIsGiven) {
    const std::size_t bytes = 1 << 20;
    auto started = Process::start(piped({"flood", std::to_string(bytes)}));
    ASSERT_TRUE(started) << started.error().message();
    std::string out;
    std::size_t received = 0;
    // The first pipe keeps 10 bytes of the 1048576 written, yet must be read to its end for the
    // child to exit with 0. The second has no text and a limit of 0, so its receiver has to see
    // the full amount.
    const PipeOutput outputs[] = {{&started->stdout_pipe(), &out, 10},
                                  {&started->stderr_pipe(), nullptr, 0,
                                   [&](std::string_view piece) { received += piece.size(); }}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((started->stdout_pipe().is_open() || started->stderr_pipe().is_open()) &&
           std::chrono::steady_clock::now() < deadline) {
        drain_pipes(outputs, std::chrono::milliseconds(100));
    }
    auto code = started->wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(received, bytes);
}

TEST(DrainPipes, ReturnsAfterTheTimeoutWhileAChildIsSilent) {
    auto started = Process::start(piped({"sleep"}));
    ASSERT_TRUE(started) << started.error().message();
    std::string out, err;
    const PipeOutput outputs[] = {{&started->stdout_pipe(), &out, 100},
                                  {&started->stderr_pipe(), &err, 100}};
    // A timeout of zero must return as well as one of 50 ms, leaving both pipes open and both
    // texts empty.
    drain_pipes(outputs, std::chrono::milliseconds(0));
    drain_pipes(outputs, std::chrono::milliseconds(50));
    EXPECT_TRUE(started->stdout_pipe().is_open());
    EXPECT_TRUE(out.empty() && err.empty());
    // The child is still asleep, so it is ended before the wait, which would otherwise last as
    // long as the sleep.
    ASSERT_TRUE(started->terminate());
    ASSERT_TRUE(started->wait());
}

TEST(EnvironmentVariable, ReadsTheLaunchersOwnVariables) {
    auto path = environment_variable("PATH");
    EXPECT_TRUE(path && !path->empty());
    EXPECT_FALSE(environment_variable("WINDLASS_SURELY_NOT_SET_ANYWHERE"));
}

}  // namespace
}  // namespace windlass::platform
