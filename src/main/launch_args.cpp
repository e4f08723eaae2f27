#include "main/launch_args.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quorvale {

std::expected<void, std::string> replace_game_arg(std::vector<std::string>& game_args,
                                                  std::string_view flag, std::string_view value) {
    auto found = std::find(game_args.begin(), game_args.end(), flag);
    if (found == game_args.end()) {
        return std::unexpected(fmt::format("Minecraft launch argument {} is missing", flag));
    }
    if (std::next(found) == game_args.end()) {
        return std::unexpected(fmt::format("Minecraft launch argument {} has no value", flag));
    }
    std::next(found)->assign(value);
    return {};
}

void drop_memory_args(std::vector<std::string>& jvm_args) {
    std::erase_if(jvm_args, [](const std::string& arg) {
        return arg.starts_with("-Xms") || arg.starts_with("-Xmx");
    });
}

}  // namespace quorvale
