#include "main/mods.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/path_rules.hpp"
#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "json/debug_text.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"
#include "main/https_client.hpp"
#include "main/mod_lock.hpp"
#include "main/pretty_json.hpp"
#include "main/printable.hpp"
#include "main/stale_parts.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"
#include "platform/private_files.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBuffer = 128 * 1024;
// Far above any real list (a few kilobytes); a list past it is not read and counts as
// none, like one that does not parse, so the sync rewrites it whole.
constexpr std::size_t kManagedListLimit = 16 * 1024 * 1024;

template <class... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
    fmt::print(stdout, format, std::forward<Args>(args)...);
    std::fputc('\n', stdout);
    // Flushed after each line so that progress shows at once even when standard output is a pipe
    // or a file and would otherwise be buffered.
    std::fflush(stdout);
}

// Lock and list names are UTF-8 on every system.
fs::path utf8_path(std::string_view name) {
    // Going through char8_t makes the path constructor take the bytes as UTF-8. A plain char
    // string would be read in the native narrow encoding, which on Windows can be another code
    // page.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    windlass::json::append_debug_string(out, text);
    return out;
}

// Call it after the last update. Callers compare the text with the lock's digest by ==, so both
// must use the same letter case.
std::string hex_of(windlass::digest::Sha512& hasher) {
    std::string out;
    windlass::digest::append_hex(out, hasher.finish());
    return out;
}

// The path's status, following links; not_found when it is absent.
std::expected<fs::file_status, Error> status_of(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    // Tested before the error, because a missing path can come back with an error code set as
    // well; in the other order plain absence would count as a failure.
    if (status.type() == fs::file_type::not_found) return status;
    if (error) return std::unexpected(Error::io(error));
    return status;
}

// Whether the target already is the mod, byte for byte. Only a file of the right length
// is read.
std::expected<bool, Error> is_intact(const fs::path& target, const LockedMod& mod) {
    auto status = status_of(target);
    if (!status) return std::unexpected(status.error());
    if (!fs::is_regular_file(*status)) return false;
    std::error_code error;
    std::uintmax_t size = fs::file_size(target, error);
    if (error) return std::unexpected(Error::io(error));
    if (size != mod.size) return false;
    auto file = windlass::platform::open_regular_file(target);
    if (!file) return std::unexpected(Error::io(file.error()));
    windlass::digest::Sha512 hasher;
    std::vector<char> buffer(kReadBuffer);
    for (;;) {
        auto got = file->read(buffer.data(), buffer.size());
        if (!got) return std::unexpected(Error::io(got.error()));
        if (*got == 0) break;
        hasher.update(buffer.data(), *got);
    }
    return hex_of(hasher) == mod.hashes.sha512;
}

// Streams the mod into a new ".<name>.<12 hex>.part" beside the target, checks length and
// digest, then renames it over the target. The temporary file is always one made here, so
// a link planted beside the target is never written through, and it never outlives a
// failure.
std::expected<void, Error> download(HttpsClient& client, const fs::path& mods_dir,
                                    const LockedMod& mod) {
    print_line("Downloading {}...", mod.filename);
    const fs::path target = mods_dir / utf8_path(mod.filename);

    std::optional<windlass::platform::FileReplacement> part;
    std::optional<std::error_code> file_error;
    bool too_long = false;
    std::uint64_t count = 0;
    windlass::digest::Sha512 hasher;

    auto open_part = [&]() -> bool {
        remove_stale_parts(target);
        auto made = windlass::platform::FileReplacement::begin(target, ".part");
        if (!made) {
            file_error = made.error();
            return false;
        }
        part.emplace(std::move(*made));
        return true;
    };

    Request request;
    request.url = mod.url;
    request.redirects = Redirects::HttpsOnly;
    // The lock's size bounds the body; the sink stops the transfer right there.
    request.body_limit = std::numeric_limits<std::size_t>::max();
    request.sink = [&](std::string_view chunk) {
        if (!part && !open_part()) return false;
        if (chunk.size() > mod.size - count) {
            too_long = true;
            return false;
        }
        if (auto written = part->file().write_all(chunk.data(), chunk.size()); !written) {
            file_error = written.error();
            return false;
        }
        hasher.update(chunk);
        count += chunk.size();
        return true;
    };

    auto response = client.send(request);
    if (!response) {
        return std::unexpected(
            Error::with_cause(fmt::format("cannot download {}", mod.filename), response.error()));
    }
    if (response->is_error_status()) {
        return std::unexpected(Error::with_cause(
            fmt::format("download rejected for {}", mod.filename), response->status_error()));
    }
    if (file_error) return std::unexpected(Error::io(*file_error));
    if (too_long)
        return std::unexpected(Error(fmt::format("integrity check failed for {}", mod.filename)));
    if (response->body_error) return std::unexpected(Error(*response->body_error));
    if (!part && !open_part()) return std::unexpected(Error::io(*file_error));  // an empty body
    if (count != mod.size || hex_of(hasher) != mod.hashes.sha512) {
        return std::unexpected(Error(fmt::format("integrity check failed for {}", mod.filename)));
    }
    // One step: the old file stays until the new one takes its name, and a link at the
    // target is replaced, not followed. A folder in the way makes it fail.
    if (auto error = part->commit()) return std::unexpected(Error::io(error));
    return {};
}

