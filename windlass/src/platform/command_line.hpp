#pragma once
// Windows command lines, built and parsed by the rules of the Microsoft C runtime
// (the same rules CommandLineToArgvW follows), so that a child sees exactly the
// arguments it was given. Pure text functions: compiled and tested on every host.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace windlass::platform {

// One argument as it must appear in a command line (quoted only when needed).
std::string quote_windows_argument(std::string_view argument);

// The program (as argv[0]) followed by every argument, separated by single spaces.
std::string build_windows_command_line(const std::filesystem::path& program,
                                       std::span<const std::string> args);

// The inverse: argv[0] first, then the arguments.
std::vector<std::string> parse_windows_command_line(std::string_view command_line);

}  // namespace windlass::platform
