#pragma once
// The version of the running operating system, as "major.minor.build".
//
// Windows: the real version from RtlGetVersion (GetVersionEx would give the
// compatibility view of a manifest-less program). POSIX: the kernel release.

#include <optional>
#include <string>
#include <string_view>

namespace windlass::platform {

// None when the system does not tell. Asked anew on every call.
std::optional<std::string> os_version_text();

// The leading dotted numbers of a kernel release, three of them, missing ones as 0:
// "6.1.0-18-amd64" -> "6.1.0", "6.1" -> "6.1.0"; none without a leading number.
std::optional<std::string> version_from_release(std::string_view release);

}  // namespace windlass::platform
