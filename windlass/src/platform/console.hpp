#pragma once
// The console itself, apart from the standard streams.
//
// POSIX: the controlling terminal, /dev/tty. Windows: the console's input and output
// buffers (CONIN$, CONOUT$), which exist only when the process has a console.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace windlass::platform {

// Errors of the console that the system has no code for.
enum class ConsoleError {
    EndOfInput = 1,  // the input ended before Enter
};
const std::error_category& console_category();
std::error_code make_error_code(ConsoleError error);

// Writes `prompt` to the console and reads one line from it with echo off; the line ending
// is not part of the result. Fails when the process has no console.
std::expected<std::string, std::error_code> read_hidden_line(std::string_view prompt);

// Standard streams that are not open are pointed at the null device: writes to them are
// dropped, and no file opened later can take their place. Nothing to do on Windows, where
// writes to a missing stream already go nowhere.
void ensure_standard_streams();

}  // namespace windlass::platform

template <>
struct std::is_error_code_enum<windlass::platform::ConsoleError> : std::true_type {};
