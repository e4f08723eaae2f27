#pragma once
// What the launcher's services need to know about the outside: one value, filled by the
// program from the compiled-in settings and by tests with their own. The launcher reads
// no environment variable of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvale {

struct Config {
    // The community server: "https://" and the host, no path, no trailing slash.
    std::string server_url;
    // The agent release file and what it must be; unset size or digest: this build
    // cannot check an agent, so it runs none.
    std::string agent_url;
    std::optional<std::uint64_t> agent_size;
    std::optional<std::string> agent_sha256;  // 64 lower-case hex digits
    std::string launcher_name;
    std::string launcher_version;

    // The wait for an answer and for each part of its body.
    std::chrono::seconds timeout{90};
    // Tests: a CA file trusted in place of the system's roots, hosts that bypass any proxy,
    // and a folder standing in for the user's local application-data folder.
    std::optional<std::filesystem::path> extra_ca_file;
    std::optional<std::string> no_proxy;
    std::optional<std::filesystem::path> local_data_root;

    // "QuorvaleLauncher/0.3.1".
    std::string user_agent() const;
};

// The settings this program was built with.
Config compiled_config();

}  // namespace quorvale
