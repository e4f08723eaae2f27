/*
 * Fills a Config from the build settings and forms the User-Agent text from its name and version.
 */
#include "main/config.hpp"

#include "main/build_settings.hpp"

namespace quorvale {

std::string Config::user_agent() const {
    return launcher_name + "/" + launcher_version;
}

Config compiled_config() {
    Config config;
    config.server_url = build_settings::server_url;
    config.agent_url = build_settings::agent_url;
    // A size of zero or an empty digest leaves the optional unset, so readers test for presence
    // and not for a special value.
    if (build_settings::agent_size != 0) config.agent_size = build_settings::agent_size;
    if (!build_settings::agent_sha256.empty()) {
        config.agent_sha256 = std::string(build_settings::agent_sha256);
    }
    config.launcher_name = "QuorvaleLauncher";
    config.launcher_version = "0.3.1";
    return config;
}

}  // namespace quorvale
