#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/pipe_drain.hpp"

namespace windlass::platform {
namespace {

void append(const PipeOutput& output, const char* data, std::size_t size) {
    if (output.receive) {
        output.receive(std::string_view(data, size));
        return;
    }
    if (output.text->size() >= output.limit) return;
    output.text->append(data, std::min(size, output.limit - output.text->size()));
}

}  // namespace

void drain_pipes(std::span<const PipeOutput> pipes, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    std::vector<pollfd> fds;
    std::vector<const PipeOutput*> owners;
    char buffer[65536];
    for (;;) {
        fds.clear();
        owners.clear();
        for (const auto& output : pipes) {
            if (!output.pipe->is_open()) continue;
            fds.push_back({output.pipe->native(), POLLIN, 0});
            owners.push_back(&output);
        }
        if (fds.empty()) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        const int wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready == 0) return;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Hang-up and error are reported though only POLLIN was asked for; the read then
            // yields the last data or the end.
            if (fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                append(*owners[i], buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                owners[i]->pipe->close();
            }
        }
        if (clock::now() >= deadline) return;
    }
}

}  // namespace windlass::platform
