#include "platform/open_url.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/detached_thread.hpp"

extern char** environ;

namespace windlass::platform {

std::expected<void, std::error_code> open_url(std::string_view url) {
    if (!is_web_url(url)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    std::string address(url);
    char program[] = "xdg-open";
    char* argv[] = {program, address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The browser's chatter does not belong on the launcher's streams.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failure = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        return std::unexpected(std::error_code(failure, std::generic_category()));
    }
    // Some desktops keep xdg-open running as long as the browser: reap it on the side so
    // that the caller never waits and no zombie is left. Its status is not ours to judge;
    // with no thread to be had it stays a zombie until the launcher ends.
    (void)start_detached_thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return {};
}

}  // namespace windlass::platform
