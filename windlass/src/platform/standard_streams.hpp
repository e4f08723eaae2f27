#pragma once
// The standard output and error of a command-line tool.

namespace windlass::platform {

// Writes them as bytes: Windows' C runtime turns "\n" into "\r\n" on them by default,
// which changes what a tool prints for other programs to read. Call before any output.
void use_binary_standard_streams();

}  // namespace windlass::platform
