#pragma once
// The program's one entry function: the command line against the command table, then one
// subcommand or the window. The release program passes the compiled-in configuration;
// test programs pass their own.

#include "main/instance_config.hpp"

namespace quorvale {

// Gives the process's exit status: 0 on success and for help and version, 2 for a usage
// error, 1 after "Error: " and the cause chain on standard error.
int run_program(const InstanceConfig& config, int argc, char** argv);

}  // namespace quorvale
