#pragma once
// The data directory and the saved sign-in, `session.json`, kept there. Every operation
// that needs the session reads the file again; nothing keeps it in memory.

#include <expected>
#include <filesystem>
#include <string>

#include "json/error.hpp"
#include "main/config.hpp"
#include "main/error.hpp"

namespace quorvale {

struct Profile {
    std::string id;  // as the server sent it, never reformatted
    std::string name;
    friend bool operator==(const Profile&, const Profile&) = default;
};

struct Session {
    std::string accessToken;
    std::string clientToken;
    Profile selectedProfile;
    friend bool operator==(const Session&, const Session&) = default;
};

// The user's local application-data folder (or the configuration's stand-in) joined with
// "Quorvale"; only computed, never created.
std::expected<std::filesystem::path, Error> data_dir(const Config& config);
std::expected<std::filesystem::path, Error> session_path(const Config& config);

// Reads the file only when it is a regular file of at most 1 MiB.
std::expected<Session, Error> load_session(const Config& config);
// Replaces the file whole (a new private file renamed over it), creating the data
// directory when needed.
std::expected<void, Error> save_session(const Config& config, const Session& session);
// Deletes the file; prints "Signed out." or "Already signed out.".
std::expected<void, Error> logout(const Config& config);

// The file's written form: pretty JSON with the three keys only.
std::string session_json(const Session& session);
// A session read by the launcher's record rules ("struct Session", "struct Profile").
std::expected<Session, windlass::json::Error> parse_session(std::string_view bytes);

}  // namespace quorvale
