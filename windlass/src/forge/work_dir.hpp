#pragma once
// Where the loader installer works: a folder of the current user, never one that
// another user could have planted files in.

#include <expected>
#include <filesystem>
#include <system_error>

namespace windlass::forge {

// POSIX: the user's local data folder joined with "windlass-loader-installers", else
// the temporary folder joined with "windlass-loader-installers-<uid>". Windows: the
// per-user temporary folder joined with "windlass-loader-installers".
std::filesystem::path default_loader_work_root();

// Creates the folder and its missing parents. POSIX: the folder itself is made owner-only
// (0700); one that exists must be a real folder (no link) of the current user, and is
// made owner-only again.
std::expected<void, std::error_code> create_private_dir(const std::filesystem::path& dir);

}  // namespace windlass::forge
