#pragma once
// The five subcommands, run to their end on the calling thread.

#include <cstdint>
#include <expected>
#include <string>

#include "main/cli.hpp"
#include "main/config.hpp"
#include "main/error.hpp"

namespace quorvale {

std::expected<void, Error> run_command(const Config& config, const CliCommand& command);

// The community server's host name: the base URL without its scheme.
std::string server_host(const Config& config);

// "exit code: 1"; a code with bit 31 set (a crash) as "exit code: 0xc0000005".
std::string exit_code_text(std::uint32_t code);

inline constexpr int game_port = 25565;

}  // namespace quorvale
