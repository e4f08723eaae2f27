#pragma once
// The five subcommands, run to their end on the calling thread.

#include <cstdint>
#include <expected>
#include <string>

#include "main/cli.hpp"
#include "main/error.hpp"
#include "main/instance_config.hpp"

namespace quorvale {

std::expected<void, Error> run_command(const InstanceConfig& config, const CliCommand& command);

// "exit code: 1"; a code with bit 31 set (a crash) as "exit code: 0xc0000005".
std::string exit_code_text(std::uint32_t code);

}  // namespace quorvale
