#include "main/session.hpp"

#include <cstdio>

#include "main/pretty_json.hpp"
#include "main/session_records.hpp"
#include "platform/known_folders.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"
#include "platform/private_files.hpp"

namespace quorvale {

namespace fs = std::filesystem;
using windlass::platform::path_text;

namespace {

constexpr std::size_t kSessionLimit = 1024 * 1024;

}  // namespace

std::expected<fs::path, Error> data_dir(const Config& config) {
    std::optional<fs::path> base = config.local_data_root;
    // The platform's folder is asked for only when the configuration names none.
    if (!base) base = windlass::platform::local_app_data();
    if (!base) return std::unexpected(Error("cannot locate the local data directory"));
    return *base / "Quorvale";
}

std::expected<fs::path, Error> session_path(const Config& config) {
    auto dir = data_dir(config);
    if (!dir) return std::unexpected(dir.error());
    return *dir / "session.json";
}

std::expected<Session, windlass::json::Error> parse_session(std::string_view bytes) {
    return records::read_record<Session>(bytes);
}

// The keys here must match those in the session's read records, or a saved file could not be
// loaded again.
std::string session_json(const Session& session) {
    PrettyJson out;
    out.begin_object();
    out.key("accessToken");
    out.string(session.accessToken);
    out.key("clientToken");
    out.string(session.clientToken);
    out.key("selectedProfile");
    out.begin_object();
    out.key("id");
    out.string(session.selectedProfile.id);
    out.key("name");
    out.string(session.selectedProfile.name);
    out.end_object();
    out.end_object();
    return out.take();
}

std::expected<Session, Error> load_session(const Config& config) {
    auto path = session_path(config);
    if (!path) return std::unexpected(path.error());
    // A session is a few hundred bytes; a FIFO, a device or a huge file in its place is
    // refused, not read.
    auto bytes = windlass::platform::read_regular_file(*path, kSessionLimit);
    if (!bytes) {
        return std::unexpected(Error::with_cause(
            "not signed in; run `quorvale login <name>` (" + path_text(*path) + ")",
            Error::io(bytes.error())));
    }
    auto session = parse_session(*bytes);
    if (!session) {
        return std::unexpected(
            Error::with_cause("the saved session is invalid", session.error().text()));
    }
    return std::move(*session);
}

std::expected<void, Error> save_session(const Config& config, const Session& session) {
    auto path = session_path(config);
    if (!path) return std::unexpected(path.error());
    // The folder must exist before the file is written into it. A set error code means failure
    // here, so the condition is true on error.
    if (auto error = windlass::platform::create_private_folder(path->parent_path())) {
        return std::unexpected(Error::io(error));
    }
    // A new file renamed over the old one: a failed write never leaves a broken session,
    // and the token is readable by its owner only.
    if (auto error = windlass::platform::replace_private_file(*path, session_json(session))) {
        return std::unexpected(
            Error::with_cause("cannot write " + path_text(*path), Error::io(error)));
    }
    return {};
}

std::expected<void, Error> logout(const Config& config) {
    auto path = session_path(config);
    if (!path) return std::unexpected(path.error());
    // A write that a crash cut off between its new file and the rename left the token in
    // ".session.json.<12 hex>.tmp": signed out means no token on disk.
    windlass::platform::remove_leftovers_beside(*path, ".tmp");
    std::error_code error;
    // A directory in its place is not the file: removing it would be wrong.
    auto status = fs::symlink_status(*path, error);
    if (!error && fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (fs::remove(*path, error)) {
        std::fputs("Signed out.\n", stdout);
        std::fflush(stdout);
        return {};
    }
    if (!error) {
        std::fputs("Already signed out.\n", stdout);
        std::fflush(stdout);
        return {};
    }
    return std::unexpected(
        Error::with_cause("cannot remove " + path_text(*path), Error::io(error)));
}

}  // namespace quorvale
