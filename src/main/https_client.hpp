#pragma once
// The blocking HTTPS client that every network operation of the launcher builds for
// itself (libcurl's easy interface): the launcher's user agent, the configured wait for
// an answer and for each part of the body, the system's proxy settings, TLS always
// verified. No credential ever appears in its error texts.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/config.hpp"
#include "main/error.hpp"

namespace quorvale {

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string data;
    std::optional<std::string> file_name;     // a file part when set
    std::optional<std::string> content_type;  // curl's default when unset
};

enum class Redirects {
    Follow,     // up to 10, to http or https
    HttpsOnly,  // up to 10, to https only
    // None: a 3xx answer is the response. For every request that carries a secret (a
    // password or a token in its body, a bearer credential): a redirect would hand the
    // secret to whatever host the answer names.
    None,
};

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent as "application/json", as it stands (the caller writes it compact).
    std::optional<std::string> json_body;
    std::optional<std::vector<FormPart>> form;
    // The "Bearer" credential. A request that carries one follows no redirect, whatever
    // `redirects` says.
    std::optional<std::string> bearer;
    // Schemes the URL itself may have.
    bool allow_http = false;
    Redirects redirects = Redirects::Follow;
    // More body than this fails the body (the transfer stops there).
    std::size_t body_limit = 64 * 1024 * 1024;
    // When set, the body is handed over in pieces instead of being kept; returning
    // false stops the transfer as a body failure.
    std::function<bool(std::string_view)> sink;
    // An error status (400 to 599) ends the transfer before any of its body is taken.
    bool skip_error_body = false;
};

struct Response {
    long status = 0;
    std::string url;  // where the answer came from, for messages
    std::string body;
    // Set when the status arrived but the body could not be read whole.
    std::optional<std::string> body_error;
    // The body failed because it went past the request's limit.
    bool body_too_large = false;
    // The answer named a place to go (a usable Location header).
    bool has_location = false;

    bool is_error_status() const { return status >= 400 && status <= 599; }
    // A 3xx answer, which reaches the caller only from a request that follows none.
    bool is_redirect() const { return status >= 300 && status <= 399; }
    // "HTTP status 401 for https://host/path": names the code, never a query string.
    std::string status_error() const;
    // The status error of a 3xx answer to a request that follows none: a redirect that was
    // not followed, or, without a place to go (304, a bare 300), an answer it does not take.
    std::string unfollowed_redirect_error() const;
};

class HttpsClient {
  public:
    // "cannot create the HTTPS client" with libcurl's error under it.
    static std::expected<HttpsClient, Error> make(const Config& config);

    HttpsClient(HttpsClient&&) noexcept;
    HttpsClient& operator=(HttpsClient&&) noexcept;
    ~HttpsClient();

    // A response whenever a status line arrived; otherwise the transport error's text
    // (connection, TLS, time-out, a refused redirect).
    std::expected<Response, std::string> send(const Request& request);

  private:
    struct State;
    explicit HttpsClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The launcher's name for building a client.
inline std::expected<HttpsClient, Error> https_client(const Config& config) {
    return HttpsClient::make(config);
}

// The URL without its query and fragment, for messages.
std::string url_for_message(std::string_view url);

}  // namespace quorvale
