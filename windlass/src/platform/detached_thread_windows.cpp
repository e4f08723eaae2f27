#include "platform/detached_thread.hpp"

#include <windows.h>

#include <memory>

#include "platform/windows_text.hpp"

namespace windlass::platform {
namespace {

using Work = std::move_only_function<void()>;

// The new thread owns the work: it runs it and destroys it.
DWORD WINAPI run_work(void* parameter) noexcept {
    std::unique_ptr<Work> work(static_cast<Work*>(parameter));
    (*work)();
    return 0;
}

}  // namespace

// A thread of the system's own rather than a winpthreads one (a detached std::thread):
// msvcrt, a DLL, sets up and frees its per-thread data for any thread.
std::expected<void, std::error_code> start_detached_thread(Work work) {
    if (!work) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    auto owned = std::make_unique<Work>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, run_work, owned.get(), 0, nullptr);
    if (thread == nullptr) {
        return std::unexpected(windows::last_error());
    }
    owned.release();
    // Nothing waits for the thread: it runs on without its handle.
    CloseHandle(thread);
    return {};
}

}  // namespace windlass::platform
