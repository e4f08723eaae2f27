/*
 * Parses one coordinate and stops at status 1 when it is refused; otherwise three forms of it go
 * out, one per line.
 */
#include <fmt/format.h>

#include "commands.hpp"
#include "maven/gav.hpp"

namespace windlass::tools {

int run_gav(const std::string& text) {
    auto gav = maven::Gav::parse(text);
    if (!gav) {
        fmt::print("invalid\n");
        return 1;
    }
    fmt::print("{}\n{}\n{}\n", *gav, gav->file_path().generic_string(), gav->url_path());
    return 0;
}

}  // namespace windlass::tools
