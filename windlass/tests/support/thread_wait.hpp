#pragma once
// How long a test waits for a thread it started: shorter in the loaded Wine run
// (tests/gui/wine_loaded_workers_test.sh), so that a start that stalls fails there at once
// instead of being waited out.

#include <chrono>
#include <cstdlib>

namespace windlass::test_support {

inline std::chrono::seconds thread_wait() {
    const char* text = std::getenv("WINDLASS_TEST_THREAD_WAIT_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

}  // namespace windlass::test_support
