#include <fmt/format.h>

#include "commands.hpp"

namespace windlass::tools {

int run_write(const std::string&) {
    fmt::print(stderr, "not available yet\n");
    return 2;
}

}  // namespace windlass::tools
