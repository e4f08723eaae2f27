#pragma once
// Sign-in and session refresh at the community server's authentication service.

#include <expected>
#include <string>

#include "main/config.hpp"
#include "main/error.hpp"
#include "main/session.hpp"

namespace quorvale {

// Signs in, saves the session and prints "Signed in as <name>.".
std::expected<void, Error> login(const Config& config, const std::string& username,
                                 const std::string& password);

// Renews the saved session's tokens and saves the answer; the session is consumed.
std::expected<Session, Error> refresh_session(const Config& config, Session session);

// The compact request bodies, as sent.
std::string authenticate_request_json(const std::string& username, const std::string& password,
                                      const std::string& client_token);
std::string refresh_request_json(const Session& session);

}  // namespace quorvale
