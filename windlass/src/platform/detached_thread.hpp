#pragma once
// Starting a thread that is never joined and that nothing waits for.
//
// Windows: CreateThread, its handle closed at once. A detached std::thread (a winpthreads
// thread under MinGW) now and again stays unstarted for seconds on a busy machine; a
// thread of the system's own does not. POSIX: a detached std::thread.

#include <expected>
#include <functional>
#include <system_error>

namespace windlass::platform {

// Runs `work` once on a new thread of its own and lets the thread go. `work` is destroyed
// on that thread once it has run; when no thread can be started, the system's error comes
// back and `work` is destroyed unrun on the calling thread. Empty work is refused
// (invalid_argument). `work` must not throw.
std::expected<void, std::error_code> start_detached_thread(std::move_only_function<void()> work);

}  // namespace windlass::platform
