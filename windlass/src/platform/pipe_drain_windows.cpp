#include <windows.h>

#include <algorithm>

#include "platform/pipe_drain.hpp"

namespace windlass::platform {

// Anonymous pipes cannot be waited on: peek at each one, and nap briefly while none
// has anything.
void drain_pipes(std::span<const PipeOutput> pipes, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        bool any_open = false;
        bool progressed = false;
        for (const auto& output : pipes) {
            if (!output.pipe->is_open()) continue;
            HANDLE handle = output.pipe->native();
            DWORD available = 0;
            if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
                // ERROR_BROKEN_PIPE: every writer is gone; any other failure ends it too.
                output.pipe->close();
                continue;
            }
            any_open = true;
            if (available == 0) continue;
            DWORD got = 0;
            const DWORD want = std::min<DWORD>(available, sizeof buffer);
            if (!ReadFile(handle, buffer, want, &got, nullptr)) {
                output.pipe->close();
                continue;
            }
            progressed = true;
            if (output.receive) {
                output.receive(std::string_view(buffer, got));
            } else if (output.text->size() < output.limit) {
                output.text->append(buffer,
                                    std::min<std::size_t>(got, output.limit - output.text->size()));
            }
        }
        if (!any_open) return;
        const auto now = clock::now();
        if (now >= deadline) return;
        if (!progressed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            Sleep(static_cast<DWORD>(std::clamp<long long>(left.count(), 1, 5)));
        }
    }
}

}  // namespace windlass::platform
