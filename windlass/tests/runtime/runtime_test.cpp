// The bridge: work runs on the calling thread, file jobs on workers, nothing outlives it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/runtime.hpp"

namespace windlass::runtime {
namespace {

TEST(RuntimeTest, JobsRunOnWorkersAndContinueOnTheLoop) {
    const auto caller = std::this_thread::get_id();
    std::atomic<int> ran{0};
    int result = block_on_new_runtime([&](Runtime& runtime) {
        std::thread::id worker, continued;
        bool done = false;
        runtime.submit([&]() -> Runtime::Continuation {
            worker = std::this_thread::get_id();
            ++ran;
            return [&] {
                continued = std::this_thread::get_id();
                done = true;
            };
        });
        while (!done)
            runtime.turn(1000);
        EXPECT_NE(worker, caller);
        EXPECT_EQ(continued, caller);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(ran, 1);
}

TEST(RuntimeTest, GivenJobsFinishBeforeTheCallReturns) {
    std::atomic<int> ran{0};
    block_on_new_runtime([&](Runtime& runtime) {
        for (int i = 0; i < 50; ++i) {
            runtime.submit([&]() -> Runtime::Continuation {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
                return {};
            });
        }
    });
    EXPECT_EQ(ran, 50);
    // A new call on the same thread is fine once the last has returned.
    EXPECT_EQ(block_on_new_runtime([](Runtime&) { return 1; }), 1);
}

TEST(RuntimeDeathTest, NestedCallAborts) {
    EXPECT_DEATH(block_on_new_runtime([](Runtime&) { block_on_new_runtime([](Runtime&) {}); }),
                 "inside a running runtime");
}

}  // namespace
}  // namespace windlass::runtime
