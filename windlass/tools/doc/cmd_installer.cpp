#include <fmt/format.h>

#include "commands.hpp"

namespace windlass::tools {

int run_offline_user(const std::string&) {
    fmt::print(stderr, "not available yet\n");
    return 2;
}

int run_relative(const std::string&) {
    fmt::print(stderr, "not available yet\n");
    return 2;
}

int run_rules(const std::string&, const std::string*, const std::vector<std::string>&) {
    fmt::print(stderr, "not available yet\n");
    return 2;
}

}  // namespace windlass::tools
