#pragma once
// File-system operations the standard library does not offer in the needed form.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace windlass::platform {

// Makes `link` a second name of the file `existing`. Gives no error on success.
std::error_code hard_link(const std::filesystem::path& existing, const std::filesystem::path& link);

// Copies the file `from` to `to`, replacing a file there. Gives no error on success.
// Windows: the system's copy; the MinGW-w64 standard library's copy_file refuses every
// existing target (it takes any two files of one drive for the same file).
std::error_code copy_file_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// The absolute path with every link resolved, as the system names the file.
// Windows: the normalized name of the opened file, in plain form when that names the
// same file (see shorten_extended_path).
std::expected<std::filesystem::path, std::error_code> final_path(const std::filesystem::path& path);

// "\\?\C:\x" -> "C:\x", but only when the plain form names the same file: a drive
// letter, then no ".", "..", empty component, component ending in a dot or space,
// reserved device name, character below U+0020 or one of " * / : < > ? \ |, and the
// extended form at most MAX_PATH (260) UTF-16 units. Anything else, a share too, comes
// back unchanged. UTF-8 in and out.
std::string shorten_extended_path(std::string_view path);

// Whether Win32 opens a device for this one path component, in any folder and whatever
// extension follows ("CON", "lpt1.txt", "NUL .x", "COM¹"): the part before the first dot,
// trailing spaces dropped, is a reserved name, compared without regard to case.
bool is_reserved_device_name(std::string_view component);

}  // namespace windlass::platform