// The managed-mods list: the names an earlier sync installed. Whatever does not read as an
// array of strings counts as no list at all.
std::expected<std::set<std::string>, Error> read_managed(const fs::path& path) {
    auto status = status_of(path);
    if (!status) return std::unexpected(status.error());
    if (!fs::is_regular_file(*status)) return std::set<std::string>{};
    auto bytes = windlass::platform::read_regular_file(path, kManagedListLimit);
    if (!bytes) {
        // Swapped for something else since its metadata was read, or past the limit: no
        // list, as above.
        if (bytes.error() == windlass::platform::FileError::NotRegularFile ||
            bytes.error() == std::errc::file_too_large) {
            return std::set<std::string>{};
        }
        return std::unexpected(Error::io(bytes.error()));
    }
    windlass::json::MemoryStream stream(*bytes);
    auto names = windlass::json::read_whole<std::vector<std::string>>(stream);
    if (!names) return std::set<std::string>{};
    return std::set<std::string>(names->begin(), names->end());
}

// The list's own name, in any case (Windows folds it), is never a mod.
bool is_list_name(std::string_view name) {
    return name.size() == kManagedModsFile.size() &&
           std::equal(name.begin(), name.end(), kManagedModsFile.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::expected<void, Error> sync_mods(const InstanceConfig& config, const fs::path& mods_dir) {
    auto lock = read_lock(config.mod_lock);
    if (!lock)
        return std::unexpected(
            Error::with_cause("embedded mod lock is invalid", lock.error().text()));
    if (lock->minecraft != "1.20.1" || lock->loader != "forge") {
        return std::unexpected(Error("embedded mod lock targets an unexpected game version"));
    }
    // Every name the sync writes or deletes is one plain file name inside the folder.
    for (const LockedMod& mod : lock->mods) {
        if (!windlass::base::is_plain_name(mod.filename)) {
            return std::unexpected(
                Error::with_cause("embedded mod lock is invalid",
                                  debug_quoted(mod.filename) + " is not one plain file name"));
        }
    }

    std::error_code error;
    fs::create_directories(mods_dir, error);
    if (error) return std::unexpected(Error::io(error));

    const auto selection = client_side_mods(lock->mods);
    const fs::path list_path = mods_dir / utf8_path(kManagedModsFile);
    auto managed = read_managed(list_path);
    if (!managed) return std::unexpected(managed.error());

    for (const std::string& name : *managed) {
        // A list anyone can rewrite: a name that is not one plain file name is never joined.
        if (selection.contains(name) || !windlass::base::is_plain_name(name) ||
            is_list_name(name)) {
            continue;
        }
        const fs::path path = mods_dir / utf8_path(name);
        auto status = status_of(path);
        if (!status) return std::unexpected(status.error());
        if (!fs::is_regular_file(*status)) continue;
        if (!fs::remove(path, error) && error) return std::unexpected(Error::io(error));
        print_line("Removed obsolete mod {}", printable_line(name));
    }

    auto client = https_client(config.services);
    if (!client) return std::unexpected(client.error());

    std::vector<std::string> names;
    names.reserve(selection.size());
    for (const auto& [name, mod] : selection) {
        auto intact = is_intact(mods_dir / utf8_path(name), mod);
        if (!intact) return std::unexpected(intact.error());
        if (!*intact) {
            if (auto done = download(*client, mods_dir, mod); !done) return done;
        }
        names.push_back(name);
    }

    // A new file renamed over the old list: an interrupted write leaves the old list whole,
    // and a link in its place is replaced, not written through.
    if (auto error =
            windlass::platform::replace_private_file(list_path, pretty_string_array(names))) {
        return std::unexpected(Error::io(error));
    }
    print_line("Client modpack is ready ({} mods).", selection.size());
    return {};
}

}  // namespace quorvale
