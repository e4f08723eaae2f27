#include "main/auth.hpp"

#include <cstdio>

#include "json/write.hpp"
#include "main/https_client.hpp"
#include "main/printable.hpp"
#include "main/session_records.hpp"
#include "uuid/text_forms.hpp"
#include "uuid/uuid.hpp"

namespace quorvale {
namespace {

// The answer of both requests: the fields of a session, other keys skipped.
struct AuthResponse {
    std::string accessToken;
    std::string clientToken;
    Profile selectedProfile;
};

}  // namespace
}  // namespace quorvale

namespace windlass::json {

// The specialization must sit in windlass::json and be declared before exchange uses
// read_record<AuthResponse>, which is why quorvale is closed above and opened again below. Keys
// are tied to members by pointer, so a changed JSON key is changed in the string here.
template <>
struct Record<quorvale::AuthResponse> {
    static constexpr std::string_view name = "AuthResponse";
    static constexpr auto fields =
        std::make_tuple(required("accessToken", &quorvale::AuthResponse::accessToken),
                        required("clientToken", &quorvale::AuthResponse::clientToken),
                        required("selectedProfile", &quorvale::AuthResponse::selectedProfile,
                                 quorvale::records::ObjectOnly{}));
};

}  // namespace windlass::json

namespace quorvale {
namespace {

using windlass::json::append_json_string;

// Writes no comma; callers put the separators between members themselves. Key and value both go
// through append_json_string, which does the quoting, so callers pass raw text.
void append_member(std::string& out, std::string_view key, std::string_view value) {
    append_json_string(out, key);
    out += ':';
    append_json_string(out, value);
}

void append_profile(std::string& out, const Profile& profile) {
    out += '{';
    append_member(out, "id", profile.id);
    out += ',';
    append_member(out, "name", profile.name);
    out += '}';
}

// Posts `body` and reads an AuthResponse; the sentences say which exchange failed.
std::expected<Session, Error> exchange(const Config& config, const std::string& path,
                                       std::string body, std::string_view rejected,
                                       std::string_view invalid) {
    auto client = https_client(config);
    if (!client) return std::unexpected(client.error());
    Request request;
    request.method = "POST";
    request.url = config.server_url + path;
    request.json_body = std::move(body);
    // The body holds the password or the token pair: it goes to this address or nowhere.
    request.redirects = Redirects::None;
    request.body_limit = 1024 * 1024;
    auto response = client->send(request);
    // The body held a password or a token: wipe it before it goes back to the heap.
    std::fill(request.json_body->begin(), request.json_body->end(), '\0');
    if (!response) {
        return std::unexpected(
            Error::with_cause("cannot reach Quorvale authentication", response.error()));
    }
    if (response->is_error_status()) {
        return std::unexpected(Error::with_cause(std::string(rejected), response->status_error()));
    }
    if (response->is_redirect()) {
        return std::unexpected(
            Error::with_cause(std::string(invalid), response->unfollowed_redirect_error()));
    }
    if (response->body_error) {
        return std::unexpected(Error::with_cause(std::string(invalid), *response->body_error));
    }
    auto answer = records::read_record<AuthResponse>(response->body);
    if (!answer)
        return std::unexpected(Error::with_cause(std::string(invalid), answer.error().text()));
    // The name is printed and shown: one that could drive the terminal is no name.
    if (holds_control_character(answer->selectedProfile.name)) {
        return std::unexpected(
            Error::with_cause(std::string(invalid), "the profile name holds a control character"));
    }
    // The id goes into the paths of the profile and texture requests, which carry the
    // bearer token: only a UUID's text, kept as sent, can take no request elsewhere.
    if (!windlass::uuid::parse_any_form(answer->selectedProfile.id)) {
        return std::unexpected(
            Error::with_cause(std::string(invalid), "the profile id is not a UUID"));
    }
    return Session{std::move(answer->accessToken), std::move(answer->clientToken),
                   std::move(answer->selectedProfile)};
}

}  // namespace

std::string authenticate_request_json(const std::string& username, const std::string& password,
                                      const std::string& client_token) {
    // The fixed parts are literal JSON, so only the three arguments pass through append_member.
    // requestUser is false, and AuthResponse has no field for a user.
    std::string out = "{\"agent\":{\"name\":\"Minecraft\",\"version\":1},";
    append_member(out, "username", username);
    out += ',';
    append_member(out, "password", password);
    out += ',';
    append_member(out, "clientToken", client_token);
    out += ",\"requestUser\":false}";
    return out;
}

std::string refresh_request_json(const Session& session) {
    std::string out = "{";
    append_member(out, "accessToken", session.accessToken);
    out += ',';
    append_member(out, "clientToken", session.clientToken);
    out += ",\"selectedProfile\":";
    append_profile(out, session.selectedProfile);
    out += ",\"requestUser\":false}";
    return out;
}

std::expected<void, Error> login(const Config& config, const std::string& username,
                                 const std::string& password) {
    if (password.empty()) return std::unexpected(Error("password cannot be empty"));
    auto token = windlass::uuid::random_v4();
    if (!token) {
        return std::unexpected(
            Error::with_cause("cannot make a client token", Error::io(token.error())));
    }
    auto session = exchange(config, "/auth/authenticate",
                            authenticate_request_json(username, password, token->hyphenated()),
                            "Quorvale rejected the login", "invalid authentication response");
    if (!session) return std::unexpected(session.error());
    if (auto saved = save_session(config, *session); !saved) return saved;
    auto stored = load_session(config);
    if (!stored) return std::unexpected(stored.error());
    std::string line = "Signed in as " + printable_line(stored->selectedProfile.name) + ".\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {};
}

std::expected<Session, Error> refresh_session(const Config& config, Session session) {
    auto refreshed = exchange(config, "/auth/refresh", refresh_request_json(session),
                              "the saved session expired; run `quorvale login <name>` again",
                              "invalid session refresh response");
    if (!refreshed) return std::unexpected(refreshed.error());
    // Saved before it is returned: when saving fails, the caller gets the error and not the
    // renewed session, so no caller goes on with tokens that were not stored.
    if (auto saved = save_session(config, *refreshed); !saved) {
        return std::unexpected(saved.error());
    }
    return std::move(*refreshed);
}

}  // namespace quorvale
