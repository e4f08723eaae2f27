#include "main/launch.hpp"

#include "main/agent.hpp"
#include "main/launch_args.hpp"

namespace quorvale {

std::expected<void, Error> prepare_launch(const Config& config, windlass::base::LaunchSpec& spec,
                                          const Session& session) {
    if (auto written = write_session_args(spec.game_args, session); !written) return written;
    drop_memory_args(spec.jvm_args);
    auto agent = ensure_agent(config);
    if (!agent) return std::unexpected(agent.error());
    for (std::string& arg : launcher_jvm_args(agent_path_text(*agent), config.server_url)) {
        spec.jvm_args.push_back(std::move(arg));
    }
    return {};
}

}  // namespace quorvale
