#include "platform/detached_thread.hpp"

#include <thread>

namespace windlass::platform {

std::expected<void, std::error_code> start_detached_thread(std::move_only_function<void()> work) {
    if (!work) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    try {
        // The thread's state, and `work` with it, goes when the thread's function returns,
        // on that thread; a thread that cannot start takes it down here.
        std::thread([work = std::move(work)]() mutable { work(); }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(error.code());
    }
    return {};
}

}  // namespace windlass::platform
